#include "kestrix/frontend/CommandLineOptions.h"

#include "kestrix/frontend/KestrixSettings.h"

#include <bcrypt.h>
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

// Registry value names are at most this long.
constexpr DWORD kMaxValueName = 16383;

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

void AppendNumber(std::vector<BYTE>& out, DWORD value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<BYTE>(value >> shift));
}

void AppendText(std::vector<BYTE>& out, const std::wstring& text)
{
    AppendNumber(out, static_cast<DWORD>(text.size()));
    for (const wchar_t c : text) {
        out.push_back(static_cast<BYTE>(c & 0xFF));
        out.push_back(static_cast<BYTE>((c >> 8) & 0xFF));
    }
}

std::wstring Sha256Hex(const std::vector<BYTE>& data)
{
    BYTE hash[32] = {};
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
        return {};
    BCRYPT_HASH_HANDLE handle = nullptr;
    NTSTATUS status = ::BCryptCreateHash(algorithm, &handle, nullptr, 0, nullptr, 0, 0);
    if (status == 0)
        status = ::BCryptHashData(handle, const_cast<BYTE*>(data.data()), static_cast<ULONG>(data.size()), 0);
    if (status == 0)
        status = ::BCryptFinishHash(handle, hash, sizeof hash, 0);
    if (handle)
        ::BCryptDestroyHash(handle);
    ::BCryptCloseAlgorithmProvider(algorithm, 0);
    if (status != 0)
        return {};
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring text;
    for (const BYTE b : hash) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

// Every value of an open section, read for the digest.
DWORD ReadAllValues(HKEY key, std::vector<RequestSectionValue>& out)
{
    std::vector<wchar_t> name(kMaxValueName + 1);
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = kMaxValueName + 1;
        DWORD type = 0;
        DWORD size = 0;
        LSTATUS status = ::RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, nullptr, &size);
        if (status == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (status != ERROR_SUCCESS)
            return static_cast<DWORD>(status);
        RequestSectionValue value;
        value.name.assign(name.data(), nameLength);
        value.type = type;
        std::vector<BYTE> data(size + 2, 0);
        status = ::RegQueryValueExW(key, value.name.c_str(), nullptr, &type, data.data(), &size);
        if (status != ERROR_SUCCESS)
            return static_cast<DWORD>(status);
        value.type = type;
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
            const size_t nul = text.find(L'\0');
            if (nul != std::wstring::npos)
                text.resize(nul);
            value.text = std::move(text);
        } else {
            data.resize(size);
            value.bytes = std::move(data);
        }
        out.push_back(std::move(value));
        Checkpoint();
    }
}

BOOL Fail(DWORD error)
{
    ::SetLastError(error);
    return FALSE;
}

} // namespace

std::vector<RequestSectionValue> BuildRequestSectionValues(const ExtractJobOptions& options,
                                                           const std::vector<std::wstring>& files)
{
    std::vector<RequestSectionValue> values;
    const auto text = [&values](const wchar_t* name, std::wstring value) {
        values.push_back({name, REG_SZ, std::move(value), {}});
    };
    text(KestrixOption::kExtract, L"");
    text(KestrixOption::kDestination, options.destination);
    text(KestrixOption::kCreateFolder, std::to_wstring(options.createFolder));
    text(KestrixOption::kConflictPolicy, std::to_wstring(options.conflictPolicy));
    text(KestrixOption::kDeleteArchive, std::to_wstring(options.deleteArchive));
    text(KestrixOption::kOpenFolder, std::to_wstring(options.openFolder));
    text(KestrixOption::kProtection, std::to_wstring(options.protection));
    RequestSectionValue count{L"count", REG_DWORD, {}, {}};
    AppendNumber(count.bytes, static_cast<DWORD>(files.size()));
    values.push_back(std::move(count));
    for (size_t index = 0; index < files.size(); ++index)
        values.push_back({FileValueName(index), REG_SZ, files[index], {}});
    return values;
}

std::wstring ComputeRequestDigest(std::vector<RequestSectionValue> values)
{
    std::sort(values.begin(), values.end(),
              [](const RequestSectionValue& a, const RequestSectionValue& b) { return a.name < b.name; });
    std::vector<BYTE> data;
    AppendNumber(data, static_cast<DWORD>(values.size()));
    for (const RequestSectionValue& value : values) {
        AppendText(data, value.name);
        AppendNumber(data, value.type);
        if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
            AppendText(data, value.text);
        } else {
            AppendNumber(data, static_cast<DWORD>(value.bytes.size()));
            data.insert(data.end(), value.bytes.begin(), value.bytes.end());
        }
    }
    return Sha256Hex(data);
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
    DWORD error = ERROR_SUCCESS;
    bool discard = false;
    try {
        error = ParseArguments(argc, argv);
        // A refused hand-over must leave nothing to act on.
        discard = error == ERROR_INVALID_DATA && HasOption(KestrixOption::kRequestDigest);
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

    const auto section = options_.find(KestrixOption::kSection);
    if (section != options_.end()) {
        const std::wstring name = section->second;
        const DWORD sectionError = ReadSection(name, expectedDigest);
        if (sectionError != ERROR_SUCCESS)
            error = sectionError;
    }

    if (expectedDigest) {
        options_.insert_or_assign(KestrixOption::kRequestDigest, digestText);
    } else {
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

DWORD CommandLineOptions::ReadSection(const std::wstring& section, const std::wstring* expectedDigest)
{
    if (!IsRequestSectionName(section))
        return ERROR_SUCCESS;  // counts as a missing section
    CRegInfo key;
    if (!key.OpenKey(SectionKeyPath(section)))
        return ERROR_SUCCESS;

    struct SectionRemover {
        const std::wstring& name;
        CRegInfo& key;
        ~SectionRemover()
        {
            key.Close();
            if (!GetNoDeleteContextSection())
                CommandLineOptions::DeleteSection(name);
        }
    } remover{section, key};

    if (expectedDigest) {
        std::vector<RequestSectionValue> values;
        if (ReadAllValues(key.Handle(), values) != ERROR_SUCCESS || expectedDigest->empty() ||
            ComputeRequestDigest(std::move(values)) != *expectedDigest)
            return ERROR_INVALID_DATA;
    }

    DWORD error = ERROR_SUCCESS;
    DWORD valueCount = 0;
    if (::RegQueryInfoKeyW(key.Handle(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &valueCount, nullptr,
                           nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        valueCount = 0;
    DWORD count = 0;
    if (key.QueryDword(L"count", count)) {
        if (count > valueCount) {
            // More files than the section holds values: a damaged or hostile section.
            error = ERROR_INVALID_DATA;
        } else {
            for (DWORD index = 0; index < count; ++index) {
                std::wstring path;
                if (key.QueryString(FileValueName(index).c_str(), path)) {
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
                    error = ::GetLastError();
                    if (error == ERROR_SUCCESS)
                        error = ERROR_FILE_NOT_FOUND;
                }
                Checkpoint();
            }
        }
    }

    std::vector<std::wstring> events;
    if (key.QueryStatistics(events))
        usageEvents_.insert(usageEvents_.end(), events.begin(), events.end());

    std::vector<wchar_t> name(kMaxValueName + 1);
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = kMaxValueName + 1;
        const LSTATUS status =
            ::RegEnumValueW(key.Handle(), index, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS)
            break;
        const std::wstring valueName(name.data(), nameLength);
        std::wstring text;
        if (key.QueryString(valueName.c_str(), text))
            options_.insert_or_assign(valueName, std::move(text));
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
    if (!key.CreateKey(SectionKeyPath(section)))
        return FALSE;
    for (const RequestSectionValue& value : BuildRequestSectionValues(options, files)) {
        BOOL written = FALSE;
        if (value.type == REG_DWORD) {
            DWORD number = 0;
            std::memcpy(&number, value.bytes.data(), sizeof number);
            written = key.SetDword(value.name.c_str(), number);
        } else {
            written = key.SetString(value.name.c_str(), value.text);
        }
        if (!written)
            return FALSE;  // the thread's last error is the write's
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
