#include "RedirectedRegistry.h"


namespace RegistryTest {

namespace {

// Creates the key with any missing parents, or opens it if present, so the setters below work on a
// bare root without a CreateKey first.
bool OpenAll(HKEY root, const std::wstring& subKey, Base::UniqueRegKey& key)
{
    return ::RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr) ==
        ERROR_SUCCESS;
}

void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to)
{
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty, or the loop would not end.
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::wstring RunRegExport(const std::wstring& key, const std::wstring& file)
{
    // With /y reg.exe overwrites a leftover file without asking.
    std::wstring command = L"reg.exe export \"HKEY_CURRENT_USER\\" + key + L"\" \"" + file + L"\" /y";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line, hence the modifiable string.
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &startup, &process))
        return {};
    Base::UniqueHandle processHandle(process.hProcess);
    Base::UniqueHandle threadHandle(process.hThread);
    if (::WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0)
        return {};
    // Preset to a failure, so an exit code that cannot be read counts as one.
    DWORD exitCode = 1;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    if (exitCode != 0)
        return {};

    std::string bytes;
    {
        // The block closes this handle before the file is deleted: it does not share deletion, so
        // the delete would fail while it is open.
        Base::UniqueHandle in(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                            nullptr));
        if (in.get() == INVALID_HANDLE_VALUE)
            return {};
        char buffer[65536];
        DWORD got = 0;
        while (::ReadFile(in.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0)
            bytes.append(buffer, got);
    }
    ::DeleteFileW(file.c_str());
    std::wstring text;
    // The export is UTF-16 little-endian: the bytes 41 00 become 0x0041. The casts to unsigned
    // char keep a byte such as E9 from being sign-extended into the upper half, and an odd last
    // byte is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    // The byte order mark FF FE has become 0xFEFF by now and would otherwise stay as the first
    // character of the text.
    if (!text.empty() && text.front() == 0xFEFF)
        text.erase(0, 1);
    ReplaceAll(text, L"\r\n", L"\n");
    return text;
}

} // namespace

RedirectedRegistry::RedirectedRegistry(const wchar_t* purpose)
{
    // The process id keeps test programs running at the same time apart. Ids are reused, so a tree
    // left under this name is deleted first.
    rootPath_ = L"Software\\MektoTests\\" + std::wstring(purpose) + L"-" + std::to_wstring(::GetCurrentProcessId());
    ::RegDeleteTreeW(HKEY_CURRENT_USER, rootPath_.c_str());
    OpenAll(HKEY_CURRENT_USER, UserPath(), user_);
    OpenAll(HKEY_CURRENT_USER, ClassesPath(), classes_);
    OpenAll(HKEY_CURRENT_USER, MachinePath(), machine_);
    ::RegOverridePredefKey(HKEY_CURRENT_USER, user_.get());
    ::RegOverridePredefKey(HKEY_CLASSES_ROOT, classes_.get());
    ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine_.get());
}

RedirectedRegistry::~RedirectedRegistry()
{
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    ::RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    // HKEY_CURRENT_USER is the real one again, so rootPath_ names the right tree below. The keys
    // are closed first because a deleted key lingers until its last handle closes.
    user_.reset();
    classes_.reset();
    machine_.reset();
    ::RegDeleteTreeW(HKEY_CURRENT_USER, rootPath_.c_str());
}

bool RedirectToRoot(const std::wstring& rootPath)
{
    // The keys stay open: the process looks through them until it ends.
    HKEY user = nullptr;
    HKEY classes = nullptr;
    HKEY machine = nullptr;
    const REGSAM access = KEY_ALL_ACCESS;
    // Opens without creating, so a root that does not exist gives false with nothing redirected.
    // The paths need the real HKEY_CURRENT_USER, so all opens come before the first override.
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, (rootPath + L"\\User").c_str(), 0, access, &user) != ERROR_SUCCESS ||
        ::RegOpenKeyExW(HKEY_CURRENT_USER, (rootPath + L"\\Classes").c_str(), 0, access, &classes) != ERROR_SUCCESS ||
        ::RegOpenKeyExW(HKEY_CURRENT_USER, (rootPath + L"\\Machine").c_str(), 0, access, &machine) != ERROR_SUCCESS)
        return false;
    return ::RegOverridePredefKey(HKEY_CURRENT_USER, user) == ERROR_SUCCESS &&
        ::RegOverridePredefKey(HKEY_CLASSES_ROOT, classes) == ERROR_SUCCESS &&
        ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine) == ERROR_SUCCESS;
}

void RedirectedRegistry::SetWindowsBuild(const wchar_t* build, DWORD revision)
{
    const std::wstring key = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    SetString(HKEY_LOCAL_MACHINE, key, L"CurrentBuild", build);
    SetDword(HKEY_LOCAL_MACHINE, key, L"UBR", revision);
}

std::wstring RedirectedRegistry::Export() const
{
    wchar_t folder[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, folder);
    const std::wstring file = std::wstring(folder) + L"mekto-export-" + std::to_wstring(::GetCurrentProcessId()) +
        L".reg";
    std::wstring text = RunRegExport(rootPath_, file);
    if (text.empty())
        return {};
    // The throwaway root itself says nothing.
    ReplaceAll(text, L"[HKEY_CURRENT_USER\\" + rootPath_ + L"]\n\n", L"");
    ReplaceAll(text, L"Windows Registry Editor Version 5.00\n\n", L"");
    // The match stops before the closing bracket and so covers subkeys too:
    // [HKEY_CURRENT_USER\...\User\Software\A] becomes [HKCU\Software\A]. The opening bracket
    // leaves a bare path inside a value alone.
    ReplaceAll(text, L"[HKEY_CURRENT_USER\\" + UserPath(), L"[HKCU");
    ReplaceAll(text, L"[HKEY_CURRENT_USER\\" + ClassesPath(), L"[HKCR");
    ReplaceAll(text, L"[HKEY_CURRENT_USER\\" + MachinePath(), L"[HKLM");
    return text;
}

bool SetString(HKEY root, const std::wstring& subKey, const wchar_t* name, const std::wstring& text)
{
    Base::UniqueRegKey key;
    // The size includes the terminating null: a text of 2 characters is stored as 3, which is 6
    // bytes.
    return OpenAll(root, subKey, key) &&
        ::RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool SetDword(HKEY root, const std::wstring& subKey, const wchar_t* name, DWORD value)
{
    Base::UniqueRegKey key;
    return OpenAll(root, subKey, key) &&
        ::RegSetValueExW(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
        ERROR_SUCCESS;
}

bool WriteRawBinary(HKEY root, const std::wstring& subKey, const wchar_t* name, DWORD size)
{
    Base::UniqueRegKey key;
    std::vector<BYTE> zeros(size, 0);
    return OpenAll(root, subKey, key) &&
        ::RegSetValueExW(key.get(), name, 0, REG_BINARY, zeros.data(), size) == ERROR_SUCCESS;
}

bool CreateKey(HKEY root, const std::wstring& subKey)
{
    Base::UniqueRegKey key;
    // Also true when the key was already there.
    return OpenAll(root, subKey, key);
}

bool KeyExists(HKEY root, const std::wstring& subKey)
{
    Base::UniqueRegKey key;
    // Opens rather than creates, so the check itself leaves no key behind.
    return ::RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

bool ValueExists(HKEY root, const std::wstring& subKey, const wchar_t* name)
{
    Base::UniqueRegKey key;
    // Without a buffer the query only tells whether the value is there, whatever its type or size.
    return ::RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS &&
        ::RegQueryValueExW(key.get(), name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::wstring GetText(HKEY root, const std::wstring& subKey, const wchar_t* name)
{
    Base::UniqueRegKey key;
    if (::RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return L"<missing>";
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (::RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return L"<missing>";
    // A registry string need not end in a null, so room for one more zero character is added to
    // the size just asked for.
    std::vector<BYTE> data(size + sizeof(wchar_t), 0);
    ::RegQueryValueExW(key.get(), name, nullptr, &type, data.data(), &size);
    // A DWORD of 10 reads as "10". Other types are taken as text up to the first null, so a
    // REG_MULTI_SZ shows only its first string.
    if (type == REG_DWORD)
        return std::to_wstring(*reinterpret_cast<const DWORD*>(data.data()));
    return std::wstring(reinterpret_cast<const wchar_t*>(data.data()));
}

std::vector<std::wstring> ValueNames(HKEY root, const std::wstring& subKey)
{
    std::vector<std::wstring> names;
    Base::UniqueRegKey key;
    if (::RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        // RegEnumValueW overwrites the length with that of the name found, so it is set anew in
        // each pass. 16384 holds the longest value name, 16383 characters, and its null.
        DWORD length = 16384;
        if (::RegEnumValueW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

ScratchFolder::ScratchFolder(const wchar_t* purpose)
{
    wchar_t folder[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, folder);
    // GetTempPathW ends its result with a backslash, so the name follows directly.
    path_ = std::wstring(folder) + L"mekto-" + purpose + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    ::CreateDirectoryW(path_.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder()
{
    // Deletes only the files directly in the folder, and RemoveDirectoryW takes just an empty one,
    // so tests should make no subfolders here.
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((path_ + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                ::DeleteFileW((path_ + found.cFileName).c_str());
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(path_.c_str());
}

std::wstring ScratchFolder::MakeFile(const wchar_t* name) const
{
    const std::wstring path = path_ + name;
    // CREATE_ALWAYS empties a file of the same name. The handle closes on return, so its share
    // mode of 0 does not block the test.
    Base::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    return path;
}

} // namespace RegistryTest
