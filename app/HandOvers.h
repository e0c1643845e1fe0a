#pragma once
// How Mekto hands work to another process: a request section below Context
// for a new Mekto, one below Kestrix for the quick extractor, an elevated
// copy of a program, e-mail through MAPI, and the sibling program Hewel.
// Every start goes through the program launcher.

#include "platform/ResultWords.h"

#include <windows.h>

#include <map>
#include <string>
#include <vector>

// Writes a Context request (Command, BaseDirectory, SourceCount, Source0...)
// in a section of its own and returns "/context <id>"; `digest` gets the
// request digest of what was stored. Empty when the section cannot be written.
std::wstring WriteContextJob(const std::vector<std::wstring>& sources, const std::wstring& command,
                             const std::wstring& baseFolder, std::wstring* digest = nullptr);

// Writes a Kestrix request: count, file0..., statistics (a double-zero
// terminated block, only when given), then the named options in name order.
// The section is always a new one: when its name is taken (another request
// of the same millisecond) the next 17-digit number is tried, and `sectionId`
// gets the name used. True when every write of count, files and statistics
// succeeded.
bool WriteKestrixRequest(const std::vector<std::wstring>& archives, const std::map<std::wstring, std::wstring>& options,
                         const std::vector<wchar_t>* statistics, std::wstring& sectionId);
// Joins the statistics names and writes the Kestrix request.
bool WriteFastExtractJob(const std::vector<std::wstring>& archives, const std::map<std::wstring, std::wstring>& options,
                         const std::vector<std::wstring>& statistics, std::wstring& sectionId);
// Starts Kestrix.exe of the program folder for the section. When it does not
// start, the section is deleted, so nothing is left for nobody, and the
// answer is false for the caller to report.
bool StartFastExtraction(HWND owner, const std::wstring& sectionId);

// Hands the paths to the mail client as attachments of one message: 1 sent,
// 3840 cancelled or no logon, 0x64040700 another MAPI error, 512 without
// paths, 2816 without a MAPI library, 0 when its mutex cannot be made.
Base::ResultWord SendFilesByMail(const std::vector<std::wstring>& paths);
// Tests name a recording MAPI library; empty brings the system's back.
void SetMapiLibraryPathForTesting(const std::wstring& path);

// Starts the program elevated and serves this thread's window messages until
// it ends; true when it was started.
bool RunElevatedAndWait(const std::wstring& program, const std::wstring& parameters);
// Starts Hewel.exe of the program folder without waiting.
void StartHewel(HWND owner);

// "<product version>_KOR_FREE", handed to the crash-report client.
std::wstring GetCrashReportVersionTag();
// Archive-type numbers for the usage statistics, by lower-case extension
// without its dot.
const std::map<std::wstring, int>& GetStatisticsExtensionCodes();

// Context sections: one id maker and one name check for every writer and
// reader. A section name is not empty and holds no backslash.
bool IsContextSectionName(const std::wstring& name);
// Creates a new section below the key (HKEY_CURRENT_USER path) named by the
// current time in seconds; an id taken in the same second gets "_2", "_3" ...
// The key is left open in `section`.
bool CreateContextSection(const wchar_t* parentKey, std::wstring& id, HKEY& section);
// The same with the name the caller made ("_2", "_3" ... when it is taken).
bool CreateContextSectionNamed(const wchar_t* parentKey, const std::wstring& baseName, std::wstring& id,
                               HKEY& section);

inline constexpr wchar_t kContextKey[] = L"Software\\Quorbel\\Mekto\\Context";
inline constexpr wchar_t kKestrixKey[] = L"Software\\Quorbel\\Mekto\\Kestrix";
