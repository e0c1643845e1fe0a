#pragma once
// A value of HKEY_CURRENT_USER (or of another root) that a test or benchmark
// changes for the programs it starts (they read the prefix's own registry),
// put back as it was, or deleted again, when the object goes. A null name is
// the key's default value.
//
// A run that is killed half-way never reaches the destructor, and the changed
// value would then meet every later run of the prefix. So the value as it was
// is also written to a journal of the prefix, under the holding process's id
// and start time; the next program that finds an entry whose holder has ended
// (every test program as it starts, and any RestoredValue of the same value)
// puts the value back from it.

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/UniqueHandle.h"

namespace MektoTest {

namespace RestoredValueJournal {

constexpr const wchar_t* kKey = L"Software\\MektoTests\\ValuesToPutBack";

// Who holds an entry: a process id alone is not enough, Wine gives ids out
// again.
struct Holder {
    DWORD processId = 0;
    FILETIME started {};
};

inline Holder HolderOf(HANDLE process)
{
    Holder holder;
    holder.processId = ::GetProcessId(process);
    FILETIME exited {}, kernel {}, user {};
    ::GetProcessTimes(process, &holder.started, &exited, &kernel, &user);
    return holder;
}

inline Holder ThisProcess() { return HolderOf(::GetCurrentProcess()); }

inline bool IsRunning(const Holder& holder)
{
    Base::UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, holder.processId));
    if (!process)
        return false;
    DWORD exitCode = 0;
    if (!::GetExitCodeProcess(process.get(), &exitCode) || exitCode != STILL_ACTIVE)
        return false;
    const Holder running = HolderOf(process.get());
    return std::memcmp(&running.started, &holder.started, sizeof(FILETIME)) == 0;
}

inline std::wstring EntryName(HKEY root, const std::wstring& key, const std::wstring& name)
{
    std::wstring rootName = root == HKEY_LOCAL_MACHINE ? L"HKLM" : L"HKCU";
    return rootName + L"|" + key + L"|" + name;
}

// An entry: the holder, whether the value existed, its type and its data.
struct Entry {
    Holder holder;
    bool had = false;
    DWORD type = 0;
    std::vector<BYTE> data;
};

inline std::vector<BYTE> Encode(const Entry& entry)
{
    const DWORD had = entry.had ? 1 : 0;
    std::vector<BYTE> bytes(sizeof(Holder) + 2 * sizeof(DWORD));
    std::memcpy(bytes.data(), &entry.holder, sizeof(Holder));
    std::memcpy(bytes.data() + sizeof(Holder), &had, sizeof(DWORD));
    std::memcpy(bytes.data() + sizeof(Holder) + sizeof(DWORD), &entry.type, sizeof(DWORD));
    bytes.insert(bytes.end(), entry.data.begin(), entry.data.end());
    return bytes;
}

inline bool Decode(const std::vector<BYTE>& bytes, Entry* entry)
{
    const std::size_t head = sizeof(Holder) + 2 * sizeof(DWORD);
    if (bytes.size() < head)
        return false;
    DWORD had = 0;
    std::memcpy(&entry->holder, bytes.data(), sizeof(Holder));
    std::memcpy(&had, bytes.data() + sizeof(Holder), sizeof(DWORD));
    std::memcpy(&entry->type, bytes.data() + sizeof(Holder) + sizeof(DWORD), sizeof(DWORD));
    entry->had = had != 0;
    entry->data.assign(bytes.begin() + head, bytes.end());
    return true;
}

inline bool Read(const std::wstring& entryName, Entry* entry)
{
    DWORD size = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, kKey, entryName.c_str(), RRF_RT_REG_BINARY, nullptr, nullptr, &size) !=
        ERROR_SUCCESS)
        return false;
    std::vector<BYTE> bytes(size);
    if (::RegGetValueW(HKEY_CURRENT_USER, kKey, entryName.c_str(), RRF_RT_REG_BINARY, nullptr, bytes.data(),
                       &size) != ERROR_SUCCESS)
        return false;
    bytes.resize(size);
    return Decode(bytes, entry);
}

inline void Write(const std::wstring& entryName, const Entry& entry)
{
    const std::vector<BYTE> bytes = Encode(entry);
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kKey, entryName.c_str(), REG_BINARY, bytes.data(),
                      static_cast<DWORD>(bytes.size()));
}

inline void Forget(const std::wstring& entryName)
{
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, entryName.c_str());
}

// Splits an entry's name back into its root, key and value name.
inline bool ParseName(const std::wstring& entryName, HKEY* root, std::wstring* key, std::wstring* name)
{
    const std::size_t first = entryName.find(L'|');
    const std::size_t last = entryName.rfind(L'|');
    if (first == std::wstring::npos || first == last)
        return false;
    const std::wstring rootName = entryName.substr(0, first);
    *root = rootName == L"HKLM" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    *key = entryName.substr(first + 1, last - first - 1);
    *name = entryName.substr(last + 1);
    return true;
}

inline void PutBack(HKEY root, const std::wstring& key, const std::wstring& name, const Entry& entry)
{
    const wchar_t* valueName = name.empty() ? nullptr : name.c_str();
    if (entry.had)
        ::RegSetKeyValueW(root, key.c_str(), valueName, entry.type, entry.data.data(),
                          static_cast<DWORD>(entry.data.size()));
    else
        ::RegDeleteKeyValueW(root, key.c_str(), valueName);
}

// Puts back the value of an entry whose holder has ended; true when the entry
// is (now) free to take.
inline bool PutBackIfHolderEnded(const std::wstring& entryName)
{
    Entry entry;
    if (!Read(entryName, &entry))
        return true;
    if (IsRunning(entry.holder))
        return false;
    HKEY root = nullptr;
    std::wstring key, name;
    if (ParseName(entryName, &root, &key, &name))
        PutBack(root, key, name, entry);
    Forget(entryName);
    return true;
}

} // namespace RestoredValueJournal

// Puts back every value that a run which ended without doing so (killed,
// crashed) left changed. Every test program calls it as it starts.
inline void PutBackValuesOfEndedRuns()
{
    Base::UniqueRegKey journal;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, RestoredValueJournal::kKey, 0, KEY_READ, journal.put()) != ERROR_SUCCESS)
        return;
    std::vector<std::wstring> names;
    wchar_t name[16384]; // the longest value name the registry takes
    for (DWORD index = 0;; ++index) {
        DWORD length = ARRAYSIZE(name);
        if (::RegEnumValueW(journal.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    for (const std::wstring& entryName : names)
        RestoredValueJournal::PutBackIfHolderEnded(entryName);
}

class RestoredValue {
public:
    RestoredValue(const wchar_t* key, const wchar_t* name) : RestoredValue(HKEY_CURRENT_USER, key, name) {}
    RestoredValue(HKEY root, const wchar_t* key, const wchar_t* name)
        : root_(root), key_(key), name_(name ? name : L""),
          entryName_(RestoredValueJournal::EntryName(root, key_, name_))
    {
        // An entry a live holder keeps (an outer object of this process, for
        // one) stays its own: this object then only puts back what it found.
        const bool free = RestoredValueJournal::PutBackIfHolderEnded(entryName_);
        DWORD size = 0;
        if (::RegGetValueW(root_, key, Name(), RRF_RT_ANY, &type_, nullptr, &size) == ERROR_SUCCESS) {
            data_.resize(size);
            had_ = ::RegGetValueW(root_, key, Name(), RRF_RT_ANY, &type_, data_.data(), &size) == ERROR_SUCCESS;
            data_.resize(size);
        }
        if (free) {
            RestoredValueJournal::Write(entryName_, {RestoredValueJournal::ThisProcess(), had_, type_, data_});
            journaled_ = true;
        }
    }
    ~RestoredValue()
    {
        if (had_)
            ::RegSetKeyValueW(root_, key_.c_str(), Name(), type_, data_.data(), static_cast<DWORD>(data_.size()));
        else
            ::RegDeleteKeyValueW(root_, key_.c_str(), Name());
        if (journaled_)
            RestoredValueJournal::Forget(entryName_);
    }
    void SetDword(DWORD value) const
    {
        ::RegSetKeyValueW(root_, key_.c_str(), Name(), REG_DWORD, &value, sizeof(value));
    }
    void SetString(const std::wstring& value) const
    {
        ::RegSetKeyValueW(root_, key_.c_str(), Name(), REG_SZ, value.c_str(),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    RestoredValue(const RestoredValue&) = delete;
    RestoredValue& operator=(const RestoredValue&) = delete;

private:
    const wchar_t* Name() const { return name_.empty() ? nullptr : name_.c_str(); }

    HKEY root_;
    std::wstring key_;
    std::wstring name_;
    std::wstring entryName_;
    DWORD type_ = 0;
    std::vector<BYTE> data_;
    bool had_ = false;
    bool journaled_ = false;
};

// A DWORD set for as long as the object lives.
class TemporaryDword : public RestoredValue {
public:
    TemporaryDword(const wchar_t* key, const wchar_t* name, DWORD value) : RestoredValue(key, name)
    {
        SetDword(value);
    }
};

} // namespace MektoTest
