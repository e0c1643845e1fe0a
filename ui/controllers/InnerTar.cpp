/*
 * Works out the name of the tar inside a compressed archive and a folder to hold it. InnerTarName
 * is pure text work; MakeInnerTarPlace joins its result to a new folder from the mediator. Names
 * are compared ordinally and without case, so the outcome does not depend on the user's locale.
 */
#include "ui/controllers/InnerTar.h"

#include "app/Mediator.h"

#include <windows.h>

namespace {

// The extensions the gzip and bzip2 formats answer to.
constexpr const wchar_t* kCompressionExtensions[] = {L"gz",  L"gzip", L"tgz", L"taz", L"bz2",
                                                     L"bzip2", L"tbz", L"tbz2", L"tb2"};

bool EndsWithIgnoringCase(const std::wstring& text, const wchar_t* tail)
{
    const std::size_t length = std::wcslen(tail);
    return text.size() >= length &&
        ::CompareStringOrdinal(text.c_str() + text.size() - length, static_cast<int>(length), tail,
                               static_cast<int>(length), TRUE) == CSTR_EQUAL;
}

} // namespace

std::wstring InnerTarName(const std::wstring& targetPath)
{
    const std::size_t separator = targetPath.find_last_of(L"\\/");
    std::wstring name = separator == std::wstring::npos ? targetPath : targetPath.substr(separator + 1);
    const std::size_t dot = name.rfind(L'.');
    // A dot in first place is part of the name, so ".gz" stays whole and becomes ".gz.tar".
    if (dot != std::wstring::npos && dot > 0) {
        const std::wstring extension = name.substr(dot + 1);
        for (const wchar_t* known : kCompressionExtensions) {
            // One extension is removed at most: "a.gz.bz2" gives "a.gz", then "a.gz.tar". "b.zip"
            // matches nothing in the list and gives "b.zip.tar".
            if (::CompareStringOrdinal(extension.c_str(), -1, known, -1, TRUE) == CSTR_EQUAL) {
                name.erase(dot);
                break;
            }
        }
    }
    if (!EndsWithIgnoringCase(name, L".tar"))
        name += L".tar";
    return name;
}

InnerTarPlace MakeInnerTarPlace(const std::wstring& targetPath)
{
    InnerTarPlace place;
    Mediator* mediator = Mediator::GetInstance();
    if (!mediator)
        return place;
    std::wstring folder = mediator->MakeWorkFolder();
    // An empty path or one that is no folder leaves both fields empty, which callers must test
    // for.
    const DWORD attributes = folder.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return place;
    if (folder.back() != L'\\')
        folder += L'\\';
    place.workFolder = folder;
    place.tarPath = folder + InnerTarName(targetPath);
    return place;
}
