#pragma once

// Kestrix's request: the archives to extract and the named options, taken from
// the command line and from a request section below the Kestrix key, which the
// shell extension, Mekto and Kestrix's own elevated hand-over write.
//
// A section is read, and deleted, only when its name is one key name directly
// below the Kestrix key that begins with a digit: every writer names sections
// after the time, and no profile key begins with a digit, so no command line
// can make Kestrix read or delete its own profile.
//
// A request handed to an elevated instance carries, beside its section name,
// the section's request digest (platform/RequestDigest.h) as the option
// `requestdigest`: "--requestdigest=<64 hexadecimal digits>". An instance
// started so, or started elevated while User Account Control separates
// rights, reads the section once, takes the digest from its command line only
// and acts on the section only when the digest matches and every value is one
// a writer of the suite puts there; otherwise it refuses the request, deletes
// the section and says why.

#include <windows.h>

#include "platform/RequestDigest.h"

#include <map>
#include <string>
#include <vector>

// The options of one extraction job.
struct ExtractJobOptions {
    std::wstring destination;
    int createFolder = 1;
    int conflictPolicy = 0;  // 0-5, carried along; nothing acts on it
    int deleteArchive = 0;
    int openFolder = 1;
    int protection = 0;
};

namespace KestrixOption {
inline constexpr wchar_t kExtract[] = L"extract";
inline constexpr wchar_t kSection[] = L"section";
inline constexpr wchar_t kDestination[] = L"destination";
inline constexpr wchar_t kCreateFolder[] = L"createfolder";
inline constexpr wchar_t kOpenFolder[] = L"openfolder";
inline constexpr wchar_t kShowResult[] = L"showresult";
inline constexpr wchar_t kConflictPolicy[] = L"confictpolicy";  // spelled so by every writer
inline constexpr wchar_t kDeleteArchive[] = L"deletearchive";
inline constexpr wchar_t kProtection[] = L"protection";
inline constexpr wchar_t kAddRunCount[] = L"addruncount";
// The request digest of an elevated hand-over; honoured from the command line
// only.
inline constexpr wchar_t kRequestDigest[] = L"requestdigest";
} // namespace KestrixOption

// The values WriteSection stores for these options and files, in writing order.
std::vector<Base::RequestValue> BuildRequestSectionValues(const ExtractJobOptions& options,
                                                          const std::vector<std::wstring>& files);

// True for a name that may be read and deleted as a request section.
bool IsRequestSectionName(const std::wstring& name);

class CommandLineOptions {
public:
    // FALSE with the reason as the thread's last error. A parse that fails
    // leaves no files and no events.
    BOOL Parse(int argc, const wchar_t* const* argv);
    // Writes every value into a new section or fails with the first error;
    // ERROR_ALREADY_EXISTS when a section of that name exists already (it is
    // left as it is). The caller removes a section that could not be written
    // whole.
    static BOOL WriteSection(const std::wstring& section, const ExtractJobOptions& options,
                             const std::vector<std::wstring>& files);
    static BOOL DeleteSection(const std::wstring& section);

    bool IsBrowseMode() const;
    // Throws std::out_of_range when the option is absent.
    int GetIntOption(const std::wstring& name) const;
    int GetShowResult() const;
    int GetOpenFolder() const;
    int GetCreateFolder() const;
    int GetDeleteArchive() const;
    int GetConflictPolicy() const;
    int GetProtection() const;
    int GetAddRunCount() const;
    // The job options of an extraction request, each from its accessor.
    ExtractJobOptions GetJobOptions() const;

    const std::vector<std::wstring>& GetFiles() const { return files_; }
    const std::vector<std::wstring>& GetUsageEvents() const { return usageEvents_; }
    const std::map<std::wstring, std::wstring>& GetOptions() const { return options_; }
    bool HasOption(const std::wstring& name) const { return options_.count(name) != 0; }
    // True after a parse that refused its request section: changed after it
    // was written, without the digest an elevated start needs, or holding
    // values no writer puts there.
    bool WasRefused() const { return refused_; }

    // Called at the parse's checkpoints; tests throw from it to force a failure.
    using FaultHook = void (*)();
    static void SetFaultHookForTesting(FaultHook hook);

private:
    DWORD ParseArguments(int argc, const wchar_t* const* argv);
    DWORD ReadSection(const std::wstring& section, const std::wstring* expectedDigest, bool verify);
    DWORD TakeSectionValues(const std::vector<Base::RequestValue>& values);

    std::vector<std::wstring> files_;
    std::vector<std::wstring> usageEvents_;
    std::map<std::wstring, std::wstring> options_;
    bool refused_ = false;
};

// The value of the decimal-integer rule: leading blanks and a sign, then
// digits; anything else reads as 0.
int ParseDecimalOption(const std::wstring& text);

// True when the profile's "Settings" value ExecutionKey is the program's own key.
bool HasExecutionKey();
// The key, for installers and tests that set it.
std::wstring GetExecutionKeyText();
