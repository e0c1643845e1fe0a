/*
 * Implements the framework's string over a std::wstring, with conversion to and from multibyte
 * text and loading from string resources. Null pointers are mostly taken as empty text, and
 * indexes and counts out of range are clamped or answered with -1 or no change. A pointer whose
 * value is a small integer is read as a resource id, so assigning it loads the string through the
 * module that AfxSetResourceHandle chose, or the program itself. The formatting calls share
 * FormatV or FormatMessageText, and the trimming calls share IsTrimChar.
 */
#include "compat/afx/AfxString.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace {

// Measures first, then converts. Length -1 makes the system count the terminator: "abc" measures
// 4, is converted into 4 characters and cut back to 3. A measure of 0 is a failure and 1 is only
// the terminator, so both give an empty string.
std::wstring WideFromMultiByte(const char* text, UINT codePage)
{
    if (!text || !*text)
        return {};
    const int length = ::MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (length <= 1)
        return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, 0, text, -1, wide.data(), length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

// Works like WideFromMultiByte in the other direction; the length is in bytes, which can exceed
// the number of characters.
std::string MultiByteFromWide(const wchar_t* text, UINT codePage)
{
    if (!text || !*text)
        return {};
    const int length = ::WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return {};
    std::string narrow(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(codePage, 0, text, -1, narrow.data(), length, nullptr, nullptr);
    narrow.resize(static_cast<size_t>(length - 1));
    return narrow;
}

bool IsResourceId(const wchar_t* text)
{
    // Null would pass the integer test too, so it is ruled out first and stays an empty string.
    return text && IS_INTRESOURCE(text);
}

HINSTANCE g_resourceModule = nullptr;

} // namespace

HINSTANCE AfxGetInstanceHandle()
{
    return ::GetModuleHandleW(nullptr);
}

HINSTANCE AfxGetResourceHandle()
{
    // Used as an atomic read: null is swapped in only where null already stands, so the value
    // never changes.
    HINSTANCE module = reinterpret_cast<HINSTANCE>(
        ::InterlockedCompareExchangePointer(reinterpret_cast<void**>(&g_resourceModule), nullptr, nullptr));
    return module ? module : AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE module)
{
    ::InterlockedExchangePointer(reinterpret_cast<void**>(&g_resourceModule), module);
}

// Goes through the assignment operator, so a resource id made with MAKEINTRESOURCEW loads that
// string here too.
CString::CString(const wchar_t* text)
{
    *this = text;
}

CString::CString(const wchar_t* text, int length)
{
    if (text && length > 0)
        m_text.assign(text, static_cast<size_t>(length));
}

CString::CString(const char* text) : m_text(WideFromMultiByte(text, CP_ACP)) {}

CString::CString(wchar_t ch, int repeat)
{
    if (repeat > 0)
        m_text.assign(static_cast<size_t>(repeat), ch);
}

// A resource id that cannot be loaded leaves the string empty.
CString& CString::operator=(const wchar_t* text)
{
    if (IsResourceId(text)) {
        LoadString(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text)));
        return *this;
    }
    if (text)
        m_text.assign(text);
    else
        m_text.clear();
    return *this;
}

CString& CString::operator=(const char* text)
{
    m_text = WideFromMultiByte(text, CP_ACP);
    return *this;
}

CString& CString::operator=(wchar_t ch)
{
    m_text.assign(1, ch);
    return *this;
}

// Grows the text with nulls up to minLength and never shortens it. With "abc" and 10 the length
// stays 10 until ReleaseBuffer cuts it back to what was written.
wchar_t* CString::GetBuffer(int minLength)
{
    const size_t length = m_text.size();
    if (minLength > 0 && static_cast<size_t>(minLength) > length)
        m_text.resize(static_cast<size_t>(minLength));
    // Callers may write a terminating null at [minLength]; std::wstring keeps
    // one past the end, which may be written with a null only.
    return m_text.data();
}

wchar_t* CString::GetBufferSetLength(int length)
{
    m_text.resize(static_cast<size_t>(length > 0 ? length : 0));
    return m_text.data();
}

void CString::ReleaseBuffer(int newLength)
{
    if (newLength < 0) {
        // The search for the null stops at the current size, so a buffer filled to the end keeps
        // its whole length.
        m_text.resize(::wcsnlen(m_text.c_str(), m_text.size()));
        return;
    }
    m_text.resize(std::min(static_cast<size_t>(newLength), m_text.size()));
}

void CString::Truncate(int length)
{
    if (length >= 0 && static_cast<size_t>(length) < m_text.size())
        m_text.resize(static_cast<size_t>(length));
}

// Formats into a separate buffer and assigns at the end, so the arguments may point into this
// string's own text.
void CString::FormatV(const wchar_t* format, va_list args)
{
    if (!format) {
        m_text.clear();
        return;
    }
    // The runtime's own wide formatter: %s takes a wide string, %S a narrow one.
    std::vector<wchar_t> buffer(256);
    for (;;) {
        va_list copy;
        // Each attempt uses up its argument list, so a retry needs a fresh copy.
        va_copy(copy, args);
        const int written = ::_vsnwprintf(buffer.data(), buffer.size() - 1, format, copy);
        va_end(copy);
        // The first buffer takes up to 254 characters; a result of exactly 255 could lack its
        // terminator and is formatted again with 512.
        if (written >= 0 && static_cast<size_t>(written) < buffer.size() - 1) {
            m_text.assign(buffer.data(), static_cast<size_t>(written));
            return;
        }
        // Doubling ends at 67,108,864 characters; if that attempt does not fit either, the string
        // becomes empty.
        if (buffer.size() >= (64u << 20)) {
            m_text.clear();
            return;
        }
        buffer.resize(buffer.size() * 2);
    }
}

void CString::Format(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::Format(UINT formatId, ...)
{
    CString format;
    format.LoadString(formatId);
    va_list args;
    va_start(args, formatId);
    FormatV(format, args);
    va_end(args);
}

void CString::AppendFormat(const wchar_t* format, ...)
{
    // Formatted apart, so that arguments pointing into this string stay valid until the text is
    // appended.
    CString tail;
    va_list args;
    va_start(args, format);
    tail.FormatV(format, args);
    va_end(args);
    m_text += tail.m_text;
}

namespace {

// Expands numbered inserts such as %1. The system allocates the output, which must be released
// with LocalFree; on failure the pointer stays null and the result is empty.
std::wstring FormatMessageText(const wchar_t* format, va_list* args)
{
    wchar_t* output = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        format, 0, 0, reinterpret_cast<wchar_t*>(&output), 0, args);
    std::wstring text;
    if (output) {
        text.assign(output, length);
        ::LocalFree(output);
    }
    return text;
}

} // namespace

void CString::FormatMessage(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    m_text = FormatMessageText(format, &args);
    va_end(args);
}

void CString::FormatMessage(UINT formatId, ...)
{
    CString format;
    format.LoadString(formatId);
    va_list args;
    va_start(args, formatId);
    m_text = FormatMessageText(format, &args);
    va_end(args);
}

BOOL CString::LoadString(UINT id)
{
    if (LoadString(AfxGetResourceHandle(), id))
        return TRUE;
    // A language library may lack newer strings: fall back to the program's own.
    return AfxGetResourceHandle() != AfxGetInstanceHandle() && LoadString(AfxGetInstanceHandle(), id);
}

BOOL CString::LoadString(HINSTANCE module, UINT id)
{
    const wchar_t* resource = nullptr;
    // With a zero buffer length the call hands back a pointer into the
    // read-only resource and the length, without a copy or a length limit.
    const int length = ::LoadStringW(module, id, reinterpret_cast<wchar_t*>(&resource), 0);
    if (length <= 0 || !resource) {
        m_text.clear();
        return FALSE;
    }
    m_text.assign(resource, static_cast<size_t>(length));
    return TRUE;
}

int CString::Compare(const wchar_t* other) const
{
    return ::wcscmp(m_text.c_str(), other ? other : L"");
}

int CString::CompareNoCase(const wchar_t* other) const
{
    return ::_wcsicmp(m_text.c_str(), other ? other : L"");
}

int CString::Collate(const wchar_t* other) const
{
    // CompareStringW returns 1, 2 or 3 for less, equal and greater; subtracting CSTR_EQUAL, which
    // is 2, gives the usual -1, 0 and 1.
    return ::CompareStringW(LOCALE_USER_DEFAULT, 0, m_text.c_str(), -1, other ? other : L"", -1) - CSTR_EQUAL;
}

int CString::CollateNoCase(const wchar_t* other) const
{
    return ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, m_text.c_str(), -1, other ? other : L"", -1)
        - CSTR_EQUAL;
}

int CString::Find(wchar_t ch, int start) const
{
    if (start < 0 || static_cast<size_t>(start) >= m_text.size())
        return -1;
    const size_t at = m_text.find(ch, static_cast<size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const wchar_t* sub, int start) const
{
    // Here start may equal the length, unlike in the search for a character, so an empty sub is
    // found at the end: position 3 in "abc".
    if (!sub || start < 0 || static_cast<size_t>(start) > m_text.size())
        return -1;
    const size_t at = m_text.find(sub, static_cast<size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(wchar_t ch) const
{
    const size_t at = m_text.rfind(ch);
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(const wchar_t* chars) const
{
    if (!chars || !*chars)
        return -1;
    const size_t at = m_text.find_first_of(chars);
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

CString CString::Mid(int first) const
{
    return Mid(first, GetLength() - std::max(first, 0));
}

// A negative first counts as 0, and a count beyond the end is cut by substr.
CString CString::Mid(int first, int count) const
{
    first = std::max(first, 0);
    count = std::max(count, 0);
    if (first >= GetLength() || count == 0)
        return {};
    return CString(m_text.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const
{
    return Mid(0, count);
}

CString CString::Right(int count) const
{
    // For "hello" and 2 this becomes Mid(3, 2), which is "lo"; a larger count gives the whole
    // string.
    count = std::clamp(count, 0, GetLength());
    return Mid(GetLength() - count, count);
}

CString CString::SpanIncluding(const wchar_t* chars) const
{
    // With an empty set the first character already fails to match, so the result is empty.
    const size_t end = m_text.find_first_not_of(chars ? chars : L"");
    return Left(end == std::wstring::npos ? GetLength() : static_cast<int>(end));
}

CString CString::SpanExcluding(const wchar_t* chars) const
{
    if (!chars || !*chars)
        return *this;
    const size_t end = m_text.find_first_of(chars);
    return Left(end == std::wstring::npos ? GetLength() : static_cast<int>(end));
}

// Skips leading delimiters, so empty tokens are not returned. On "a,,b" with a comma, start goes
// from 0 to 2 with "a", then to 4 with "b"; the next call finds nothing and sets start to -1,
// which is the caller's sign to stop.
CString CString::Tokenize(const wchar_t* delimiters, int& start) const
{
    if (start < 0 || !delimiters) {
        start = -1;
        return {};
    }
    const size_t begin = m_text.find_first_not_of(delimiters, static_cast<size_t>(start));
    if (begin == std::wstring::npos) {
        start = -1;
        return {};
    }
    size_t end = m_text.find_first_of(delimiters, begin);
    if (end == std::wstring::npos)
        end = m_text.size();
    start = static_cast<int>(end + (end < m_text.size() ? 1 : 0));
    return CString(m_text.substr(begin, end - begin));
}

CString& CString::MakeLower()
{
    if (!m_text.empty())
        ::CharLowerBuffW(m_text.data(), static_cast<DWORD>(m_text.size()));
    return *this;
}

CString& CString::MakeUpper()
{
    if (!m_text.empty())
        ::CharUpperBuffW(m_text.data(), static_cast<DWORD>(m_text.size()));
    return *this;
}

CString& CString::MakeReverse()
{
    std::reverse(m_text.begin(), m_text.end());
    return *this;
}

bool CString::IsTrimChar(wchar_t ch, const wchar_t* chars) const
{
    if (!chars)
        return ::iswspace(ch) != 0;
    // wcschr also matches the terminator of chars, so a null character in the text has to be
    // excluded.
    return ::wcschr(chars, ch) != nullptr && ch != L'\0';
}

CString& CString::TrimLeft(const wchar_t* chars)
{
    size_t first = 0;
    while (first < m_text.size() && IsTrimChar(m_text[first], chars))
        ++first;
    m_text.erase(0, first);
    return *this;
}

CString& CString::TrimRight(const wchar_t* chars)
{
    size_t end = m_text.size();
    while (end > 0 && IsTrimChar(m_text[end - 1], chars))
        --end;
    m_text.resize(end);
    return *this;
}

CString& CString::Trim() { return TrimRight(nullptr).TrimLeft(nullptr); }
// Null becomes an empty set here and trims nothing, whereas null passed on to TrimLeft or
// TrimRight means white space.
CString& CString::Trim(const wchar_t* chars) { return TrimRight(chars ? chars : L"").TrimLeft(chars ? chars : L""); }
CString& CString::Trim(wchar_t ch) { const wchar_t chars[2] = { ch, 0 }; return Trim(chars); }
CString& CString::TrimLeft() { return TrimLeft(static_cast<const wchar_t*>(nullptr)); }
CString& CString::TrimLeft(wchar_t ch) { const wchar_t chars[2] = { ch, 0 }; return TrimLeft(chars); }
CString& CString::TrimRight() { return TrimRight(static_cast<const wchar_t*>(nullptr)); }
CString& CString::TrimRight(wchar_t ch) { const wchar_t chars[2] = { ch, 0 }; return TrimRight(chars); }

int CString::Replace(wchar_t oldCh, wchar_t newCh)
{
    int count = 0;
    for (wchar_t& ch : m_text) {
        if (ch == oldCh) {
            ch = newCh;
            ++count;
        }
    }
    return count;
}

int CString::Replace(const wchar_t* oldText, const wchar_t* newText)
{
    if (!oldText || !*oldText)
        return 0;
    // Copies are taken because the arguments may point into the text that the loop changes.
    const std::wstring from(oldText);
    const std::wstring to(newText ? newText : L"");
    int count = 0;
    size_t at = 0;
    while ((at = m_text.find(from, at)) != std::wstring::npos) {
        m_text.replace(at, from.size(), to);
        // Steps over the inserted text, so a replacement containing the searched text ends: "a" to
        // "aa" turns "aba" into "aabaa" and returns 2.
        at += to.size();
        ++count;
    }
    return count;
}

int CString::Remove(wchar_t ch)
{
    const size_t before = m_text.size();
    m_text.erase(std::remove(m_text.begin(), m_text.end(), ch), m_text.end());
    return static_cast<int>(before - m_text.size());
}

int CString::Insert(int index, wchar_t ch)
{
    // An index outside the text is moved to the nearer end.
    const size_t at = static_cast<size_t>(std::clamp(index, 0, GetLength()));
    m_text.insert(at, 1, ch);
    return GetLength();
}

int CString::Insert(int index, const wchar_t* text)
{
    const size_t at = static_cast<size_t>(std::clamp(index, 0, GetLength()));
    if (text)
        m_text.insert(at, text);
    return GetLength();
}

int CString::Delete(int index, int count)
{
    // erase stops at the end of the text: deleting 10 characters at index 3 of "hello" leaves
    // "hel" and returns 3.
    if (index >= 0 && count > 0 && index < GetLength())
        m_text.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}

// Passes the length, so embedded nulls are kept. The caller owns the result and frees it with
// SysFreeString.
BSTR CString::AllocSysString() const
{
    return ::SysAllocStringLen(m_text.c_str(), static_cast<UINT>(m_text.size()));
}

// Reads up to the first null, so text after an embedded null is not converted.
std::string CString::ToMultiByte(UINT codePage) const
{
    return MultiByteFromWide(m_text.c_str(), codePage);
}

CStringA::CStringA(const wchar_t* text, UINT codePage) : m_text(MultiByteFromWide(text, codePage)) {}

CA2W::CA2W(const char* text, UINT codePage) : m_text(WideFromMultiByte(text, codePage)) {}
