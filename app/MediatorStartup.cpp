// The mediator's start-up: the windows it asks through, the managers, the
// start mode from the command line, the maintenance, the mode's work, and
// the shut-down in its order. This is where the services of app/ meet the
// windows of ui/ that they reach only through their own interfaces.

#include "app/Mediator.h"

#include "app/Druss.h"
#include "app/EnvironmentManager.h"
#include "app/HandOvers.h"
#include "app/MediatorUtilities.h"
#include "app/MektoFileAssociation.h"
#include "app/ObCheckListManager.h"
#include "app/OptionTable.h"
#include "app/Preprocessor.h"
#include "app/ProductKeys.h"
#include "commands/ArchiveManager.h"
#include "commands/LogManager.h"
#include "compat/afx/AfxString.h"
#include "platform/ArchiveDetection.h"
#include "platform/DebugTrace.h"
#include "platform/FolderBitmap.h"
#include "platform/FolderHelpers.h"
#include "platform/MessageFormatter.h"
#include "platform/PathParts.h"
#include "platform/ResourceText.h"
#include "platform/TextFunctions.h"
#include "resources/MenuIds.h"
#include "ui/controllers/ContextManager.h"
#include "ui/controllers/GuiManager.h"
#include "ui/controllers/ModeManager.h"
#include "ui/dialogs/AssociationDialogs.h"
#include "ui/dialogs/WaitDialogJobs.h"
#include "ui/mainwindow/ConfigDlg.h"

#include <shellapi.h>

#include <algorithm>
#include <cwchar>

namespace {

// Null makes MakeModeManager build the real controllers. The factory belongs to the process, not
// to a mediator, so it stays in force for later mediators until null is set again.
Mediator::ModeManagerFactory g_modeManagerFactory = nullptr;
std::wstring g_commandLine;
// Kept apart from the text so that an empty test command line differs from none: set with empty
// text, start-up sees no arguments and opens a plain window.
bool g_commandLineSet = false;

// In characters, with the terminator: a long path of up to 259 characters fits.
constexpr int kLongPathBuffer = 260;

// Ordinal and blind to letter case, so "/INSTALL" equals "/install" whatever the user's locale.
bool SameText(const std::wstring& text, const wchar_t* word)
{
    return ::CompareStringOrdinal(text.c_str(), -1, word, -1, TRUE) == CSTR_EQUAL;
}

// Modes for which Initialize returns 0 even after success, because their work is finished by the
// time RunMode returns.
bool IsOneShotMode(int mode)
{
    switch (mode) {
    case StartMode::ApplyOptions:
    case StartMode::Install:
    case StartMode::Uninstall:
    case StartMode::ExtensionCheck:
    case StartMode::DoubleClickMenu:
    case StartMode::DoubleClickExtract:
    case StartMode::SendMail:
        return true;
    default:
        return false;
    }
}

// The caller owns the result. A factory may return null, which the Start...Mode methods turn into
// NotInitialised. Without one, only ContextJob gets the context controller; each other mode gets
// the main-window one.
ModeManager* MakeModeManager(int mode)
{
    if (g_modeManagerFactory)
        return g_modeManagerFactory(mode);
    if (mode == StartMode::ContextJob)
        return new Context::Manager();
    return new GUI::Manager();
}

std::vector<std::wstring> CommandLineArguments()
{
    // CommandLineToArgvW takes the first word as the program name, so the test text needs one in
    // front: "/open a.zip" then yields the arguments "/open" and "a.zip", just as a real command
    // line would.
    const std::wstring line = g_commandLineSet ? L"Mekto.exe " + g_commandLine : std::wstring(::GetCommandLineW());
    int count = 0;
    LPWSTR* words = ::CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> arguments;
    // A line that cannot be split counts as one without arguments, so the program opens its
    // window.
    if (!words)
        return arguments;
    for (int index = 1; index < count; ++index)
        arguments.emplace_back(words[index]);
    ::LocalFree(words);
    return arguments;
}

// The folder of a path with its trailing backslash.
std::wstring FolderOf(const std::wstring& path)
{
    // Only backslashes separate: "C:\data\a.zip" gives "C:\data\", and a bare "a.zip" gives an
    // empty text.
    const size_t separator = path.find_last_of(L'\\');
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

// The extension keeps its dot: "a.zip" gives ".zip", and "a." gives "." alone, which callers have
// to allow for.
std::wstring ExtensionOf(const std::wstring& path)
{
    const size_t dot = path.find_last_of(L'.');
    // A dot before the last backslash belongs to a folder name. In "C:\v1.2\readme" the dot is at
    // index 5 and the backslash at 7, so there is no extension.
    const size_t separator = path.find_last_of(L'\\');
    if (dot == std::wstring::npos || (separator != std::wstring::npos && dot < separator))
        return {};
    return path.substr(dot);
}

// Asks for the size first and then for the data. A missing key or value, another type or a failed
// read all give an empty text, which LoadLanguageLibrary takes as "not set here".
std::wstring ReadLanguageResource(HKEY root)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, kProductKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return {};
    DWORD type = 0;
    DWORD size = 0;
    std::wstring text;
    if (::RegQueryValueExW(key, L"LanguageResource", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
        // A registry string may be stored without its terminator, so one zero element more than
        // the data needs is kept: 10 bytes give 6 elements, the last of them still zero after the
        // read.
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        if (::RegQueryValueExW(key, L"LanguageResource", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                               &size) == ERROR_SUCCESS)
            text = buffer.data();
    }
    ::RegCloseKey(key);
    return text;
}

} // namespace

// Start-up and the services may ask the user something before any mode
// runs, and workers may report to the hidden window before one does.
Mediator::Mediator()
    : idleWorkerMessages_(std::make_unique<IdleWorkerMessages>()),
      associationPrompts_(std::make_unique<AssociationDialogs>()),
      jobWaitDialogs_(std::make_unique<WaitDialogJobs>())
{
    // The member initialisers have run by now, so whoever reaches the mediator through GetInstance
    // finds the idle message handler and the two dialog services in place.
    BecomeInstance();
}

// Stores one controller as itself and as four of its interfaces. They have to change together, or
// a caller of one interface would keep using a deleted controller. The previous controller is not
// deleted here; callers do that first. Null clears all five.
void Mediator::SetModeManager(ModeManager* manager)
{
    modeManager_ = manager;
    modeWorkerMessages_ = manager;
    extractionTargets_ = manager;
    entryCodePages_ = manager;
    sourceRemovals_ = manager;
}

void Mediator::SetModeManagerFactory(ModeManagerFactory factory)
{
    g_modeManagerFactory = factory;
}

void Mediator::SetCommandLineForTesting(const wchar_t* arguments)
{
    g_commandLineSet = arguments != nullptr;
    // The text is copied, so the caller's buffer may go away before Initialize reads it.
    g_commandLine = arguments ? arguments : L"";
}

// The order matters: the managers supply the setting DecideStartMode reads, the mode decides on
// the install clean-up and on saving, and the language library is in place before the checks and
// the mode's work. On failure nothing is released here; what was made stays in the members for
// Shutdown to delete.
int Mediator::Initialize(Druss* crashReporter)
{
    crashReporter_ = crashReporter;
    if (!Base::IsSuccess(CreateManagers()))
        return 0;
    TraceStartupStep(L"managers");

    osVersion_ = {};
    // GetVersionExW needs the size filled in beforehand, as it tells the call which structure it
    // has been given.
    osVersion_.dwOSVersionInfoSize = sizeof osVersion_;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    ::GetVersionExW(&osVersion_);
#pragma GCC diagnostic pop
    ::GetSystemInfo(&systemInfo_);
    // Only a hint to the scheduler: the calling thread prefers processor 0 but may still run on
    // others.
    if (systemInfo_.dwNumberOfProcessors > 1)
        ::SetThreadIdealProcessor(::GetCurrentThread(), 0);

    arguments_.clear();
    for (const std::wstring& argument : CommandLineArguments()) {
        wchar_t longPath[kLongPathBuffer] = {};
        const DWORD length = ::GetLongPathNameW(argument.c_str(), longPath, kLongPathBuffer);
        // Success returns the length without the terminator, at most 259; a buffer that is too
        // small returns the size needed, 260 or more; failure returns 0. Switches normally name no
        // file, so they fail here and are kept as given, as are paths too long for the buffer.
        arguments_.push_back(length > 0 && length < kLongPathBuffer ? std::wstring(longPath, length) : argument);
    }

    std::wstring firstText;
    // Never yields OpenArchive: StartGuiMode changes the mode to that later, once it has a path
    // that resolves.
    startMode_ = DecideStartMode(firstText);
    Base::DebugTrace(kProductKey, L"Mediator::Initialize [%d]", startMode_);
    TraceStartupStep(L"start mode");

    // Clears the .ace traces of the program's own class and the user's choices for that extension
    // before the installation itself runs. The steps are independent, and a key that is not there
    // is passed over.
    if (startMode_ == StartMode::Install) {
        ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Mekto.ace");
        MektoFileAssociation association;
        association.Initialize();
        association.DeleteOpenWithListOrder(L".ace");
        association.DeleteUserChoice(L".ace");
        association.Release();
        HKEY progIds = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER,
                            L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.ace\\OpenWithProgids", 0,
                            KEY_SET_VALUE, &progIds) == ERROR_SUCCESS) {
            ::RegDeleteValueW(progIds, L"Mekto.ace");
            ::RegCloseKey(progIds);
        }
        // CollectReassociations only appends, so a list left from an earlier run would be
        // associated again. RunMode reads the list after the installation.
        reassociations_.clear();
        CollectReassociations();
    }
    // Switched off before the preprocessor receives the environment manager and before Shutdown
    // deletes it; no later step of start-up turns saving on again.
    if (startMode_ == StartMode::ApplyOptions || startMode_ == StartMode::Uninstall)
        environmentManager_->SetSavingEnabled(false);

    LoadLanguageLibrary();
    TraceStartupStep(L"language");

    Preprocessor preprocessor(*environmentManager_);
    // The lowest bit of the word means success. Each check runs only while the word is odd, so the
    // first even word skips the remaining checks and ends start-up.
    int policy = preprocessor.Initialize();
    if (policy & 1)
        policy = preprocessor.CheckInstallation();
    if (policy & 1)
        policy = preprocessor.ApplyAssociationPolicy();
    if (!(policy & 1)) {
        preprocessor.Finish();
        return 0;
    }
    TraceStartupStep(L"checks");
    const Base::ResultWord result = RunMode(startMode_, firstText, preprocessor, static_cast<Base::ResultWord>(policy));
    TraceStartupStep(L"mode started");
    // Finish is called on both ways out, after failed checks and after the mode's work, and before
    // the result is looked at.
    preprocessor.Finish();
    if (!Base::IsSuccess(result))
        return 0;
    // Null for modes that made no controller.
    if (modeManager_)
        modeManager_->AfterStart();
    if (IsOneShotMode(startMode_))
        return 0;
    // Reached only when the process is to go on, so a one-shot mode that succeeded does not set
    // it.
    started_ = 1;
    return 1;
}

// Besides the mode it hands back the text the mode works on: the first argument, or the one after
// /open, /context or /mountimage. When such a switch stands alone, the text remains the switch
// itself.
int Mediator::DecideStartMode(std::wstring& firstText)
{
    firstText = arguments_.empty() ? std::wstring() : arguments_.front();
    const auto takeSecond = [&] {
        if (arguments_.size() >= 2)
            firstText = arguments_[1];
    };
    // A first argument of empty quotes counts as no argument, even when others follow it.
    if (firstText.empty())
        return StartMode::OpenWindow;
    // An explicit /open never reaches the double-click setting at the end. The menu's own open
    // command depends on this: a bare path would only bring the menu up again.
    if (SameText(firstText, L"/open")) {
        takeSecond();
        return StartMode::OpenWindow;
    }
    if (SameText(firstText, L"/context")) {
        takeSecond();
        return StartMode::ContextJob;
    }
    struct Switch {
        const wchar_t* word;
        int mode;
    };
    // These switches take no text of their own here, so firstText stays the switch. Apart from
    // letter case, a command line must match the spelling exactly as it stands.
    static const Switch switches[] = {
        {L"/ApplyOptions", StartMode::ApplyOptions},   {L"/install", StartMode::Install},
        {L"/openPreference", StartMode::OpenPreference}, {L"/uninstall", StartMode::Uninstall},
        {L"/extentionCheck", StartMode::ExtensionCheck}, {L"/regRestore", StartMode::RegRestore},
        {L"/sendMail", StartMode::SendMail},
    };
    for (const Switch& entry : switches)
        if (SameText(firstText, entry.word))
            return entry.mode;
    if (SameText(firstText, L"/mountimage")) {
        takeSecond();
        return StartMode::MountImage;
    }

    // What is left is taken as paths, and so is a switch not recognised above. Two or more always
    // mean compressing, even when each is an archive.
    int mode = StartMode::Compress;
    if (arguments_.size() >= 2) {
        // Tested before the extension, so a folder named "old.zip" is compressed and not opened.
        mode = StartMode::Compress;
    } else if (Base::DirectoryExists(firstText.c_str())) {
        mode = StartMode::Compress;
    } else {
        const std::wstring extension = ExtensionOf(firstText);
        // A known extension settles it by name alone; only otherwise is IsArchiveFile asked about
        // the file. The size test keeps a lone "." out, and the + 1 skips the dot.
        if (extension.size() > 1 && IsArchiveExtension(extension.c_str() + 1))
            mode = StartMode::OpenWindow;
        else
            mode = IsArchiveFile(firstText.c_str()) ? StartMode::OpenWindow : StartMode::Compress;
    }
    // Only a single archive gets here, which is why DoubleClickAction can rely on the first
    // argument. Values other than 1 and 2 leave the window mode.
    if (mode != StartMode::Compress && environmentManager_) {
        const int speed = environmentManager_->GetInt(Option::SpeedExtractorType);
        if (speed == 1)
            mode = StartMode::DoubleClickMenu;
        else if (speed == 2)
            mode = StartMode::DoubleClickExtract;
    }
    return mode;
}

// The policy word is odd here, since Initialize has already left on an even one. It serves as the
// result where a mode has nothing to run.
Base::ResultWord Mediator::RunMode(int mode, const std::wstring& firstText, Preprocessor& preprocessor,
                                   Base::ResultWord policy)
{
    switch (mode) {
    case StartMode::OpenWindow:
    case StartMode::OpenPreference:
    case StartMode::Compress:
    case StartMode::MountImage:
        return StartGuiMode(firstText);
    case StartMode::ContextJob:
        return StartContextMode();
    case StartMode::ApplyOptions:
        return ApplyPendingAssociations();
    case StartMode::Install: {
        const Base::ResultWord result = preprocessor.Install();
        // The extensions are associated after the installation, and the outcome does not change
        // the result: only Install decides it.
        if (!reassociations_.empty())
            Reassociate();
        return result;
    }
    case StartMode::Uninstall: {
        const Base::ResultWord result = preprocessor.Uninstall();
        if (preprocessor.IsMountDriverInstalled())
            preprocessor.RemoveMountDriver();
        return result;
    }
    // Nothing is left to do: the preprocessor's checks have already run in Initialize.
    case StartMode::ExtensionCheck:
        return Base::Result::Success;
    case StartMode::RegRestore:
        return preprocessor.Install();
    case StartMode::DoubleClickMenu:
        return DoubleClickAction(DoubleClick::Menu);
    case StartMode::DoubleClickExtract:
        return DoubleClickAction(DoubleClick::ExtractAtOnce);
    case StartMode::SendMail:
        // Exactly the switch and one section name; with any other number of arguments no mail is
        // sent and the policy word is returned.
        if (arguments_.size() == 2)
            return SendMailFromSection(arguments_[1]);
        return policy;
    default:
        return policy;
    }
}

// Makes things in the order they need each other and stops at the first failure. Objects made
// until then stay in their members, where Shutdown finds them.
Base::ResultWord Mediator::CreateManagers()
{
    // Comes first because the current folder and the bitmap loader both take their path from it.
    if (!FillProgramFolder())
        return Base::Result::NotInitialised;
    ::SetCurrentDirectoryW(programFolder_.c_str());
    explorerPath_ = QueryExplorerPath();
    FillSystemFolders();
    SetBitmapFolder(programFolder_);

    environmentManager_ = new EnvironmentManager(this);
    Base::ResultWord result = environmentManager_->Restart();
    TraceStartupStep(L"settings");
    if (!Base::IsSuccess(result))
        return result;
    archiveManager_ = new ArchiveManager(this);
    result = archiveManager_->Restart();
    if (!Base::IsSuccess(result))
        return result;
    obCheckListManager_ = new ObCheckListManager();
    splashImage_ = L"splash.png";
    return result;
}

Base::ResultWord Mediator::StartGuiMode(const std::wstring& path)
{
    delete logManager_;
    logManager_ = new LogManager();
    // The window exists before the controller starts, so that messages of its workers have
    // somewhere to go.
    CreateMessageWindow();
    delete modeManager_;
    SetModeManager(MakeModeManager(startMode_));
    argumentPath_[0] = L'\0';
    const DWORD length = path.empty() ? 0 : ::GetLongPathNameW(path.c_str(), argumentPath_, 520);
    // 0 means an empty path or one that does not resolve, 520 or more that it does not fit. Either
    // way the window opens without a path.
    if (length == 0 || length >= 520)
        argumentPath_[0] = L'\0';
    // Changed after the controller was made but before it starts: the factory saw the decided
    // mode, while GetStartMode already answers OpenArchive during Start. It applies to each mode
    // that comes here with a path, except Compress.
    if (startMode_ != StartMode::Compress && argumentPath_[0])
        startMode_ = StartMode::OpenArchive;
    const Base::ResultWord started = modeManager_ ? modeManager_->Start() : Base::Result::NotInitialised;
    // A controller without its window leaves nothing for the process to run.
    return Base::IsSuccess(started) ? Base::Result::Success : started;
}

Base::ResultWord Mediator::StartContextMode()
{
    delete logManager_;
    logManager_ = new LogManager();
    CreateMessageWindow();
    TraceStartupStep(L"message window");
    delete modeManager_;
    SetModeManager(MakeModeManager(startMode_));
    // A factory may supply another kind of controller, which then simply gets no section and no
    // digest.
    if (auto* context = dynamic_cast<Context::Manager*>(modeManager_)) {
        context->SetSectionName(arguments_.size() >= 2 ? arguments_[1] : std::wstring());
        constexpr wchar_t kDigest[] = L"/digest=";
        constexpr int kDigestLength = 8;
        // The length is capped so that a shorter argument is not read past its end: "/dig"
        // compares 4 characters with 8 and differs. "/DIGEST=abc" matches and hands on "abc".
        // Without a matching third argument no digest is set at all.
        if (arguments_.size() >= 3 &&
            ::CompareStringOrdinal(arguments_[2].c_str(), std::min<int>(kDigestLength, static_cast<int>(arguments_[2].size())),
                                   kDigest, kDigestLength, TRUE) == CSTR_EQUAL)
            context->SetRequestDigest(arguments_[2].substr(kDigestLength));
    }
    const Base::ResultWord started = modeManager_ ? modeManager_->Start() : Base::Result::NotInitialised;
    return Base::IsSuccess(started) ? Base::Result::Success : started;
}

// Reports success even when there is no environment manager or its association is not initialised;
// there is then nothing to apply.
Base::ResultWord Mediator::ApplyPendingAssociations()
{
    if (environmentManager_) {
        MektoFileAssociation& association = environmentManager_->GetStorage().GetAssociation();
        if (association.IsInitialized())
            association.ApplyPending();
    }
    return Base::Result::Success;
}

void Mediator::CollectReassociations()
{
    const ExtensionInfo* table = GetExtensionTable();
    for (std::size_t row = 0; row < kExtensionCount; ++row) {
        std::wstring extension = table[row].extension;
        Base::MakeLower(extension);
        // The extension brings its own dot, so ".zip" gives the class "Mekto.zip".
        const std::wstring progId = L"Mekto" + extension;
        HKEY machine = nullptr;
        // Full access to the machine's classes normally needs an elevated process; without it the
        // open fails and the row is skipped.
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, (L"SOFTWARE\\Classes\\" + extension).c_str(), 0, KEY_ALL_ACCESS,
                            &machine) != ERROR_SUCCESS)
            continue;
        wchar_t value[256] = {};
        // One character is held back so that the zeroed buffer stays terminated: 510 of 512 bytes
        // may be filled. A longer value fails to read and counts as not ours.
        DWORD size = sizeof value - sizeof(wchar_t);
        DWORD type = 0;
        const bool hasDefault = ::RegQueryValueExW(machine, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value),
                                                   &size) == ERROR_SUCCESS && type == REG_SZ;
        if (hasDefault && SameText(value, progId.c_str())) {
            // Extensions of the default set are only released, not listed. The machine-wide value
            // is deleted in both cases, but only after the match above, so another program's class
            // is left alone.
            if (!table[row].inDefaultSet) {
                HKEY user = nullptr;
                // Opens the user's key or makes it, so an empty key may remain for an extension
                // that had none.
                if (::RegCreateKeyExW(HKEY_CURRENT_USER, (L"SOFTWARE\\Classes\\" + extension).c_str(), 0, nullptr, 0,
                                      KEY_ALL_ACCESS, nullptr, &user, nullptr) == ERROR_SUCCESS) {
                    wchar_t userValue[256] = {};
                    DWORD userSize = sizeof userValue - sizeof(wchar_t);
                    ::RegQueryValueExW(user, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(userValue), &userSize);
                    // The buffer starts zeroed, so a missing value and an empty one look alike:
                    // the user has chosen no class.
                    if (userValue[0] == L'\0')
                        reassociations_.push_back(extension);
                    ::RegCloseKey(user);
                }
            }
            ::RegDeleteValueW(machine, nullptr);
        }
        ::RegCloseKey(machine);
    }
}

// Marks the collected extensions as pending and commits them in one go, using an association
// object of its own that must be initialised before and released after.
Base::ResultWord Mediator::Reassociate()
{
    MektoFileAssociation association;
    association.Initialize();
    for (const std::wstring& extension : reassociations_)
        association.SetPending(extension.c_str(), 1);
    const int committed = association.Commit();
    association.Release();
    return committed ? Base::Result::Success : 0;
}

std::wstring Mediator::DefaultExtractTarget(const std::wstring& archive)
{
    std::wstring target = environmentManager_ ? environmentManager_->GetStorage().GetDefaultExtractFolder(archive)
                                              : FolderOf(archive);
    // The empty test has to come first, as back() needs a character. "D:\out" and "D:\out\" thus
    // both lead to "D:\out\" followed by the title and a closing backslash.
    if (target.empty() || target.back() != L'\\')
        target += L'\\';
    return target + GetFileTitlePart(archive.c_str()) + L'\\';
}

// The extraction itself is handed to a second process through a context job, which is why this
// process can end as soon as the job has been started.
Base::ResultWord Mediator::DoubleClickAction(DoubleClick kind)
{
    const std::wstring archive = arguments_.empty() ? std::wstring() : arguments_.front();
    if (kind == DoubleClick::ExtractAtOnce)
        return StartContextJob(L"extract", {archive}, DefaultExtractTarget(archive));
    return ShowDoubleClickMenu(archive);
}

Base::ResultWord Mediator::ShowDoubleClickMenu(const std::wstring& archive)
{
    HMODULE resources = Base::GetResourceModule();
    // Without a resource module set, the menu comes from the program file itself.
    if (!resources)
        resources = ::GetModuleHandleW(nullptr);
    HMENU menu = ::LoadMenuW(resources, MAKEINTRESOURCEW(IDR_DOUBLE_CLICK_MENU));
    HMENU popup = menu ? ::GetSubMenu(menu, 0) : nullptr;
    // A missing menu is not an error: nothing is offered and the mode ends. The popup belongs to
    // the menu and goes with it, so only the menu is destroyed.
    if (!popup) {
        if (menu)
            ::DestroyMenu(menu);
        return Base::Result::Success;
    }
    // A popup menu needs an owner window, and the owner must be in the foreground or the menu
    // would not close on a click elsewhere. No main window exists in this mode, so an invisible
    // one of the system's own STATIC class serves.
    HWND owner = ::CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
    if (owner) {
        ::SetForegroundWindow(owner);
        ::SetActiveWindow(owner);
    }
    POINT cursor {};
    ::GetCursorPos(&cursor);

    // The second item's text is a pattern that takes the archive's title. It is found by position,
    // so this has to happen before the mount item is deleted, which could shift the positions.
    wchar_t itemText[1024] = {};
    ::GetMenuStringW(popup, 1, itemText, 1024, MF_BYPOSITION);
    const std::wstring title = GetFileTitlePart(archive.c_str());
    const std::wstring named = SubstituteMessageArgs(itemText, {title});
    ::ModifyMenuW(popup, 1, MF_BYPOSITION | MF_STRING, ID_DOUBLE_CLICK_EXTRACT_NAMED, named.c_str());
    if (!SameText(ExtensionOf(archive), L".iso"))
        ::DeleteMenu(popup, ID_DOUBLE_CLICK_MOUNT, MF_BYCOMMAND);

    // TPM_RETURNCMD makes the call return the chosen command instead of sending it to the owner. A
    // dismissed menu returns 0, which falls to the default case and counts as success.
    const UINT command = static_cast<UINT>(
        ::TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, owner, nullptr));
    const std::wstring folder = FolderOf(archive);
    const std::wstring withoutExtension = RemoveExtension(archive.c_str());
    Base::ResultWord result = Base::Result::Success;
    // The extracting commands differ mainly in the base folder they pass: the archive's own
    // folder, its path without the extension, or the default target from the settings.
    switch (command) {
    case ID_DOUBLE_CLICK_MOUNT:
        result = StartContextJob(L"mountimage", {archive}, folder);
        break;
    case ID_DOUBLE_CLICK_EXTRACT_NAMED:
        result = StartContextJob(L"extract", {archive}, withoutExtension);
        break;
    case ID_DOUBLE_CLICK_EXTRACT_HERE:
        result = StartContextJob(L"extract", {archive}, folder);
        break;
    case ID_DOUBLE_CLICK_EXTRACT_DEFAULT:
        result = StartContextJob(L"extract", {archive}, DefaultExtractTarget(archive));
        break;
    case ID_DOUBLE_CLICK_EXTRACT_SMART:
        result = StartContextJob(L"extractsmart", {archive}, folder);
        break;
    case ID_DOUBLE_CLICK_EXTRACT:
        result = StartContextJob(L"extractmekto", {archive}, withoutExtension);
        break;
    case ID_DOUBLE_CLICK_MAKE_SFX:
        result = StartContextJob(L"makesfx", {archive}, withoutExtension);
        break;
    case ID_DOUBLE_CLICK_OPEN:
        // The quotes keep a path with spaces one argument, and /open makes the new process open
        // its window whatever the double-click setting says.
        result = RunProgram(L"/open \"" + archive + L"\"", programFolder_ + L"\\Mekto.exe");
        break;
    case ID_DOUBLE_CLICK_PREFERENCES: {
        // Modal, on page 0, owned by no window; however it ends, the menu's
        // work is done.
        ConfigDlg options;
        options.DoModal();
        break;
    }
    default:
        break;
    }
    if (owner)
        ::DestroyWindow(owner);
    ::DestroyMenu(menu);
    return result;
}

// The user's setting comes before the machine's. The result is 1 in each case: without a library
// the program keeps the resources it has.
int Mediator::LoadLanguageLibrary()
{
    std::wstring path = ReadLanguageResource(HKEY_CURRENT_USER);
    if (path.empty())
        path = ReadLanguageResource(HKEY_LOCAL_MACHINE);
    // A library already loaded stays, so a second call cannot overwrite the saved resource module.
    if (path.empty() || languageLibrary_)
        return 1;
    // Resources only: no code of the library runs, whoever could write the
    // value that names it, even in an elevated instance.
    HMODULE library =
        ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE);
    if (!library)
        return 1;
    // Saved before it is replaced, so that Shutdown can put it back.
    savedResourceModule_ = AfxGetResourceHandle();
    languageLibrary_ = library;
    AfxSetResourceHandle(library);
    Base::SetResourceModule(library);
    return 1;
}

// The controller goes before the archive and environment managers. Each pointer is set to null
// after its delete, so the destructor's own shut-down can follow an explicit one without deleting
// twice.
void Mediator::Shutdown()
{
    delete logManager_;
    logManager_ = nullptr;
    delete modeManager_;
    TraceStartupStep(L"mode manager deleted");
    // Clears the interface pointers too, so that nothing reaches the deleted controller while the
    // managers below are taken down.
    SetModeManager(nullptr);
    delete archiveManager_;
    archiveManager_ = nullptr;
    TraceStartupStep(L"archive manager deleted");
    delete environmentManager_;
    environmentManager_ = nullptr;
    TraceStartupStep(L"settings saved");
    delete obCheckListManager_;
    obCheckListManager_ = nullptr;
    // Kept until the managers are gone, so the window still exists while their destructors run.
    DestroyMessageWindow();
    updateLibrary_.Exit();
    if (languageLibrary_) {
        // Both resource lookups must be pointed back before the library is freed, or they would
        // refer to an unloaded module.
        AfxSetResourceHandle(savedResourceModule_);
        Base::SetResourceModule(savedResourceModule_);
        ::FreeLibrary(languageLibrary_);
        languageLibrary_ = nullptr;
        savedResourceModule_ = nullptr;
    }
    banner_.Unload();
    bannerLoaded_ = false;
    statisticsLoaded_ = false;
}
