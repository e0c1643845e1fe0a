#include "kestrix/frontend/CommandLineOptions.h"

#include "kestrix/frontend/KestrixSettings.h"
#include "kestrix/frontend/SystemFunctions.h"

#include <rpc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <new>
#include <stdexcept>

namespace {

// The key that lets Kestrix start without arguments (for tools that launch it
// to browse). Installers write it as ExecutionKey below Kestrix\Settings.
constexpr GUID kExecutionKey = {0x6c1f5e2a, 0x93b4, 0x4d7e, {0xa0, 0xc5, 0x2b, 0x8f, 0x17, 0xd9, 0x4e, 0x63}};

std::atomic<CommandLineOptions::FaultHook> g_faultHook{nullptr};

void Checkpoint()
{
    if (const auto hook = g_faultHook.load())
        hook();
}

std::wstring KestrixKeyPath()
{
    return GetProductKeyPath() + L"\\Kestrix";
}

std::wstring SectionKeyPath(const std::wstring& section)
{
    return KestrixKeyPath() + L"\\" + section;
}

std::wstring FileValueName(size_t index)
{
    return L"file" + std::to_wstring(index);
}

// Registry value names compare without regard to case, as the registry's own
// look-ups do.
const Base::RequestValue* FindValue(const std::vector<Base::RequestValue>& values, const std::wstring& name)
{
    for (const Base::RequestValue& value : values) {
        if (::CompareStringOrdinal(value.name.c_str(), static_cast<int>(value.name.size()), name.c_str(),
                                   static_cast<int>(name.size()), TRUE) == CSTR_EQUAL)
            return &value;
    }
    return nullptr;
}

// A REG_SZ or REG_EXPAND_SZ value (expanded) as text, ending at the stored
// size or at the first NUL, so a value written without its terminator reads
// whole. FALSE with the thread's last error for other types.
BOOL StoredText(const Base::RequestValue& value, std::wstring& out)
{
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) {
        ::SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    std::wstring text(value.data.size() / sizeof(wchar_t), L'\0'); // an odd last byte is dropped
    if (!text.empty())
        std::memcpy(text.data(), value.data.data(), text.size() * sizeof(wchar_t));
    const size_t nul = text.find(L'\0');
    if (nul != std::wstring::npos)
        text.resize(nul);
    if (value.type == REG_EXPAND_SZ) {
        std::wstring expanded;
        if (!ExpandEnvironmentText(text, expanded))
            return FALSE;
        text = std::move(expanded);
    }
    out = std::move(text);
    ::SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// The strings of a REG_MULTI_SZ value up to the first empty one, also when
// stored without its terminators.
std::vector<std::wstring> StoredStrings(const Base::RequestValue& value)
{
    std::wstring block(value.data.size() / sizeof(wchar_t), L'\0');
    if (!block.empty())
        std::memcpy(block.data(), value.data.data(), block.size() * sizeof(wchar_t));
    std::vector<std::wstring> strings;
    size_t position = 0;
    while (position < block.size() && block[position] != L'\0') {
        const size_t end = std::min(block.find(L'\0', position), block.size());
        strings.push_back(block.substr(position, end - position));
        position = end + 1;
    }
    return strings;
}

// True when the name is "file" and the decimal index of one of the `count`
// files, written as the writers write it.
bool IsFileValueName(const std::wstring& name, DWORD count)
{
    if (name.size() < 5 || name.compare(0, 4, L"file") != 0 || (name[4] == L'0' && name.size() > 5))
        return false;
    unsigned long long index = 0;
    for (size_t at = 4; at < name.size(); ++at) {
        if (name[at] < L'0' || name[at] > L'9' || name.size() > 14)
            return false;
        index = index * 10 + (name[at] - L'0');
    }
    return index < count;
}

// True when every value is one that a writer of the suite puts into a
// Kestrix section, of the type it writes, with a count of the files.
bool HoldsOnlyWrittenValues(const std::vector<Base::RequestValue>& values)
{
    static const wchar_t* const kTextOptions[] = {
        KestrixOption::kExtract,    KestrixOption::kDestination,    KestrixOption::kCreateFolder,
        KestrixOption::kOpenFolder, KestrixOption::kConflictPolicy, KestrixOption::kDeleteArchive,
        KestrixOption::kProtection, KestrixOption::kAddRunCount,
    };
    const Base::RequestValue* count = nullptr;
    for (const Base::RequestValue& value : values) {
        if (value.name == L"count")
            count = &value;
    }
    if (!count || count->type != REG_DWORD || count->data.size() != sizeof(DWORD))
        return false;
    DWORD files = 0;
    std::memcpy(&files, count->data.data(), sizeof files);
    for (const Base::RequestValue& value : values) {
        if (&value == count)
            continue;
        if (value.name == L"statistics") {
            if (value.type != REG_MULTI_SZ)
                return false;
            continue;
        }
        const bool known = IsFileValueName(value.name, files) ||
                           std::any_of(std::begin(kTextOptions), std::end(kTextOptions),
                                       [&value](const wchar_t* option) { return value.name == option; });
        if (!known || value.type != REG_SZ)
            return false;
    }
    return true;
}

BOOL Fail(DWORD error)
{
    ::SetLastError(error);
    return FALSE;
}

} // namespace

std::vector<Base::RequestValue> BuildRequestSectionValues(const ExtractJobOptions& options,
                                                          const std::vector<std::wstring>& files)
{
    std::vector<Base::RequestValue> values = {
        Base::RequestText(KestrixOption::kExtract, L""),
        Base::RequestText(KestrixOption::kDestination, options.destination),
        Base::RequestText(KestrixOption::kCreateFolder, std::to_wstring(options.createFolder)),
        Base::RequestText(KestrixOption::kConflictPolicy, std::to_wstring(options.conflictPolicy)),
        Base::RequestText(KestrixOption::kDeleteArchive, std::to_wstring(options.deleteArchive)),
        Base::RequestText(KestrixOption::kOpenFolder, std::to_wstring(options.openFolder)),
        Base::RequestText(KestrixOption::kProtection, std::to_wstring(options.protection)),
        Base::RequestDword(L"count", static_cast<DWORD>(files.size())),
    };
    for (size_t index = 0; index < files.size(); ++index)
        values.push_back(Base::RequestText(FileValueName(index), files[index]));
    return values;
}

bool IsRequestSectionName(const std::wstring& name)
{
    if (name.empty() || name.size() > 255 || !std::iswdigit(name[0]) || name[0] > L'9')
        return false;
    return name.find(L'\\') == std::wstring::npos;
}

int ParseDecimalOption(const std::wstring& text)
{
    const long value = std::wcstol(text.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

void CommandLineOptions::SetFaultHookForTesting(FaultHook hook)
{
    g_faultHook = hook;
}

BOOL CommandLineOptions::Parse(int argc, const wchar_t* const* argv)
{
    files_.clear();
    usageEvents_.clear();
    options_.clear();
    refused_ = false;
    DWORD error = ERROR_SUCCESS;
    bool discard = false;
    try {
        error = ParseArguments(argc, argv);
        // A refused hand-over must leave nothing to act on.
        discard = refused_;
    } catch (const std::bad_alloc&) {
        ::OutputDebugStringW(L"Kestrix: out of memory while reading the request\n");
        error = ERROR_OUTOFMEMORY;
        discard = true;
    } catch (const std::exception& e) {
        ::OutputDebugStringA("Kestrix: reading the request failed: ");
        ::OutputDebugStringA(e.what());
        ::OutputDebugStringA("\n");
        error = ERROR_INVALID_FUNCTION;
        discard = true;
    }
    if (discard) {
        // A partial list must never be taken for the whole request.
        files_.clear();
        usageEvents_.clear();
    }
    ::SetLastError(error);
    return error == ERROR_SUCCESS;
}

DWORD CommandLineOptions::ParseArguments(int argc, const wchar_t* const* argv)
{
    if (argc < 2 || !argv)
        return HasExecutionKey() ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;

    DWORD error = ERROR_SUCCESS;
    for (int index = 1; index < argc; ++index) {
        const wchar_t* argument = argv[index];
        if (!argument)
            continue;
        if (argument[0] == L'-' || argument[0] == L'/') {
            while (*argument == L'-' || *argument == L'/')
                ++argument;
            const std::wstring rest = argument;
            const size_t equals = rest.find(L'=');
            if (equals == std::wstring::npos)
                options_.insert_or_assign(rest, std::wstring());
            else
                options_.insert_or_assign(rest.substr(0, equals), rest.substr(equals + 1));
        } else {
            const DWORD attributes = ::GetFileAttributesW(argument);
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                files_.emplace_back(argument);
            else
                error = attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : ERROR_FILE_NOT_FOUND;
        }
        Checkpoint();
    }

    // What only the command line may say.
    const auto digest = options_.find(KestrixOption::kRequestDigest);
    const std::wstring* expectedDigest = nullptr;
    std::wstring digestText;
    if (digest != options_.end()) {
        digestText = digest->second;
        expectedDigest = &digestText;
    }
    const auto deleteArchive = options_.find(KestrixOption::kDeleteArchive);
    const bool commandDeletes = deleteArchive != options_.end();
    const std::wstring commandDeleteValue = commandDeletes ? deleteArchive->second : std::wstring();

    // An elevated instance acts only on what its starter wrote: a section
    // that a process of the user's own rights may have changed since must
    // match the digest its command line carries.
    const bool verify = expectedDigest != nullptr || Base::IsElevatedStart();
    const auto section = options_.find(KestrixOption::kSection);
    if (section != options_.end()) {
        const std::wstring name = section->second;
        const DWORD sectionError = ReadSection(name, expectedDigest, verify);
        if (sectionError != ERROR_SUCCESS)
            error = sectionError;
    }

    if (expectedDigest) {
        options_.insert_or_assign(KestrixOption::kRequestDigest, digestText);
    } else {
        // A section cannot name a digest for itself.
        options_.erase(KestrixOption::kRequestDigest);
        // Only a verified hand-over may ask for the archives to be deleted.
        if (commandDeletes)
            options_.insert_or_assign(KestrixOption::kDeleteArchive, commandDeleteValue);
        else
            options_.erase(KestrixOption::kDeleteArchive);
    }

    // A request for extraction, or one that came through a section, always
    // names its archives; without any there is nothing to open.
    if (error == ERROR_SUCCESS && files_.empty() &&
        (HasOption(KestrixOption::kExtract) || HasOption(KestrixOption::kSection)))
        error = ERROR_INVALID_PARAMETER;
    return error;
}

DWORD CommandLineOptions::ReadSection(const std::wstring& section, const std::wstring* expectedDigest, bool verify)
{
    if (!IsRequestSectionName(section))
        return ERROR_SUCCESS;  // counts as a missing section
    CRegInfo key;
    if (!key.OpenKey(SectionKeyPath(section)))
        return ERROR_SUCCESS;

    // The section is read once: what the digest was checked over is all the
    // request is taken from.
    std::vector<Base::RequestValue> values;
    const DWORD readError = Base::ReadRequestValues(key.Handle(), values);
    key.Close();
    if (verify && (readError != ERROR_SUCCESS || !expectedDigest ||
                   !Base::RequestDigestMatches(*expectedDigest, section, values) || !HoldsOnlyWrittenValues(values)))
        refused_ = true;
    // A refused section goes whatever the profile says: nothing may act on it later.
    if (refused_ || !GetNoDeleteContextSection())
        DeleteSection(section);
    Checkpoint();
    if (refused_)
        return ERROR_INVALID_DATA;
    if (readError != ERROR_SUCCESS)
        return readError;
    return TakeSectionValues(values);
}

DWORD CommandLineOptions::TakeSectionValues(const std::vector<Base::RequestValue>& values)
{
    DWORD error = ERROR_SUCCESS;
    const Base::RequestValue* count = FindValue(values, L"count");
    if (count && count->type == REG_DWORD && count->data.size() == sizeof(DWORD)) {
        DWORD files = 0;
        std::memcpy(&files, count->data.data(), sizeof files);
        if (files > values.size()) {
            // More files than the section holds values: a damaged or hostile section.
            error = ERROR_INVALID_DATA;
            files = 0;
        }
        for (DWORD index = 0; index < files; ++index) {
            const Base::RequestValue* value = FindValue(values, FileValueName(index));
            std::wstring path;
            if (value && StoredText(*value, path)) {
                const DWORD attributes = ::GetFileAttributesW(path.c_str());
                if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                    files_.push_back(std::move(path));
                    Checkpoint();
                    continue;
                }
                error = attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : ERROR_FILE_NOT_FOUND;
                if (error == ERROR_SUCCESS)
                    error = ERROR_FILE_NOT_FOUND;
                if (!path.empty())
                    files_.push_back(std::move(path));
            } else {
                error = value ? ::GetLastError() : ERROR_FILE_NOT_FOUND;
                if (error == ERROR_SUCCESS)
                    error = ERROR_FILE_NOT_FOUND;
            }
            Checkpoint();
        }
    }

    if (const Base::RequestValue* statistics = FindValue(values, L"statistics");
        statistics && statistics->type == REG_MULTI_SZ) {
        const std::vector<std::wstring> events = StoredStrings(*statistics);
        usageEvents_.insert(usageEvents_.end(), events.begin(), events.end());
    }

    for (const Base::RequestValue& value : values) {
        std::wstring text;
        if (StoredText(value, text))
            options_.insert_or_assign(value.name, std::move(text));
        Checkpoint();
    }
    return error;
}

BOOL CommandLineOptions::DeleteSection(const std::wstring& section)
{
    if (!IsRequestSectionName(section))
        return Fail(ERROR_INVALID_PARAMETER);
    HKEY parent = nullptr;
    LSTATUS status = ::RegOpenKeyExW(HKEY_CURRENT_USER, KestrixKeyPath().c_str(), 0,
                                     DELETE | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_ENUMERATE_SUB_KEYS, &parent);
    if (status == ERROR_SUCCESS) {
        status = ::RegDeleteTreeW(parent, section.c_str());
        ::RegCloseKey(parent);
    }
    ::SetLastError(static_cast<DWORD>(status));
    return status == ERROR_SUCCESS;
}

BOOL CommandLineOptions::WriteSection(const std::wstring& section, const ExtractJobOptions& options,
                                      const std::vector<std::wstring>& files)
{
    if (!IsRequestSectionName(section) || files.empty())
        return Fail(ERROR_INVALID_PARAMETER);
    CRegInfo key;
    // A section of this name belongs to another request: its values must not
    // mix with these.
    if (!key.CreateNewKey(SectionKeyPath(section)))
        return FALSE;
    // Stored byte for byte as built, so the digest of what was built is the
    // digest of what the reader finds.
    for (const Base::RequestValue& value : BuildRequestSectionValues(options, files)) {
        const LSTATUS status = Base::WriteRequestValue(key.Handle(), value);
        if (status != ERROR_SUCCESS)
            return Fail(static_cast<DWORD>(status));
    }
    ::SetLastError(ERROR_SUCCESS);
    return TRUE;
}

bool CommandLineOptions::IsBrowseMode() const
{
    return !HasOption(KestrixOption::kExtract);
}

int CommandLineOptions::GetIntOption(const std::wstring& name) const
{
    return ParseDecimalOption(options_.at(name));
}

namespace {

int OptionOr(const CommandLineOptions& request, const wchar_t* name, int fallback)
{
    try {
        return request.GetIntOption(name);
    } catch (const std::out_of_range&) {
        return fallback;
    }
}

int ConfigFlagOr(const wchar_t* name, int fallback)
{
    DWORD value = 0;
    return ConfigGetDword(name, value) ? (value != 0 ? 1 : 0) : fallback;
}

} // namespace

int CommandLineOptions::GetShowResult() const
{
    if (HasOption(KestrixOption::kShowResult))
        return OptionOr(*this, KestrixOption::kShowResult, 1) != 0;
    DWORD autoClose = 0;
    return ConfigGetDword(L"AutoCloseExtract", autoClose) ? (autoClose == 0 ? 1 : 0) : 1;
}

int CommandLineOptions::GetOpenFolder() const
{
    if (HasOption(KestrixOption::kOpenFolder))
        return OptionOr(*this, KestrixOption::kOpenFolder, 1) != 0;
    return ConfigFlagOr(L"OpenFolderAfterExtract", 1);
}

int CommandLineOptions::GetCreateFolder() const
{
    if (GetProtection())
        return 1;
    if (HasOption(KestrixOption::kCreateFolder))
        return OptionOr(*this, KestrixOption::kCreateFolder, 1) != 0;
    return ConfigFlagOr(L"CreateFilenameFolderUnderSelectedFolder", 1);
}

int CommandLineOptions::GetDeleteArchive() const
{
    return OptionOr(*this, KestrixOption::kDeleteArchive, 0) != 0;
}

int CommandLineOptions::GetConflictPolicy() const
{
    const int policy = OptionOr(*this, KestrixOption::kConflictPolicy, 0);
    return policy >= 0 && policy <= 5 ? policy : 0;
}

int CommandLineOptions::GetProtection() const
{
    return OptionOr(*this, KestrixOption::kProtection, 0) != 0;
}

int CommandLineOptions::GetAddRunCount() const
{
    return OptionOr(*this, KestrixOption::kAddRunCount, 0) != 0;
}

ExtractJobOptions CommandLineOptions::GetJobOptions() const
{
    ExtractJobOptions options;
    const auto destination = options_.find(KestrixOption::kDestination);
    if (destination != options_.end())
        options.destination = destination->second;
    options.createFolder = GetCreateFolder();
    options.conflictPolicy = GetConflictPolicy();
    options.deleteArchive = GetDeleteArchive();
    options.openFolder = GetOpenFolder();
    options.protection = GetProtection();
    return options;
}

std::wstring GetExecutionKeyText()
{
    wchar_t text[40] = {};
    ::StringFromGUID2(kExecutionKey, text, 40);
    std::wstring key(text);
    return key.size() > 2 ? key.substr(1, key.size() - 2) : key;
}

bool HasExecutionKey()
{
    std::wstring text = GetExecutionKey();
    if (text.size() != 36)
        return false;
    UUID parsed = {};
    if (::UuidFromStringW(reinterpret_cast<RPC_WSTR>(text.data()), &parsed) != RPC_S_OK)
        return false;
    return std::memcmp(&parsed, &kExecutionKey, sizeof parsed) == 0;
}
