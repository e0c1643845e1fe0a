/*
 * Tests leading bytes for a bzip2 signature and derives an entry name from an archive path; the
 * results depend on the arguments alone.
 */
#include "plugins/formats/BZip/BZipStream.h"

namespace BZip {

namespace {

constexpr std::uint8_t kBlockMagic[6] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
constexpr std::uint8_t kEndMagic[6] = {0x17, 0x72, 0x45, 0x38, 0x50, 0x90};

bool Equal(const std::uint8_t* a, const std::uint8_t* b, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// Only the first string is folded, and only A to Z, so the second must be given in lower case.
bool EqualsIgnoringCase(const std::wstring& a, const wchar_t* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        wchar_t x = a[i];
        if (x >= L'A' && x <= L'Z')
            x = static_cast<wchar_t>(x - L'A' + L'a');
        if (x != b[i])
            return false;
    }
    // Both strings must end together; otherwise "tbz" would match "tbz2".
    return i == a.size() && !b[i];
}

}  // namespace

bool LooksLikeStream(const std::uint8_t* bytes, std::size_t count)
{
    // The count is tested first, so short input is refused before a byte is read.
    if (count < kSignatureSize || bytes[0] != 'B' || bytes[1] != 'Z' || bytes[2] != 'h' || bytes[3] < '1' ||
        bytes[3] > '9')
        return false;
    return Equal(bytes + 4, kBlockMagic, 6) || Equal(bytes + 4, kEndMagic, 6);
}

std::wstring NameFromArchiveName(const std::wstring& archivePath)
{
    const std::size_t slash = archivePath.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? archivePath : archivePath.substr(slash + 1);
    const std::size_t dot = name.rfind(L'.');
    // A leading dot starts no extension: ".bz2" stays whole instead of becoming an empty name.
    if (dot == std::wstring::npos || dot == 0)
        return name;
    const std::wstring extension = name.substr(dot + 1);
    name.resize(dot);
    // "backup.tbz2" is cut to "backup" and becomes "backup.tar"; "report.txt.bz2" just becomes
    // "report.txt".
    if (EqualsIgnoringCase(extension, L"tbz") || EqualsIgnoringCase(extension, L"tbz2") ||
        EqualsIgnoringCase(extension, L"tb2"))
        name += L".tar";
    return name;
}

}  // namespace BZip
