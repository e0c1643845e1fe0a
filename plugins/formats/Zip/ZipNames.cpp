#include "plugins/formats/Zip/ZipNames.h"

#include "platform/Checksum.h"

#include <windows.h>

namespace Zip {

namespace {

std::wstring Widen(std::string_view bytes, UINT codePage)
{
    if (bytes.empty())
        return {};
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (length <= 0) {
        // A code page the system does not have: keep the bytes as Latin-1
        // (each byte as the character of its unsigned value).
        std::wstring text;
        text.reserve(bytes.size());
        for (const char byte : bytes)
            text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(byte)));
        return text;
    }
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
    return text;
}

// Bit 31 marks the engine's "the system's choice": for ZIP names that is the
// OEM code page, as for no code page at all.
UINT Effective(std::uint32_t codePage)
{
    return codePage == 0 || (codePage & 0x80000000u) ? CP_OEMCP : codePage;
}

}  // namespace

std::wstring FromCodePage(std::string_view bytes, std::uint32_t codePage)
{
    return Widen(bytes, Effective(codePage));
}

bool IsAutomaticCodePage(std::uint32_t codePage)
{
    return codePage == 0 || (codePage & 0x80000000u) != 0;
}

bool IsUtf8BeyondAscii(std::string_view bytes)
{
    bool beyondAscii = false;
    for (const char byte : bytes)
        beyondAscii = beyondAscii || static_cast<unsigned char>(byte) >= 0x80;
    if (!beyondAscii)
        return false;
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                               0) > 0;
}

std::wstring FromUtf8(std::string_view bytes)
{
    return Widen(bytes, CP_UTF8);
}

std::string ToUtf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length, nullptr,
                            nullptr);
    return bytes;
}

DecodedText DecodeStoredText(std::string_view bytes, bool flagUtf8, bool hasUnicode, std::uint32_t unicodeCrc,
                             const std::string& unicodeText, std::uint32_t codePage)
{
    if (flagUtf8)
        return {FromUtf8(bytes), true};
    // The extra field is trusted only while it describes the stored bytes: a
    // tool that renamed the entry without knowing the field leaves a stale one.
    if (hasUnicode && Base::Crc32Update(0, bytes.data(), bytes.size()) == unicodeCrc)
        return {FromUtf8(unicodeText), true};
    // Info-ZIP on Unix stores UTF-8 names without the flag. Names in a legacy
    // code page are almost never valid UTF-8 once they leave ASCII, so the
    // automatic choice reads such a name as UTF-8 and any other in the OEM
    // code page; a code page the user picked is used as it is.
    if (IsAutomaticCodePage(codePage) && IsUtf8BeyondAscii(bytes))
        return {FromUtf8(bytes), true};
    return {FromCodePage(bytes, codePage), false};
}

EncodedText EncodeText(std::wstring_view text, std::uint32_t codePage)
{
    EncodedText result;
    if (text.empty())
        return result;
    const UINT page = Effective(codePage);
    bool pure = true;
    for (wchar_t c : text)
        pure = pure && c < 0x80;
    if (pure) {
        result.bytes.assign(text.begin(), text.end());
        return result;
    }
    if (page != CP_UTF8) {
        BOOL usedDefault = FALSE;
        const int length = WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                                               nullptr, 0, nullptr, &usedDefault);
        if (length > 0 && !usedDefault) {
            std::string bytes(static_cast<std::size_t>(length), '\0');
            WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), bytes.data(),
                                length, nullptr, &usedDefault);
            // Exact only when the bytes read back as the same text.
            if (!usedDefault && Widen(bytes, page) == text) {
                result.bytes = std::move(bytes);
                return result;
            }
        }
    }
    result.bytes = ToUtf8(text);
    result.utf8 = true;
    return result;
}

std::wstring PrepareEntryPath(std::wstring_view name)
{
    constexpr std::size_t kLongestComponent = 255;
    std::wstring result;
    result.reserve(name.size());
    std::size_t componentLength = 0;
    for (wchar_t c : name) {
        if (c == L'/' || c == L'\\') {
            result.push_back(c);
            componentLength = 0;
            continue;
        }
        if (componentLength == kLongestComponent)
            continue;
        result.push_back(c < 0x20 || c == 0x7F ? L'_' : c);
        ++componentLength;
    }
    return result;
}

}  // namespace Zip
