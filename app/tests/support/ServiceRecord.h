#pragma once
// The recording copies of the service stand-ins write each call as a line to
// the file named by MEKTO_SERVICE_RECORD. A record names a file of its own in
// this process's temporary folder for as long as it lives. (A record of
// another variable, such as MEKTO_MOUNT_RECORD of the shipped mount connector,
// is read the same way; the programs this process starts inherit the name.)

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

namespace MektoTest {

// test-data\recording-services\ of the build, with a trailing backslash.
inline std::wstring RecordingServicesFolder()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\recording-services\\";
}

class ServiceRecord {
public:
    explicit ServiceRecord(const wchar_t* name, const wchar_t* variable = L"MEKTO_SERVICE_RECORD")
        : variable_(variable)
    {
        wchar_t folder[MAX_PATH + 1] = {};
        ::GetTempPathW(MAX_PATH + 1, folder);
        path_ = std::wstring(folder) + L"mekto-record-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + name +
            L".txt";
        ::DeleteFileW(path_.c_str());
        ::SetEnvironmentVariableW(variable_.c_str(), path_.c_str());
    }
    ~ServiceRecord()
    {
        ::SetEnvironmentVariableW(variable_.c_str(), nullptr);
        ::SetEnvironmentVariableW(L"MEKTO_SERVICE_REJECT", nullptr);
        ::DeleteFileW(path_.c_str());
    }
    ServiceRecord(const ServiceRecord&) = delete;
    ServiceRecord& operator=(const ServiceRecord&) = delete;

    // Calls listed here ("name" or "name|first argument", ';' between) answer 0.
    void Reject(const wchar_t* calls) { ::SetEnvironmentVariableW(L"MEKTO_SERVICE_REJECT", calls); }

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(path_.c_str());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    void Clear() const { ::DeleteFileW(path_.c_str()); }
    const std::wstring& Path() const { return path_; }

private:
    std::wstring variable_;
    std::wstring path_;
};

} // namespace MektoTest
