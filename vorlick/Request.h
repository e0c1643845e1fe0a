#pragma once
// The hand-over of a request: a new registry section below the product key
// of the current user, then the program that carries the request out, started
// with the section's name on its command line. The shell extension never
// reads, deletes or waits for what it hands over.

#include <windows.h>
#include <shobjidl.h>

#include "platform/RequestDigest.h"

#include <cstdarg>
#include <map>
#include <string>
#include <vector>

namespace Module {
class IModule;
}

namespace Vorlick {

using PathList = std::vector<std::wstring>;
using TagList = std::vector<std::wstring>;
using OptionMap = std::map<std::wstring, std::wstring>; // ordered by code units

inline constexpr wchar_t kContextKey[] = L"Software\\Quorbel\\Mekto\\Context";
inline constexpr wchar_t kKestrixKey[] = L"Software\\Quorbel\\Mekto\\Kestrix";

// The current UTC time as 17 digits ("%04d%02d%02d%02d%02d%02d%03d"). Names
// handed out by one process only grow: a name that would repeat or go back
// (two requests in one millisecond, the clock set back) is the last one
// plus 1.
std::wstring MakeSectionName();
// The 17-digit number after `name`.
std::wstring NextSectionName(const std::wstring& name);

// One value of a section, exactly as it is written.
using SectionValue = Base::RequestValue;

// The values of a Context section in the order they are written: Command,
// BaseDirectory, SourceCount, Statistics (only with tags), Source0...
std::vector<SectionValue> BuildContextSection(const std::wstring& command, const std::wstring& baseDirectory,
                                              const PathList& paths, const TagList& tags);
// The values of a Kestrix section in the order they are written:
// statistics (only with tags), count, file0..., then the options by name.
std::vector<SectionValue> BuildFastExtractSection(const TagList& tags, const PathList& paths,
                                                  const OptionMap& options);

// Writes `values` into a new key "<parent>\<section name>". When a key of
// that name exists already the name moves on (NextSectionName) until a new
// key is made, so two requests never share a section. A write that fails
// removes the partly written section again.
bool WriteSection(const wchar_t* parentKey, std::wstring& sectionName, const std::vector<SectionValue>& values);

// Both name the section (out), collect the selected paths and write the
// section; false when no item has a file-system path or a write fails.
// `digest` (may be null) receives the section's request digest
// (platform/RequestDigest.h).
bool PrepareContextRequest(IShellItemArray* items, const std::wstring& command, const std::wstring& baseDirectory,
                           std::wstring& sectionName, const TagList& tags, std::wstring* digest = nullptr);
// PrepareContextRequest without the backslash added to the base directory.
bool PrepareMakeRequest(IShellItemArray* items, const std::wstring& command, const std::wstring& baseDirectory,
                        std::wstring& sectionName, const TagList& tags, std::wstring* digest = nullptr);
bool PrepareFastExtractRequest(const OptionMap& options, IShellItemArray* items, const TagList& tags,
                               std::wstring& sectionName, std::wstring* digest = nullptr);

bool WriteContextSection(std::wstring& sectionName, const std::wstring& command, const std::wstring& baseDirectory,
                         const PathList& paths, const TagList& tags, std::wstring* digest = nullptr);
bool WriteFastExtractSection(std::wstring& sectionName, const TagList& tags, const PathList& paths,
                             const OptionMap& options, std::wstring* digest = nullptr);

// Starts the module's program with the formatted parameters through
// ShellExecuteExW, with the verb "runas" when administrator rights are
// wanted; shows no error and waits for nothing. False when the program could
// not be started (missing, or its elevation declined).
bool StartProgram(HWND owner, bool elevated, const Module::IModule& module, const wchar_t* format, ...);
bool StartProgramV(HWND owner, bool elevated, const Module::IModule& module, const wchar_t* format,
                   va_list arguments);

// What a command hands over: a Context section for Mekto or a Kestrix
// section for Kestrix, then the program with its parameters. An elevated
// start also carries the section's request digest ("/digest=<hex>" for
// Mekto, "--requestdigest=<hex>" for Kestrix), which the started program
// checks before it acts on the section. A section whose program could not be
// started is deleted at once (nobody would ever read it) and a message box
// names the program and the reason, unless the user declined administrator
// rights.
void HandOverContextRequest(HWND owner, bool elevated, const std::wstring& sectionName, const std::wstring& digest);
void HandOverFastExtractRequest(HWND owner, bool elevated, const std::wstring& sectionName,
                                const std::wstring& digest);

} // namespace Vorlick
