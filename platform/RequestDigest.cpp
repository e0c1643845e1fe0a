/*
 * Builds request values, stores them in a registry section, reads them back and reduces them to a
 * digest that two processes can compute independently. The writer has to hash the same
 * RequestValue bytes it stores, because RequestDigestMatches recomputes the digest from what
 * ReadRequestValues returned. A change to the byte layout therefore has to reach both programs
 * together. The only shared state is the atomic test override that IsElevatedStart consults before
 * it asks the system.
 */
#include "platform/RequestDigest.h"

#include "platform/TokenElevation.h"

#include <bcrypt.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <tuple>

namespace Base {

namespace {

// Registry value names are at most this long.
constexpr DWORD kMaxValueName = 16383;

// Appends the low 32 bits, lowest byte first, whatever the width of size_t: 258 becomes 02 01 00
// 00.
void AppendNumber(std::vector<BYTE>& out, std::size_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<BYTE>(value >> shift));
}

// The leading length keeps neighbouring fields apart; without it "ab" then "c" would give the same
// bytes as "a" then "bc".
void AppendBytes(std::vector<BYTE>& out, const BYTE* bytes, std::size_t size)
{
    AppendNumber(out, size);
    out.insert(out.end(), bytes, bytes + size);
}

// The count is in bytes, not characters: "ab" becomes 04 00 00 00 61 00 62 00.
void AppendText(std::vector<BYTE>& out, const std::wstring& text)
{
    AppendNumber(out, text.size() * 2);
    for (const wchar_t c : text) {
        out.push_back(static_cast<BYTE>(c & 0xFF));
        out.push_back(static_cast<BYTE>((c >> 8) & 0xFF));
    }
}

struct HashAlgorithm
{
    BCRYPT_ALG_HANDLE handle = nullptr;
    ~HashAlgorithm()
    {
        if (handle)
            ::BCryptCloseAlgorithmProvider(handle, 0);
    }
};

struct HashObject
{
    BCRYPT_HASH_HANDLE handle = nullptr;
    ~HashObject()
    {
        if (handle)
            ::BCryptDestroyHash(handle);
    }
};

std::wstring Sha256Hex(std::vector<BYTE>& data)
{
    // Declared before the hash so that it is destroyed after it; the provider must outlive the
    // hash object made from it. Both destructors accept a null handle, so every early return
    // cleans up whatever was opened.
    HashAlgorithm algorithm;
    if (::BCryptOpenAlgorithmProvider(&algorithm.handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
        return {};
    HashObject hash;
    BYTE digest[32] = {};
    if (::BCryptCreateHash(algorithm.handle, &hash.handle, nullptr, 0, nullptr, 0, 0) != 0 ||
        ::BCryptHashData(hash.handle, data.data(), static_cast<ULONG>(data.size()), 0) != 0 ||
        ::BCryptFinishHash(hash.handle, digest, sizeof digest, 0) != 0)
        return {};
    static const wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring text;
    for (const BYTE b : digest) {
        // High half first: the byte 0x3f gives "3f".
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 15]);
    }
    return text;
}

// -1: ask the token; 0 or 1: a test's answer.
std::atomic<int> g_elevatedStartForTesting{-1};

// The status of the read is not examined, since a missing value leaves the preset 1 in place and
// the answer is then true.
bool SeparatesRights()
{
    // Without the value Windows keeps User Account Control on.
    DWORD enabled = 1;
    DWORD size = sizeof enabled;
    ::RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System", L"EnableLUA",
                   RRF_RT_REG_DWORD, nullptr, &enabled, &size);
    return enabled != 0;
}

} // namespace

RequestValue RequestText(const std::wstring& name, const std::wstring& text)
{
    RequestValue value{name, REG_SZ, std::vector<BYTE>(text.size() * sizeof(wchar_t))};
    // An empty text has no bytes to copy, and its data pointer may be null.
    if (!text.empty())
        std::memcpy(value.data.data(), text.data(), value.data.size());
    return value;
}

RequestValue RequestDword(const std::wstring& name, DWORD number)
{
    RequestValue value{name, REG_DWORD, {}};
    // Spelled out byte by byte, so the result is four bytes, the form REG_DWORD is stored in.
    for (int shift = 0; shift < 32; shift += 8)
        value.data.push_back(static_cast<BYTE>(number >> shift));
    return value;
}

RequestValue RequestMultiString(const std::wstring& name, const std::vector<std::wstring>& texts)
{
    // {"a", "b"} gives a, NUL, b, NUL, NUL, which is 10 bytes; an empty list gives a single NUL.
    // RequestText copies by length, so the embedded NULs survive.
    std::wstring block;
    for (const std::wstring& text : texts) {
        block += text;
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    RequestValue value = RequestText(name, block);
    value.type = REG_MULTI_SZ;
    return value;
}

std::wstring ComputeRequestDigest(const std::wstring& sectionName, std::vector<RequestValue> values)
{
    // Sorts the function's own copy, so the caller's order is untouched. The writer's order and
    // the registry's listing order lead to the same form.
    std::sort(values.begin(), values.end(), [](const RequestValue& a, const RequestValue& b) {
        return std::tie(a.name, a.type, a.data) < std::tie(b.name, b.type, b.data);
    });
    std::vector<BYTE> form;
    AppendText(form, sectionName);
    AppendNumber(form, values.size());
    for (const RequestValue& value : values) {
        AppendText(form, value.name);
        AppendNumber(form, value.type);
        AppendBytes(form, value.data.data(), value.data.size());
    }
    return Sha256Hex(form);
}

LSTATUS WriteRequestValue(HKEY section, const RequestValue& value)
{
    const DWORD size = static_cast<DWORD>(value.data.size());
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ && value.type != REG_MULTI_SZ)
        return ::RegSetValueExW(section, value.name.c_str(), 0, value.type, value.data.data(), size);
    // The size was taken before the two bytes are added, so they are never stored; they only
    // supply the non-null character that follows the counted data.
    std::vector<BYTE> copy = value.data;
    copy.push_back(0xff);
    copy.push_back(0xff);
    return ::RegSetValueExW(section, value.name.c_str(), 0, value.type, copy.data(), size);
}

DWORD ReadRequestValues(HKEY section, std::vector<RequestValue>& values)
{
    values.clear();
    // One name buffer of the greatest length plus its NUL serves the whole loop, so only the data
    // buffer ever has to grow.
    std::vector<wchar_t> name(kMaxValueName + 1);
    std::vector<BYTE> data(256);
    for (DWORD index = 0;;) {
        // Both lengths are set again on each pass because the call overwrites them with what it
        // found.
        DWORD nameLength = kMaxValueName + 1;
        DWORD type = REG_NONE;
        DWORD size = static_cast<DWORD>(data.size());
        const LSTATUS status =
            ::RegEnumValueW(section, index, name.data(), &nameLength, nullptr, &type, data.data(), &size);
        if (status == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        // At least doubling the buffer makes progress even if the value grows between two calls.
        // The index stays put, so no value is skipped.
        if (status == ERROR_MORE_DATA) {
            // The same value again with room for its data.
            data.resize(std::max<std::size_t>(size, data.size() * 2));
            continue;
        }
        if (status != ERROR_SUCCESS)
            return static_cast<DWORD>(status);
        // The returned name length leaves out the NUL, and only the first size bytes of the reused
        // buffer belong to this value.
        values.push_back(
            {std::wstring(name.data(), nameLength), type, std::vector<BYTE>(data.begin(), data.begin() + size)});
        ++index;
    }
}

bool RequestDigestMatches(const std::wstring& expected, const std::wstring& sectionName,
                          const std::vector<RequestValue>& values)
{
    // An empty digest means none was given or hashing failed. Neither side may be empty, otherwise
    // a missing digest would match a failed computation.
    if (expected.empty())
        return false;
    const std::wstring actual = ComputeRequestDigest(sectionName, values);
    return !actual.empty() && actual == expected;
}

bool IsElevatedStart()
{
    // A negative value means no test override is set, so the token and the policy decide.
    const int forced = g_elevatedStartForTesting.load();
    if (forced >= 0)
        return forced != 0;
    return ProcessElevationType() == TokenElevationTypeFull && SeparatesRights();
}

void SetElevatedStartForTesting(std::optional<bool> elevated)
{
    g_elevatedStartForTesting = elevated ? (*elevated ? 1 : 0) : -1;
}

} // namespace Base
