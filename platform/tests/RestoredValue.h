#pragma once
// A value of HKEY_CURRENT_USER (or of another root) that a test or benchmark
// changes for the programs it starts (they read the prefix's own registry),
// put back as it was, or deleted again, when the object goes. A null name is
// the key's default value.

#include <windows.h>

#include <string>
#include <vector>

namespace MektoTest {

class RestoredValue {
public:
    RestoredValue(const wchar_t* key, const wchar_t* name) : RestoredValue(HKEY_CURRENT_USER, key, name) {}
    RestoredValue(HKEY root, const wchar_t* key, const wchar_t* name)
        : root_(root), key_(key), name_(name ? name : L"")
    {
        DWORD size = 0;
        if (::RegGetValueW(root_, key, Name(), RRF_RT_ANY, &type_, nullptr, &size) == ERROR_SUCCESS) {
            data_.resize(size);
            had_ = ::RegGetValueW(root_, key, Name(), RRF_RT_ANY, &type_, data_.data(), &size) == ERROR_SUCCESS;
            data_.resize(size);
        }
    }
    ~RestoredValue()
    {
        if (had_)
            ::RegSetKeyValueW(root_, key_.c_str(), Name(), type_, data_.data(), static_cast<DWORD>(data_.size()));
        else
            ::RegDeleteKeyValueW(root_, key_.c_str(), Name());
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
    DWORD type_ = 0;
    std::vector<BYTE> data_;
    bool had_ = false;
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
