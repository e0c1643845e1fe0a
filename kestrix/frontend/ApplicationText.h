#pragma once

// Kestrix's application texts: the error-text rule for every result code,
// text conversions, date, time and size texts, the installation facts of the
// about sheet and a version test.

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <string>
#include <vector>

// The program's own result codes: severity and customer bits, facility 0x53,
// and the string id of their text as the code.
inline constexpr HRESULT MakeKestrixResult(std::uint16_t stringId)
{
    return static_cast<HRESULT>(0xA0530000u | stringId);
}
inline constexpr HRESULT KX_E_CPU_ENVIRONMENT = MakeKestrixResult(129);
inline constexpr HRESULT KX_E_UNKNOWN_FORMAT = MakeKestrixResult(130);
inline constexpr HRESULT KX_E_INVALID_ARCHIVE = MakeKestrixResult(131);
inline constexpr HRESULT KX_E_WRONG_PASSWORD = MakeKestrixResult(142);
inline constexpr HRESULT KX_E_SWITCH_TO_SAFE_FOLDER = MakeKestrixResult(150);
// An item left out because another item of its archive took its file name.
inline constexpr HRESULT KX_E_SKIPPED_NAME_CLASH = MakeKestrixResult(154);
// An item whose file a later item of its archive replaced (the overwrite
// answer to their clash).
inline constexpr HRESULT KX_E_REPLACED_BY_NAME_CLASH = MakeKestrixResult(159);
// A data or CRC error of an encrypted item, which a wrong password and damage
// look alike in.
inline constexpr HRESULT KX_E_WRONG_PASSWORD_OR_DAMAGED = MakeKestrixResult(163);
inline constexpr HRESULT KX_E_CANCELLED = static_cast<HRESULT>(0x800704C7);

// A string of the program's own table; empty when it has none of that id.
std::wstring LoadKestrixString(UINT id);

// One line of text for any code: the program's own text for its codes, string
// 128 for customer codes of other facilities, else the system's text. With
// `appendCode` the code follows as "(%08X)".
BOOL FormatErrorText(HRESULT code, std::wstring& out, BOOL appendCode);

// Bit 16 of `codePage` asks for strict UTF-8 first, falling back to the code
// page of the low 16 bits. `out` is left alone when the conversion fails.
void MultiByteToWString(const std::string& text, std::uint32_t codePage, std::wstring& out);
inline constexpr std::uint32_t kTryUtf8First = 0x10000;
void WideToAnsiString(const std::wstring& text, std::string& out);
int BstrToWString(BSTR text, std::wstring& out);
std::wstring FormatDecimal(int value);
BOOL ExpandEnvironmentPath(std::wstring& path);

BOOL FormatByteSize(std::int64_t bytes, std::wstring& out);
BOOL FormatDate(const SYSTEMTIME& time, std::wstring& out);
BOOL FormatTime(const SYSTEMTIME& time, std::wstring& out);
BOOL FormatDateTime(const SYSTEMTIME& time, std::wstring& out);

// The installer's uninstall key of the product, and its last-write time as
// the installation date (local time, cached once found).
BOOL GetUninstallValue(const wchar_t* name, std::wstring& out);
std::wstring GetInstallDateText();
// The program file and the libraries beside it that the about sheet lists.
size_t ListProgramFiles(std::vector<std::wstring>& files);
std::wstring GetProgramFilePath();
bool IsWindows8OrLater();
