// The program the background-job tests start. With "/notify" it signals the
// settings event as another Mekto process would. Otherwise it is the
// program of an extract-and-run job: it writes the argument it was given,
// and a playlist's text when that is one, to the file MEKTO_PROBE_LOG
// names; changes the first byte of any other file it is given; and, when
// MEKTO_PROBE_HOLD names an event, waits until that event is set.

#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

std::wstring Variable(const wchar_t* name)
{
    wchar_t value[1024] {};
    return ::GetEnvironmentVariableW(name, value, 1024) ? value : L"";
}

void AppendBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

std::string Utf8(const std::wstring& text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(length > 1 ? length - 1 : 0), '\0');
    if (length > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), length, nullptr, nullptr);
    return out;
}

std::string ReadAll(const std::wstring& path)
{
    std::string bytes;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[4096];
    DWORD done = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &done, nullptr) && done > 0)
        bytes.append(buffer, done);
    ::CloseHandle(file);
    return bytes;
}

// The text after the program's own name, as the command line carries it.
std::wstring ArgumentText()
{
    const wchar_t* line = ::GetCommandLineW();
    bool quoted = false;
    for (; *line; ++line) {
        if (*line == L'"')
            quoted = !quoted;
        else if (*line == L' ' && !quoted)
            break;
    }
    while (*line == L' ')
        ++line;
    return line;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc > 1 && std::wstring(argv[1]) == L"/notify") {
        HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, L"Mekto_Notifier");
        ::SetEvent(event);
        ::CloseHandle(event);
        return 0;
    }
    const std::wstring log = Variable(L"MEKTO_PROBE_LOG");
    const std::wstring target = argc > 1 ? argv[1] : L"";
    if (!log.empty()) {
        std::string record = Utf8(ArgumentText()) + "\n";
        if (target.size() > 4 && _wcsicmp(target.c_str() + target.size() - 4, L".m3u") == 0)
            record += ReadAll(target);
        AppendBytes(log, record);
    }
    if (!target.empty() && (target.size() <= 4 || _wcsicmp(target.c_str() + target.size() - 4, L".m3u") != 0)) {
        HANDLE file = ::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            ::WriteFile(file, "X", 1, &written, nullptr);
            ::CloseHandle(file);
        }
    }
    const std::wstring hold = Variable(L"MEKTO_PROBE_HOLD");
    if (!hold.empty()) {
        HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, hold.c_str());
        ::WaitForSingleObject(event, 60000);
        ::CloseHandle(event);
    }
    return 0;
}
