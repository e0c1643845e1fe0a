#pragma once

// The recording copies of the service stand-ins (built with
// MEKTO_SERVICE_RECORDING) append one line per call to the file named by the
// environment variable MEKTO_SERVICE_RECORD: the export's name and its
// arguments separated by '|', as UTF-8. MEKTO_SERVICE_REJECT lists, separated
// by ';', calls that answer 0: an export's name, or "name|argument" for a call
// with that first argument. The shipped stand-ins read no environment and
// write nothing. The program-test copies (built with
// MEKTO_SERVICE_PROGRAM_RECORD, placed in the test program folder of the
// tests that start Mekto.exe) write in the same form: the statistics library
// its events to the file named by MEKTO_STATISTICS_RECORD, and the mount
// stack's connector its connects to the file named by MEKTO_MOUNT_RECORD.

#include <windows.h>

#include <string>

namespace ServiceStandIn {

inline std::string Environment(const char* name)
{
    char buffer[4096] = {};
    const DWORD length = ::GetEnvironmentVariableA(name, buffer, sizeof buffer);
    return length && length < sizeof buffer ? std::string(buffer, length) : std::string();
}

// The text as UTF-8; "(null)" for none.
inline std::string ToUtf8(const wchar_t* text)
{
    if (!text)
        return "(null)";
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

#if defined(MEKTO_SERVICE_RECORDING) || defined(MEKTO_SERVICE_PROGRAM_RECORD)

// Appends the line to the file the environment variable names, if it names one.
inline void AppendLine(const char* variable, const std::string& line)
{
    const std::string path = Environment(variable);
    if (path.empty())
        return;
    const HANDLE file = ::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const std::string text = line + "\n";
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
}

#endif

#if defined(MEKTO_SERVICE_RECORDING)

inline std::string Utf8(const wchar_t* text)
{
    return ToUtf8(text);
}
inline std::string Utf8(const char* text)
{
    return text ? std::string(text) : std::string("(null)");
}
inline std::string Utf8(const std::string& text)
{
    return text;
}

inline void Record(const std::string& line)
{
    AppendLine("MEKTO_SERVICE_RECORD", line);
}

// Records the call and tells whether it is to be rejected.
inline bool Call(const std::string& name, const std::string& arguments = std::string(),
                 const std::string& firstArgument = std::string())
{
    Record(arguments.empty() ? name : name + "|" + arguments);
    const std::string reject = ";" + Environment("MEKTO_SERVICE_REJECT") + ";";
    return reject.find(";" + name + ";") != std::string::npos ||
           (!firstArgument.empty() && reject.find(";" + name + "|" + firstArgument + ";") != std::string::npos);
}

#else

template <typename... T>
inline bool Call(const T&...)
{
    return false;
}
template <typename T>
inline std::string Utf8(const T&)
{
    return {};
}

#endif

} // namespace ServiceStandIn
