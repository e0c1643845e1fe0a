/*
 * Starts and stops the application, stores its settings, and provides the wait cursor, OLE
 * start-up and message boxes. The first CWinApp constructed registers itself in g_app, and the
 * free functions reach it through AfxGetApp. AfxWinMain needs that object to exist already; it
 * then calls InitApplication, InitInstance and Run in turn. Settings go to an .ini file until
 * SetRegistryKey fills m_registryKey, and to HKEY_CURRENT_USER after that. ExitInstance saves the
 * standard settings and balances a successful AfxOleInit.
 */
#include "compat/afx/AfxDocView.h"
#include "compat/afx/AfxOle.h"
#include "compat/afx/AfxState.h"

#include <memory>
#include <vector>

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
    ON_COMMAND(ID_APP_EXIT, &CWinApp::OnAppExit)
    ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, &CWinApp::OnOpenRecentFile)
    ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, &CWinApp::OnUpdateRecentFileMenu)
END_MESSAGE_MAP()

namespace {

// Set by the first CWinApp constructed and cleared only by that same object's destructor, so a
// later instance neither replaces nor clears it.
CWinApp* g_app = nullptr;
// True between a successful OleInitialize and the matching OleUninitialize in ExitInstance. OLE
// counts these calls per thread, so both must run on the same thread.
bool g_oleInitialised = false;

// One open registry key, closed when it goes out of scope.
class RegistryKey {
public:
    RegistryKey() = default;
    explicit RegistryKey(HKEY key) : m_key(key) {}
    ~RegistryKey() { Reset(); }
    // Copying is barred because two owners would close the same handle twice.
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    // Takes ownership of the new key after closing the old one. Passing the key already held would
    // close it and then keep the dead handle.
    void Reset(HKEY key = nullptr)
    {
        if (m_key)
            ::RegCloseKey(m_key);
        m_key = key;
    }
    HKEY Get() const { return m_key; }
    HKEY* Put() { Reset(); return &m_key; }
    HKEY Release() { HKEY key = m_key; m_key = nullptr; return key; }
    explicit operator bool() const { return m_key != nullptr; }

private:
    HKEY m_key = nullptr;
};

// Gives the executable's name without folder or last extension: C:\Tools\My.App.exe becomes
// My.App. Without a backslash ReverseFind yields -1, so Mid(0) keeps the whole text. A dot in
// first place is not taken for an extension, which keeps the name from becoming empty.
CString ModuleBaseName()
{
    wchar_t path[MAX_PATH] {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    CString name(path);
    name = name.Mid(name.ReverseFind(L'\\') + 1);
    if (const int dot = name.ReverseFind(L'.'); dot > 0)
        name = name.Left(dot);
    return name;
}

} // namespace

CWinApp* AfxGetApp()
{
    return g_app;
}

CWinApp::CWinApp(const wchar_t* appName)
{
    if (!g_app)
        g_app = this;
    m_bAutoDelete = FALSE;
    m_nThreadID = ::GetCurrentThreadId();
    // This is a pseudo handle that needs no closing and means "the calling thread" wherever it is
    // used.
    m_hThread = ::GetCurrentThread();
    m_hInstance = ::GetModuleHandleW(nullptr);
    m_exeName = ModuleBaseName();
    m_appName = appName ? CString(appName) : m_exeName;
    m_profileName = m_exeName + L".INI";
    // These pointers refer to the text inside the CString members, so whoever changes one of those
    // strings must set its pointer again, as SetRegistryKey does.
    m_pszExeName = m_exeName;
    m_pszAppName = m_appName;
    m_pszProfileName = m_profileName;
}

CWinApp::~CWinApp()
{
    // The application owns its document templates. They are deleted while g_app is still set, so
    // their destructors can still call AfxGetApp.
    for (CDocTemplate* docTemplate : m_templates)
        delete docTemplate;
    m_templates.clear();
    delete m_pRecentFileList;
    m_pRecentFileList = nullptr;
    if (g_app == this)
        g_app = nullptr;
    // Leaves the base destructor no handle to close.
    m_hThread = nullptr;
}

BOOL CWinApp::InitApplication()
{
    return TRUE;
}

// Programs override this to create their main window. TRUE lets AfxWinMain go on to Run; FALSE
// makes it clean up and exit.
BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::Run()
{
    // Without a main window nothing would ever end the loop.
    if (!m_pMainWnd)
        AfxPostQuitMessage(0);
    return CWinThread::Run();
}

// Reached from CWinThread::Run when the loop ends, or from AfxWinMain when start-up fails. The
// exit code is the wParam of the last message, which after WM_QUIT is the value given to
// PostQuitMessage.
int CWinApp::ExitInstance()
{
    SaveStdProfileSettings();
    if (g_oleInitialised) {
        // Cleared first, so code that runs during OleUninitialize already gets no message filter.
        g_oleInitialised = false;
        ::OleUninitialize();
    }
    return static_cast<int>(m_msgCur.wParam);
}

BOOL CWinApp::OnIdle(LONG count)
{
    return CWinThread::OnIdle(count);
}

// Sends WM_CLOSE instead of destroying the window, so the window's own close handling can still
// ask the user or refuse.
void CWinApp::OnAppExit()
{
    if (m_pMainWnd && m_pMainWnd->m_hWnd)
        m_pMainWnd->SendMessage(WM_CLOSE);
}

int CWinApp::DoMessageBox(const wchar_t* text, UINT type, UINT)
{
    // An icon is chosen only if the caller named none: MB_YESNO alone gains the question mark,
    // MB_OK the exclamation mark, while MB_OK | MB_ICONSTOP stays as it is.
    if ((type & MB_ICONMASK) == 0) {
        switch (type & MB_TYPEMASK) {
        case MB_YESNO:
        case MB_YESNOCANCEL:
            type |= MB_ICONQUESTION;
            break;
        default:
            type |= MB_ICONEXCLAMATION;
            break;
        }
    }
    HWND owner = nullptr;
    CWnd::GetSafeOwner(nullptr, &owner);
    return ::MessageBoxW(owner, text, m_pszAppName, type);
}

// Moves the profile functions from the .ini file to the registry, since they test m_registryKey
// for being empty. Call it before the first profile access: values already in the .ini file are
// not carried over.
void CWinApp::SetRegistryKey(const wchar_t* key)
{
    m_registryKey = key;
    m_pszRegistryKey = m_registryKey;
    // With a registry key the profile is named after the application.
    m_profileName = m_appName;
    m_pszProfileName = m_profileName;
}

void CWinApp::SetRegistryKey(UINT keyStringId)
{
    CString key;
    key.LoadString(keyStringId);
    SetRegistryKey(key);
}

// Opens the application's key, creating it if needed. The caller owns the handle and must close
// it; nullptr means that no registry key is set or that the call failed.
HKEY CWinApp::GetAppRegistryKey()
{
    if (m_registryKey.IsEmpty())
        return nullptr;
    // The profile name a program put in m_pszProfileName counts, as in MFC.
    const CString path = L"Software\\" + m_registryKey + L"\\" + CString(m_pszProfileName ? m_pszProfileName : L"");
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
            nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

HKEY CWinApp::GetSectionKey(const wchar_t* section)
{
    if (!section)
        return nullptr;
    // The parent key is closed on return; the section handle stays valid without it and belongs to
    // the caller.
    RegistryKey app(GetAppRegistryKey());
    if (!app)
        return nullptr;
    HKEY key = nullptr;
    if (::RegCreateKeyExW(app.Get(), section, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
            &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

namespace {

// Opens the section for reading only: a read never creates keys.
HKEY OpenSectionForReading(const CString& registryKey, const CString& profileName, const wchar_t* section)
{
    const CString path = L"Software\\" + registryKey + L"\\" + profileName + L"\\" + section;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// Asks for the size first, then for the bytes. A value that grew between the two calls fails the
// second one and counts as unreadable; one that shrank is cut to its new size. An empty value
// succeeds with no data.
bool ReadValue(HKEY key, const wchar_t* entry, DWORD& type, std::vector<BYTE>& data)
{
    DWORD size = 0;
    if (::RegQueryValueExW(key, entry, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    data.resize(size);
    if (size == 0)
        return true;
    if (::RegQueryValueExW(key, entry, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        return false;
    data.resize(size);
    return true;
}

} // namespace

UINT CWinApp::GetProfileInt(const wchar_t* section, const wchar_t* entry, int defaultValue)
{
    if (!section || !entry)
        return static_cast<UINT>(defaultValue);
    if (m_registryKey.IsEmpty())
        return ::GetPrivateProfileIntW(section, entry, defaultValue, m_profileName);
    RegistryKey key(OpenSectionForReading(m_registryKey, m_profileName, section));
    DWORD type = 0;
    std::vector<BYTE> data;
    // A missing section, a missing entry, another type or a wrong size all give the default, so
    // the copy below always has exactly four bytes.
    if (!key || !ReadValue(key.Get(), entry, type, data) || type != REG_DWORD || data.size() != sizeof(DWORD))
        return static_cast<UINT>(defaultValue);
    DWORD value = 0;
    memcpy(&value, data.data(), sizeof(value));
    return value;
}

CString CWinApp::GetProfileString(const wchar_t* section, const wchar_t* entry, const wchar_t* defaultValue)
{
    const CString fallback(defaultValue);
    if (!section || !entry)
        return fallback;
    if (m_registryKey.IsEmpty()) {
        std::vector<wchar_t> buffer(4096);
        for (;;) {
            const DWORD length = ::GetPrivateProfileStringW(section, entry, fallback, buffer.data(),
                static_cast<DWORD>(buffer.size()), m_profileName);
            // GetPrivateProfileStringW reports a cut-off text by returning the buffer size less
            // one, so 4095 of 4096 means "try again" and anything less is complete. The buffer
            // grows from 4096 to 16384, 65536, 262144 and 1048576 characters; at that last size
            // the text is returned even if cut.
            if (length + 1 < buffer.size())
                return CString(buffer.data(), static_cast<int>(length));
            if (buffer.size() >= (1u << 20))
                return CString(buffer.data(), static_cast<int>(length));
            buffer.resize(buffer.size() * 4);
        }
    }
    RegistryKey key(OpenSectionForReading(m_registryKey, m_profileName, section));
    DWORD type = 0;
    std::vector<BYTE> data;
    // REG_EXPAND_SZ text is returned as stored, with its environment variables not expanded.
    if (!key || !ReadValue(key.Get(), entry, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ))
        return fallback;
    // The stored text need not end with a null.
    CString value(reinterpret_cast<const wchar_t*>(data.data()), static_cast<int>(data.size() / sizeof(wchar_t)));
    // The stored size usually counts the closing null: "abc" takes 8 bytes, makes 4 characters
    // here, and is cut at index 3.
    const int end = value.Find(L'\0');
    if (end >= 0)
        value.Truncate(end);
    return value;
}

// On success the caller owns the array in *data and must free it with delete[]. Both outputs are
// cleared before any lookup, so a later failure leaves nullptr and 0. An empty registry value
// succeeds with a one-byte array and *bytes 0, whereas empty .ini text counts as absent.
BOOL CWinApp::GetProfileBinary(const wchar_t* section, const wchar_t* entry, LPBYTE* data, UINT* bytes)
{
    if (!data || !bytes)
        return FALSE;
    *data = nullptr;
    *bytes = 0;
    if (!section || !entry)
        return FALSE;
    std::vector<BYTE> value;
    if (m_registryKey.IsEmpty()) {
        // An .ini file holds the bytes as pairs of letters 'A' to 'P'.
        const CString text = GetProfileString(section, entry, nullptr);
        if (text.IsEmpty() || text.GetLength() % 2 != 0)
            return FALSE;
        for (int i = 0; i < text.GetLength(); i += 2) {
            // Undoes the coding of WriteProfileBinary: "EL" gives 4 and 11, and 4 << 4 | 11 is
            // 0x4B. A letter outside the range rejects the whole value.
            const int high = text[i] - L'A';
            const int low = text[i + 1] - L'A';
            if (high < 0 || high > 15 || low < 0 || low > 15)
                return FALSE;
            value.push_back(static_cast<BYTE>(high << 4 | low));
        }
    } else {
        RegistryKey key(OpenSectionForReading(m_registryKey, m_profileName, section));
        DWORD type = 0;
        if (!key || !ReadValue(key.Get(), entry, type, value) || type != REG_BINARY)
            return FALSE;
    }
    *data = new (std::nothrow) BYTE[value.empty() ? 1 : value.size()];
    if (!*data)
        return FALSE;
    if (!value.empty())
        memcpy(*data, value.data(), value.size());
    *bytes = static_cast<UINT>(value.size());
    return TRUE;
}

BOOL CWinApp::WriteProfileInt(const wchar_t* section, const wchar_t* entry, int value)
{
    if (!section || !entry)
        return FALSE;
    if (m_registryKey.IsEmpty()) {
        CString text;
        text.Format(L"%d", value);
        return ::WritePrivateProfileStringW(section, entry, text, m_profileName);
    }
    RegistryKey key(GetSectionKey(section));
    const DWORD stored = static_cast<DWORD>(value);
    return key && ::RegSetValueExW(key.Get(), entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stored),
                      sizeof(stored)) == ERROR_SUCCESS;
}

// A null entry deletes the whole section and a null value deletes the entry, in the .ini file as
// in the registry. Deleting something that does not exist counts as success in the registry.
BOOL CWinApp::WriteProfileString(const wchar_t* section, const wchar_t* entry, const wchar_t* value)
{
    if (!section)
        return FALSE;
    if (m_registryKey.IsEmpty())
        return ::WritePrivateProfileStringW(section, entry, value, m_profileName);
    if (!entry) {
        RegistryKey app(GetAppRegistryKey());
        if (!app || !*section)
            return FALSE;  // an empty name would name the application's own key
        const LSTATUS status = ::RegDeleteTreeW(app.Get(), section);
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
            return FALSE;
        return ::RegDeleteKeyW(app.Get(), section) == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND
            || status == ERROR_SUCCESS;
    }
    RegistryKey key(GetSectionKey(section));
    if (!key)
        return FALSE;
    if (!value) {
        const LSTATUS status = ::RegDeleteValueW(key.Get(), entry);
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }
    // The size is in bytes and includes the closing null: "abc" gives (3 + 1) * 2 = 8.
    const DWORD size = static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t));
    return ::RegSetValueExW(key.Get(), entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), size)
        == ERROR_SUCCESS;
}

BOOL CWinApp::WriteProfileBinary(const wchar_t* section, const wchar_t* entry, LPBYTE data, UINT bytes)
{
    if (!section || !entry || (!data && bytes))
        return FALSE;
    if (m_registryKey.IsEmpty()) {
        CString text;
        for (UINT i = 0; i < bytes; ++i) {
            // The high half comes first: 0x4B is written as 'E' (4) and 'L' (11).
            text += static_cast<wchar_t>(L'A' + (data[i] >> 4));
            text += static_cast<wchar_t>(L'A' + (data[i] & 15));
        }
        return WriteProfileString(section, entry, text);
    }
    RegistryKey key(GetSectionKey(section));
    return key && ::RegSetValueExW(key.Get(), entry, 0, REG_BINARY, data, bytes) == ERROR_SUCCESS;
}

// Looks in the current resource module first and falls back to the program's own module, so a
// resource module needs to hold only what it replaces.
HCURSOR CWinApp::LoadCursor(UINT id) const
{
    HCURSOR cursor = ::LoadCursorW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id));
    return cursor ? cursor : ::LoadCursorW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(id));
}

HICON CWinApp::LoadIcon(UINT id) const
{
    HICON icon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id));
    return icon ? icon : ::LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(id));
}

// Calls nest: each FALSE needs its own TRUE. The count stops at zero, so a surplus TRUE does not
// offset a later FALSE.
void CWinApp::EnableModeless(BOOL enable)
{
    if (!enable)
        ++m_nModelessDisableCount;
    else if (m_nModelessDisableCount > 0)
        --m_nModelessDisableCount;
}

// Only the sign of delta counts. A positive value adds one level, a negative one removes one, and
// zero just shows the hourglass again if a level is still open. The normal cursor returns when the
// last level closes.
void CWinApp::DoWaitCursor(int delta)
{
    if (delta > 0) {
        ++m_nWaitCursorCount;
    } else if (delta < 0 && m_nWaitCursorCount > 0) {
        --m_nWaitCursorCount;
    }
    if (m_nWaitCursorCount > 0) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
        return;
    }
    if (delta < 0) {
        // Let the window under the pointer choose its cursor again.
        POINT point {};
        ::GetCursorPos(&point);
        ::SetCursorPos(point.x, point.y);
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    }
}

CWaitCursor::CWaitCursor()
{
    if (CWinApp* app = AfxGetApp())
        app->DoWaitCursor(1);
}

CWaitCursor::~CWaitCursor()
{
    if (CWinApp* app = AfxGetApp())
        app->DoWaitCursor(-1);
}

// For use after something else, such as a message box, has changed the cursor during the wait.
void CWaitCursor::Restore()
{
    if (CWinApp* app = AfxGetApp())
        app->DoWaitCursor(0);
}

BOOL AfxOleInit()
{
    if (g_oleInitialised)
        return TRUE;
    // S_FALSE, meaning OLE was already initialised on this thread, passes as success and also
    // needs its own OleUninitialize.
    const HRESULT result = ::OleInitialize(nullptr);
    if (FAILED(result))
        return FALSE;
    g_oleInitialised = true;
    return TRUE;
}

COleMessageFilter* AfxOleGetMessageFilter()
{
    static COleMessageFilter filter;
    return g_oleInitialised ? &filter : nullptr;
}

void AfxEnableControlContainer() {}

int AfxMessageBox(const wchar_t* text, UINT type, UINT helpId)
{
    if (CWinApp* app = AfxGetApp())
        return app->DoMessageBox(text, type, helpId);
    HWND owner = nullptr;
    CWnd::GetSafeOwner(nullptr, &owner);
    return ::MessageBoxW(owner, text, L"", type);
}

int AfxMessageBox(UINT textId, UINT type, UINT helpId)
{
    CString text;
    text.LoadString(textId);
    // A help id of -1 stands for "none given", and the text's id takes its place.
    return AfxMessageBox(text, type, helpId == static_cast<UINT>(-1) ? textId : helpId);
}

int AfxWinMain(HINSTANCE instance, HINSTANCE, wchar_t* commandLine, int show)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return -1;
    app->m_hInstance = instance;
    app->m_lpCmdLine = commandLine;
    app->m_nCmdShow = show;
    int exitCode = -1;
    try {
        if (app->InitApplication() && app->InitInstance()) {
            // Run calls ExitInstance itself when its loop ends; the failure branch never enters
            // the loop and so has to call it directly.
            exitCode = app->Run();
        } else {
            if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd)
                app->m_pMainWnd->DestroyWindow();
            exitCode = app->ExitInstance();
        }
    } catch (...) {
        exitCode = -1;
    }
    return exitCode;
}
