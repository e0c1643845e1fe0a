/*
 * Rewrites the item paths of an archive into relative ones and searches them for names that
 * mislead. SanitizeItemPath is the base of both jobs: ResolveItemTarget joins its result to the
 * output folder and then checks the place Windows resolves it to, while the scan judges names in
 * their cleaned form. The FindSuspiciousItem overloads feed one another: the archive one wraps the
 * property calls in a reader, the next adds the stored list and flags, and the last runs the loop.
 * The steps inside SanitizeItemPath depend on their order.
 */
#include "kestrix/frontend/ItemNameChecks.h"

#include "common/SevenZipInterfaces.h"
#include "kestrix/frontend/FileUtilities.h"
#include "kestrix/frontend/KestrixSettings.h"
#include "platform/TextFunctions.h"
#include "platform/UnicodeNormalizer.h"

#include <windows.h>

#include <vector>

namespace {

bool IsBlankOrDot(wchar_t c)
{
    return c == L' ' || c == L'.';
}

// Windows drops trailing dots and blanks from a name, so "..", ". ." and
// "... " all reach the file system as a reference to this or the parent folder.
bool IsRelativeStep(const std::wstring& component)
{
    for (wchar_t c : component)
        if (!IsBlankOrDot(c))
            return false;
    return true;
}

bool EqualsNoCase(const std::wstring& a, const wchar_t* b)
{
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b, -1, TRUE) == CSTR_EQUAL;
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices whatever extension
// follows them, and so does a blank or dot before it ("nul .txt").
bool IsDeviceName(const std::wstring& component)
{
    // The stem ends at the first dot, not the last, then loses its trailing blanks: "nul.tar.gz"
    // and "nul .txt" both give "nul".
    size_t end = component.find(L'.');
    if (end == std::wstring::npos)
        end = component.size();
    while (end > 0 && IsBlankOrDot(component[end - 1]))
        --end;
    const std::wstring stem = component.substr(0, end);
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
        if (EqualsNoCase(stem, device))
            return true;
    // Exactly one character may follow the prefix, so "com1" is a device while "COM10" and "COM0"
    // are ordinary names.
    if (stem.size() == 4 && (EqualsNoCase(stem.substr(0, 3), L"COM") || EqualsNoCase(stem.substr(0, 3), L"LPT"))) {
        const wchar_t digit = stem[3];
        // Windows also takes the superscript digits 1, 2 and 3 as port numbers.
        return (digit >= L'1' && digit <= L'9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
    }
    return false;
}

bool InList(const std::wstring& list, const std::wstring& item)
{
    // The bars around the item make only whole entries match: "ex" is not found in "|exe|com|".
    return list.find(L"|" + item + L"|") != std::wstring::npos;
}

std::wstring Lower(std::wstring text)
{
    return Base::MakeLower(text);
}

} // namespace

void SanitizeItemPath(std::wstring& path)
{
    std::wstring normalised;
    // Comes first so that the later steps see the characters that will be kept. When normalising
    // gives nothing, the path goes on as it was.
    if (Base::NormalizeNfc(path.c_str(), normalised) > 0)
        path = normalised;
    // Takes the colon out of drives and streams: "C:\x" becomes "C_\x" and "a.txt:s" becomes
    // "a.txt_s". Backslashes stay, as the splitting below needs them.
    ReplaceInvalidFileNameChars(path);
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    // Blanks next to a separator go first, so that ".. \" cannot pass as a name
    // and turn into ".." once the blank is gone.
    ReplaceAll(path, L" \\", L"\\");
    ReplaceAll(path, L"\\ ", L"\\");

    std::wstring result;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos)
            end = path.size();
        std::wstring component = path.substr(start, end - start);
        start = end + 1;
        // Empty components come from leading or doubled separators ("\\srv").
        if (component.empty())
            continue;
        if (IsRelativeStep(component)) {
            // "." (with any blanks) adds nothing; every other run of dots keeps
            // its place as a visible name, as "a\..\b" becomes "a\__\b".
            if (component.find_first_not_of(L' ') == component.find_last_not_of(L' '))
                continue;
            // One underscore for each character: ".." becomes "__" and ". ." becomes "___".
            component.assign(component.size(), L'_');
        } else if (IsDeviceName(component)) {
            component.insert(0, 1, L'_');
        }
        if (!result.empty())
            result.push_back(L'\\');
        result += component;
    }
    // Can be empty, as for "." or a path of separators only; ResolveItemTarget refuses that case.
    path = std::move(result);
}

bool ResolveItemTarget(const std::wstring& outputFolder, const std::wstring& itemPath, std::wstring& target)
{
    std::wstring relative = itemPath;
    SanitizeItemPath(relative);
    std::wstring folder = outputFolder;
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    if (folder.empty() || relative.empty())
        return false;
    // Gives an empty text on failure or when the result does not fit, which the length test below
    // turns into a refusal.
    auto fullPath = [](const std::wstring& path) {
        std::vector<wchar_t> buffer(32768, L'\0');
        const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        return length > 0 && length < buffer.size() ? std::wstring(buffer.data(), length) : std::wstring();
    };
    const std::wstring base = fullPath(folder);
    // Written before the checks, so the caller may use it only after a true result.
    target = fullPath(folder + L"\\" + relative);
    // Demands a separator and at least one character after the folder, which also keeps the index
    // base.size() below in range.
    if (base.empty() || target.size() <= base.size() + 1)
        return false;
    // Equal beginnings are not enough. For "C:\out" the character at index 6 must be a backslash:
    // "C:\out\a.txt" passes, "C:\outer\a.txt" has an "e" there and fails.
    return ::CompareStringOrdinal(target.c_str(), static_cast<int>(base.size()), base.c_str(),
                                  static_cast<int>(base.size()), TRUE) == CSTR_EQUAL &&
           target[base.size()] == L'\\';
}

bool ContainsBlankRun(const std::wstring& text, wchar_t blank)
{
    return text.find(std::wstring(5, blank)) != std::wstring::npos;
}

bool HasAbnormalBlankPattern(const std::wstring& path)
{
    static constexpr wchar_t kBlanks[] = {0x0020, 0x00A0, 0x1680, 0x180E, 0x2000, 0x2001, 0x2002, 0x2003,
                                          0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x200B,
                                          0x202F, 0x205F, 0x3000, 0xFEFF};
    // Each kind of blank is counted on its own, and folder names in the path are searched as well.
    for (wchar_t blank : kBlanks)
        if (ContainsBlankRun(path, blank))
            return true;
    return false;
}

bool HasDisguisedDoubleExtension(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L'\\');
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of(L'.');
    if (dot == std::wstring::npos)
        return false;
    if (!InList(L"|exe|com|scr|pif|cmd|", Lower(name.substr(dot + 1))))
        return false;
    // "report.pdf.exe" leaves "report.pdf", whose last part "pdf" is in the document list.
    // "setup.exe" leaves "setup" with no separator, so nothing is found.
    const std::wstring cut = name.substr(0, dot);
    // The comma catches "report,pdf.exe", which reads much like a dot at a glance.
    for (wchar_t separator : {L'.', L','}) {
        const size_t at = cut.find_last_of(separator);
        if (at == std::wstring::npos)
            continue;
        if (InList(L"|doc|docx|ppt|pptx|xlsx|xls|pdf|hwp|hwpx|txt|", Lower(cut.substr(at + 1))))
            return true;
    }
    return false;
}

int FindSuspiciousItem(const ItemPathReader& readPath, std::uint32_t itemCount, std::wstring& extension,
                       std::wstring warningList, unsigned flags)
{
    // Item extensions are compared in lowercase, so the list must be too; it is taken by value and
    // can be changed here.
    Base::MakeLower(warningList);
    for (std::uint32_t index = 0; index < itemCount; ++index) {
        std::wstring path;
        if (!readPath(index, path))
            continue;
        // Also turns slashes into backslashes, without which GetFileExtension could take a dot in
        // a folder name for the start of an extension.
        SanitizeItemPath(path);
        std::wstring itemExtension;
        GetFileExtension(path, itemExtension, false);
        extension = Lower(itemExtension);
        // The extension keeps its dot, so list entries need one as well: ".bat" matches "|.bat|".
        // Tested first, this finding hides the other two for the same item.
        if (!extension.empty() && InList(warningList, extension))
            return kWarningExtension;
        // Bits 1 and 2 are the ones GetSuspicionWarningFlags sets.
        if ((flags & 1) && HasDisguisedDoubleExtension(path))
            return kDisguisedDoubleExtension;
        if ((flags & 2) && HasAbnormalBlankPattern(path))
            return kAbnormalBlankPattern;
    }
    return kNoFinding;
}

int FindSuspiciousItem(const ItemPathReader& readPath, std::uint32_t itemCount, std::wstring& extension)
{
    std::wstring list;
    // The built-in list serves only when the stored value cannot be read.
    if (!ConfigGetString(L"WarningExtensions", list))
        list = L"|.bat|.scr|.jse|.wsf|";
    return FindSuspiciousItem(readPath, itemCount, extension, list, GetSuspicionWarningFlags());
}

int FindSuspiciousItem(SevenZip::IInArchive* archive, std::uint32_t itemCount, std::wstring& extension)
{
    if (!archive)
        return kNoFinding;
    // Holds the bare archive pointer, which is enough because the reader is used only during this
    // call.
    auto readPath = [archive](std::uint32_t index, std::wstring& path) {
        PROPVARIANT value;
        ::PropVariantInit(&value);
        const bool isText = SUCCEEDED(archive->GetProperty(index, SevenZip::kpidPath, &value)) &&
                            value.vt == VT_BSTR && value.bstrVal;
        // Copied by the stored length, so a zero character inside the text does not cut it short,
        // and before the variant is cleared, which frees the string.
        if (isText)
            path.assign(value.bstrVal, ::SysStringLen(value.bstrVal));
        ::PropVariantClear(&value);
        return isText;
    };
    return FindSuspiciousItem(readPath, itemCount, extension);
}
