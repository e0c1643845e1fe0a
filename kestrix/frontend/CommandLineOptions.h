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
// A request handed to an elevated instance carries, beside its section name, a
// digest of every value written into the section. That instance takes the
// digest from its command line only and refuses a section that does not match.

#include <windows.h>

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
// The digest of an elevated hand-over; honoured from the command line only.
inline constexpr wchar_t kRequestDigest[] = L"requestdigest";
} // namespace KestrixOption

// One value of a request section as the digest sees it: strings by their text
// up to the first NUL, numbers by value, anything else by its bytes.
struct RequestSectionValue {
    std::wstring name;
    DWORD type = REG_NONE;
    std::wstring text;
    std::vector<BYTE> bytes;
};

// The values WriteSection stores for these options and files, in writing order.
std::vector<RequestSectionValue> BuildRequestSectionValues(const ExtractJobOptions& options,
                                                           const std::vector<std::wstring>& files);
// SHA-256 over the values sorted by name, as 64 lower-case hex digits; empty
// when the system cannot hash.
std::wstring ComputeRequestDigest(std::vector<RequestSectionValue> values);

// True for a name that may be read and deleted as a request section.
bool IsRequestSectionName(const std::wstring& name);

class CommandLineOptions {
public:
    // FALSE with the reason as the thread's last error. A parse that fails
    // leaves no files and no events.
    BOOL Parse(int argc, const wchar_t* const* argv);
    // Writes every value or fails with the first error; the caller removes a
    // section that could not be written whole.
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

    // Called at the parse's checkpoints; tests throw from it to force a failure.
    using FaultHook = void (*)();
    static void SetFaultHookForTesting(FaultHook hook);

private:
    DWORD ParseArguments(int argc, const wchar_t* const* argv);
    DWORD ReadSection(const std::wstring& section, const std::wstring* expectedDigest);

    std::vector<std::wstring> files_;
    std::vector<std::wstring> usageEvents_;
    std::map<std::wstring, std::wstring> options_;
};

// The value of the decimal-integer rule: leading blanks and a sign, then
// digits; anything else reads as 0.
int ParseDecimalOption(const std::wstring& text);

// True when the profile's "Settings" value ExecutionKey is the program's own key.
bool HasExecutionKey();
// The key, for installers and tests that set it.
std::wstring GetExecutionKeyText();
