/*
 * Loads a library from the program's folder at run time and forwards calls to its two optional
 * entry points. One shared binding serves the process, and loading it does not call Start; the
 * caller does that separately.
 */
#include "platform/TrindleLibrary.h"

TrindleLibrary::~TrindleLibrary()
{
    Unload();
}

bool TrindleLibrary::Load(const wchar_t* path)
{
    if (m_library)
        return true;
    if (!path || !*path)
        return false;
    m_library.reset(::LoadLibraryW(path));
    if (!m_library)
        return false;
    m_start = reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(::GetProcAddress(m_library.get(), "Start")));
    m_stop = reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(::GetProcAddress(m_library.get(), "Stop")));
    return true;
}

void TrindleLibrary::Start() const
{
    if (m_start)
        m_start();
}

void TrindleLibrary::Stop() const
{
    if (m_stop)
        m_stop();
}

void TrindleLibrary::Unload()
{
    if (!m_library)
        return;
    // Stop has to run before the handle is released, because its pointer leads into the library's
    // code.
    Stop();
    m_start = nullptr;
    m_stop = nullptr;
    m_library.reset();
}

std::wstring GetTrindleLibraryPath()
{
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    // A result equal to the buffer size means the path was cut, so it is refused.
    if (length == 0 || length >= MAX_PATH)
        return {};
    std::wstring path(buffer, length);
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return {};
    path.erase(slash);
    return path + L"\\Trindle.dll";
}

TrindleLibrary& Trindle()
{
    static TrindleLibrary binding;
    return binding;
}

bool LoadTrindleLibrary()
{
    TrindleLibrary& binding = Trindle();
    if (binding.IsLoaded())
        return true;
    return binding.Load(GetTrindleLibraryPath().c_str());
}
