#pragma once
// A value of HKEY_CURRENT_USER that a test or benchmark changes for the
// programs it starts (they read the prefix's own registry), put back as it
// was, or deleted again, when the object goes.

#include <windows.h>

#include <string>
#include <vector>

namespace MektoTest {

class RestoredValue {
public:
    RestoredValue(const wchar_t* key, const wchar_t* name) : key_(key), name_(name)
    {
        DWORD size = 0;
        if (::RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY, &type_, nullptr, &size) == ERROR_SUCCESS) {
            data_.resize(size);
            had_ = ::RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY, &type_, data_.data(), &size) ==
                   ERROR_SUCCESS;
            data_.resize(size);
        }
    }
    ~RestoredValue()
    {
        if (had_)
            ::RegSetKeyValueW(HKEY_CURRENT_USER, key_.c_str(), name_.c_str(), type_, data_.data(),
                              static_cast<DWORD>(data_.size()));
        else
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, key_.c_str(), name_.c_str());
    }
    void SetDword(DWORD value) const
    {
        ::RegSetKeyValueW(HKEY_CURRENT_USER, key_.c_str(), name_.c_str(), REG_DWORD, &value, sizeof(value));
    }
    RestoredValue(const RestoredValue&) = delete;
    RestoredValue& operator=(const RestoredValue&) = delete;

private:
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
