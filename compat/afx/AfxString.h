#pragma once

// Wide text string with the members the user interface code expects of the
// class library's string: formatting, search, trimming, case changes and
// loading from the string tables of the resource module.

#include <windows.h>

#include <cstdarg>
#include <string>

class CString {
public:
    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;

    // A null pointer gives an empty string; a resource id made with
    // MAKEINTRESOURCE loads that string from the resource module.
    CString(const wchar_t* text);
    CString(const wchar_t* text, int length);
    CString(const char* text);  // ANSI code page
    CString(wchar_t ch, int repeat = 1);
    CString(const std::wstring& text) : m_text(text) {}

    CString& operator=(const wchar_t* text);
    CString& operator=(const char* text);
    CString& operator=(wchar_t ch);

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    const wchar_t* GetString() const { return m_text.c_str(); }
    operator const wchar_t*() const { return m_text.c_str(); }
    const std::wstring& str() const { return m_text; }

    wchar_t GetAt(int index) const { return m_text.at(static_cast<size_t>(index)); }
    void SetAt(int index, wchar_t ch) { m_text.at(static_cast<size_t>(index)) = ch; }
    wchar_t operator[](int index) const { return GetAt(index); }

    // Room for at least minLength characters; ReleaseBuffer fixes the length
    // (at the first null when -1).
    wchar_t* GetBuffer(int minLength = 0);
    wchar_t* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);
    void ReleaseBufferSetLength(int newLength) { ReleaseBuffer(newLength); }
    void Preallocate(int length) { m_text.reserve(static_cast<size_t>(length > 0 ? length : 0)); }
    void Truncate(int length);

    void Format(const wchar_t* format, ...);
    void Format(UINT formatId, ...);
    void FormatV(const wchar_t* format, va_list args);
    void AppendFormat(const wchar_t* format, ...);
    // Message-style formatting with %1, %2 ... inserts.
    void FormatMessage(const wchar_t* format, ...);
    void FormatMessage(UINT formatId, ...);

    BOOL LoadString(UINT id);
    BOOL LoadString(HINSTANCE module, UINT id);

    CString& Append(const wchar_t* text) { if (text) m_text += text; return *this; }
    CString& AppendChar(wchar_t ch) { m_text += ch; return *this; }
    CString& operator+=(const CString& other) { m_text += other.m_text; return *this; }
    CString& operator+=(const wchar_t* text) { return Append(text); }
    CString& operator+=(wchar_t ch) { m_text += ch; return *this; }
    CString& operator+=(const char* text) { return *this += CString(text); }

    int Compare(const wchar_t* other) const;
    int CompareNoCase(const wchar_t* other) const;
    int Collate(const wchar_t* other) const;
    int CollateNoCase(const wchar_t* other) const;

    // Search: positions are zero-based, -1 when not found.
    int Find(wchar_t ch, int start = 0) const;
    int Find(const wchar_t* sub, int start = 0) const;
    int ReverseFind(wchar_t ch) const;
    int FindOneOf(const wchar_t* chars) const;

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString SpanIncluding(const wchar_t* chars) const;
    CString SpanExcluding(const wchar_t* chars) const;
    // Next token at or after start, skipping leading delimiters; start is -1 after the last.
    CString Tokenize(const wchar_t* delimiters, int& start) const;

    CString& MakeLower();
    CString& MakeUpper();
    CString& MakeReverse();
    CString& Trim();
    CString& Trim(wchar_t ch);
    CString& Trim(const wchar_t* chars);
    CString& TrimLeft();
    CString& TrimLeft(wchar_t ch);
    CString& TrimLeft(const wchar_t* chars);
    CString& TrimRight();
    CString& TrimRight(wchar_t ch);
    CString& TrimRight(const wchar_t* chars);

    int Replace(wchar_t oldCh, wchar_t newCh);
    int Replace(const wchar_t* oldText, const wchar_t* newText);
    int Remove(wchar_t ch);
    int Insert(int index, wchar_t ch);
    int Insert(int index, const wchar_t* text);
    int Delete(int index, int count = 1);

    BSTR AllocSysString() const;
    // Text in the given code page (UTF-8, the ANSI page ...).
    std::string ToMultiByte(UINT codePage = CP_ACP) const;

    friend CString operator+(const CString& a, const CString& b) { CString r(a); r += b; return r; }
    friend CString operator+(const CString& a, const wchar_t* b) { CString r(a); r += b; return r; }
    friend CString operator+(const wchar_t* a, const CString& b) { CString r(a); r += b; return r; }
    friend CString operator+(const CString& a, wchar_t b) { CString r(a); r += b; return r; }
    friend CString operator+(wchar_t a, const CString& b) { CString r(a); r += b; return r; }

    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, const wchar_t* b) { return a.Compare(b) == 0; }
    friend bool operator==(const wchar_t* a, const CString& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const wchar_t* b) { return !(a == b); }
    friend bool operator!=(const wchar_t* a, const CString& b) { return !(b == a); }
    friend bool operator<(const CString& a, const CString& b) { return a.m_text < b.m_text; }
    friend bool operator>(const CString& a, const CString& b) { return b.m_text < a.m_text; }

private:
    bool IsTrimChar(wchar_t ch, const wchar_t* chars) const;
    std::wstring m_text;
};

using CStringW = CString;

// Narrow text, for the few places that hand bytes to narrow interfaces.
class CStringA {
public:
    CStringA() = default;
    CStringA(const char* text) : m_text(text ? text : "") {}
    CStringA(const wchar_t* text, UINT codePage = CP_ACP);
    CStringA(const CString& text, UINT codePage = CP_ACP) : CStringA(text.GetString(), codePage) {}
    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    const char* GetString() const { return m_text.c_str(); }
    operator const char*() const { return m_text.c_str(); }
    friend bool operator==(const CStringA& a, const CStringA& b) { return a.m_text == b.m_text; }

private:
    std::string m_text;
};

// Conversions with the lifetimes of a local: CW2A(wide, CP_UTF8), CA2W(narrow).
class CW2A {
public:
    explicit CW2A(const wchar_t* text, UINT codePage = CP_ACP) : m_text(text, codePage) {}
    operator const char*() const { return m_text.GetString(); }
private:
    CStringA m_text;
};

class CA2W {
public:
    explicit CA2W(const char* text, UINT codePage = CP_ACP);
    operator const wchar_t*() const { return m_text.c_str(); }
private:
    std::wstring m_text;
};

using CT2W = CString;
using CW2T = CString;
#define CT2A CW2A
#define CA2T CA2W

// The module string tables and dialog templates are loaded from (a language
// library when the program chose one, otherwise the program itself).
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE module);
HINSTANCE AfxGetInstanceHandle();
