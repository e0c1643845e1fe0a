// The start-up maintenance as each start of Mekto runs it: the installation
// check and its repairs from prepared registries, and the association policy
// over Windows versions and the check rule, with its prompts driven as a
// user would.

#include "app/Preprocessor.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DialogTestSupport.h"
#include "app/DefaultPrograms.h"
#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/MektoFileAssociation.h"
#include "app/OptionTable.h"
#include "platform/tests/DialogDriver.h"
#include "resources/DialogIds.h"
#include "support/AdministratorRights.h"
#include "support/RedirectedRegistry.h"
#include "support/ServiceRecord.h"
#include "platform/tests/WindowsVersions.h"

namespace {

using RegistryTest::GetText;
using RegistryTest::KeyExists;
using RegistryTest::SetString;

const std::wstring kProduct = L"Software\\Quorbel\\Mekto";
const std::wstring kConfig = L"Software\\Quorbel\\Mekto\\Config";

using Rights = MektoTest::AdministratorRights;

// A start-up over settings of its own: the mediator's program folder is the
// installation folder.
struct StartUp {
    // The body sets the start mode before any Preprocessor is made over these settings, so a test
    // picks another mode through the second argument, as the install test does with
    // StartMode::Install.
    explicit StartUp(const wchar_t* purpose, int mode = StartMode::OpenWindow) : settings(purpose)
    {
        settings.TheMediator().SetStartModeForTesting(mode);
        folder = settings.TheMediator().GetProgramFolder();
    }
    // Gives the registry as one text, so that two states can be compared with a single equality
    // check.
    std::wstring Export() { return settings.Registry().Export(); }
    DialogTest::Settings settings;
    std::wstring folder;
};

// The installation an administrator's first start leaves.
void Install(StartUp& start)
{
    // The guard's destructor clears the override instead of restoring an earlier one. A test that
    // needs rights of its own therefore has to make its guard after calling Install, not before.
    Rights rights(true);
    Preprocessor preprocessor(start.settings.Manager());
    preprocessor.Initialize();
    // ASSERT_EQ leaves only this function, not the calling test, and Finish is then skipped.
    ASSERT_EQ(preprocessor.CheckInstallation(), 1);
    preprocessor.Finish();
}

// Keeps the action lines of the record in their order and cuts the prefix off:
// "VySTS_ExecuteAction|Qvt106_010" becomes "Qvt106_010". Searching backwards from position 0 can
// match only at the start of a line.
std::vector<std::string> Events(const MektoTest::ServiceRecord& record)
{
    std::vector<std::string> events;
    const std::string prefix = "VySTS_ExecuteAction|";
    for (const std::string& line : record.Lines())
        if (line.rfind(prefix, 0) == 0)
            events.push_back(line.substr(prefix.size()));
    return events;
}

TEST(InstallationCheck, AnotherUsersInstallationIsCopiedToThisUser)
{
    StartUp start(L"CheckOtherUser");
    Install(start);
    // What the installer left machine-wide, and an old setting of this user.
    SetString(HKEY_LOCAL_MACHINE, kProduct, L"LanguageResource", L"C:\\Mekto\\Korean.dll");
    // The third resource value, CtmLanguageResource, is deliberately not set here; further down it
    // must still read as missing for the user, so the copy may not invent values.
    SetString(HKEY_LOCAL_MACHINE, kProduct, L"MektoConLanguageResource", L"C:\\Mekto\\KoreanCon.dll");
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kProduct.c_str());
    // Written after the user's tree was deleted, since the deletion would take it along. It
    // recreates the Config key under the product key, but none of the install values.
    RegistryTest::SetDword(HKEY_CURRENT_USER, kConfig, L"AutoCloseExtract", 1);

    Rights rights(false);
    MektoTest::RecordingLauncher& launcher = DialogTest::Launcher();
    // Install has just run with this launcher, so older starts are dropped before the emptiness
    // check below.
    launcher.starts.clear();
    Preprocessor preprocessor(start.settings.Manager());
    preprocessor.Initialize();
    EXPECT_EQ(preprocessor.CheckInstallation(), 1);
    EXPECT_TRUE(launcher.starts.empty()) << "nothing machine-wide needed a repair";
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kProduct, L"RootDir"), start.folder);
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kProduct, L"Version"), L"5.3");
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kProduct, L"LanguageResource"), L"C:\\Mekto\\Korean.dll");
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kProduct, L"MektoConLanguageResource"), L"C:\\Mekto\\KoreanCon.dll");
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kProduct, L"CtmLanguageResource"), L"<missing>");
    // The two upgrade migrations ran.
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, L"WarningExtensionsUpdated"), L"1");
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, L"OpenFolderAfterExtract"), L"0");
    preprocessor.Finish();

    // The next start finds everything in place.
    Preprocessor next(start.settings.Manager());
    next.Initialize();
    // The guard without rights still holds here, so this success rests on the values copied by the
    // first check.
    EXPECT_EQ(next.CheckInstallation(), 1);
    EXPECT_TRUE(next.InstallValuesMatched());
    next.Finish();
}

TEST(InstallationCheck, RepairsGiveBackWhatTheInstallationWrote)
{
    // Taken in a scope of its own, so the reference settings are gone before the loop makes new
    // ones. The text contains the installation folder, so the later comparison holds only while
    // each StartUp has the same program folder.
    std::wstring intact;
    {
        StartUp reference(L"CheckReference");
        Install(reference);
        intact = reference.Export();
        ASSERT_FALSE(intact.empty());
        EXPECT_EQ(GetText(HKEY_LOCAL_MACHINE, kProduct, L"RootDir"), reference.folder);
        EXPECT_EQ(GetText(HKEY_LOCAL_MACHINE, kProduct, L"Version"), L"5.3");
        EXPECT_EQ(GetText(HKEY_LOCAL_MACHINE, kProduct, L"LanguageResource"), L"");
        EXPECT_EQ(GetText(HKEY_CLASSES_ROOT, L"Mekto.zip\\DefaultIcon", L""), reference.folder + L"\\MektoIcon.dll,32");
        EXPECT_EQ(GetText(HKEY_CLASSES_ROOT, L"Mekto.zip\\Shell\\Open\\Command", L""),
                  L"\"" + reference.folder + L"\\Mekto.exe\" \"%1\"");
        EXPECT_EQ(GetText(HKEY_CLASSES_ROOT, L"Mekto.zip\\ShellEx\\DropHandler", L""), kDropHandlerClassId);
        // The protected-folder class, its command expandable.
        EXPECT_EQ(GetText(HKEY_CLASSES_ROOT, L"Mekto.ProtectedFolder", L"CanUseForDirectory"), L"");
        // The exported text is searched because it shows the type of the value as well as its
        // data; a plain string with the same command would not match.
        EXPECT_NE(intact.find(L"[HKCR\\Mekto.ProtectedFolder\\shell\\open\\command]\n@=hex(2):22,00,25,00,50,00"),
                  std::wstring::npos)
            << "REG_EXPAND_SZ \"%ProgramData%...";
    }

    struct Damage {
        const wchar_t* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything and have
        // to work from constants and the registry.
        void (*apply)();
        // What IsRegistrationIntact must answer before the repair. It covers the classes only:
        // with the machine-wide install values gone it still says true, yet CheckInstallation has
        // to bring those values back.
        bool intact;
    };
    const Damage damages[] = {
        {L"machine-wide install values missing",
         [] { ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Quorbel\\Mekto"); }, true},
        {L"class missing", [] { ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Mekto.tar"); }, false},
        {L"other icon", [] { SetString(HKEY_CLASSES_ROOT, L"Mekto.rar\\DefaultIcon", L"", L"C:\\x.dll,1"); }, false},
        {L"other open command",
         [] { SetString(HKEY_CLASSES_ROOT, L"Mekto.7z\\Shell\\Open\\Command", L"", L"\"C:\\Other.exe\" \"%1\""); },
         false},
        {L"other drop handler", [] { SetString(HKEY_CLASSES_ROOT, L"Mekto.kob\\ShellEx\\DropHandler", L"", L"{0}"); },
         false},
        {L"icon in other letter case",
         [] {
             // Starts from the icon text the installation wrote, so letter case is the only
             // difference. Paths are compared without regard to case, and this must not count as
             // damage.
             const std::wstring icon = GetText(HKEY_CLASSES_ROOT, L"Mekto.zip\\DefaultIcon", L"");
             std::wstring upper = icon;
             for (wchar_t& c : upper)
                 c = static_cast<wchar_t>(towupper(c));
             SetString(HKEY_CLASSES_ROOT, L"Mekto.zip\\DefaultIcon", L"", upper);
         },
         true},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        StartUp start(L"CheckRepair");
        Install(start);
        damage.apply();
        // Made only now because the guard inside Install has already cleared the override on its
        // way out.
        Rights rights(true);
        Preprocessor preprocessor(start.settings.Manager());
        preprocessor.Initialize();
        // Asked before CheckInstallation, which repairs the damage and would hide it.
        EXPECT_EQ(preprocessor.IsRegistrationIntact(), damage.intact);
        EXPECT_EQ(preprocessor.CheckInstallation(), 1);
        EXPECT_TRUE(preprocessor.IsRegistrationIntact());
        preprocessor.Finish();
        // The upper-case icon counts as intact, so no repair is demanded and the export may keep
        // the changed letters. Each other kind of damage must be undone to the exact text of the
        // reference.
        if (std::wstring(damage.what) != L"icon in other letter case") {
            EXPECT_EQ(start.Export(), intact);
        }
    }
}

TEST(InstallationCheck, WithoutRightsTheProgramRestartsItselfElevated)
{
    // Both answers to the elevation request are played: in the first round the launcher reports a
    // started process, in the second a failure.
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "elevation refused" : "elevated start");
        StartUp start(L"CheckElevation");
        Install(start);
        ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Mekto.zip");
        MektoTest::RecordingLauncher& launcher = DialogTest::Launcher();
        launcher.starts.clear();
        launcher.started = !refused;
        // The elevated copy has ended by the time the check waits for it.
        if (!launcher.processEnd)
            launcher.processEnd = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
        ::SetEvent(launcher.processEnd);
        // Taken after the class was deleted, so the comparison at the end shows that this process
        // left the damage alone. That holds for the accepted elevation too, as the launcher merely
        // records the start.
        const std::wstring before = start.Export();

        Rights rights(false);
        Preprocessor preprocessor(start.settings.Manager());
        preprocessor.Initialize();
        // The result follows the launch, not the state of the registry: 1 once the elevated copy
        // was started, 0 when it was refused.
        EXPECT_EQ(preprocessor.CheckInstallation(), refused ? 0 : 1);
        preprocessor.Finish();
        // The launcher is used by other tests as well, so its normal answer is put back before the
        // ASSERT below can leave the test early.
        launcher.started = true;
        // An ASSERT, because the lines after it index the first entry.
        ASSERT_EQ(launcher.starts.size(), 1u);
        EXPECT_EQ(launcher.starts[0].file, start.settings.TheMediator().GetProgramPath());
        EXPECT_EQ(launcher.starts[0].parameters, L"/regRestore");
        EXPECT_EQ(launcher.starts[0].verb, L"Runas");
        EXPECT_EQ(start.Export(), before) << "without rights nothing is repaired here";
    }
}

TEST(InstallationCheck, AnExcludedExtensionWithoutClassCountsAsIntact)
{
    StartUp start(L"CheckExcluded");
    // Has to be set before Install, whose repair reads the list and leaves out the classes named
    // there.
    start.settings.Manager().SetString(Option::UnassociateExtensions, L".rar;.cab;");
    Install(start);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Mekto.rar")) << "a repair never creates an excluded class";
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"Mekto.zip"));

    MektoTest::RecordingLauncher& launcher = DialogTest::Launcher();
    launcher.starts.clear();
    Rights rights(false);
    Preprocessor preprocessor(start.settings.Manager());
    preprocessor.Initialize();
    // Mekto.rar is absent, and still the answer is true. The same gap for Mekto.tar, which is on
    // no exclusion list, counts as damage in the repair test.
    EXPECT_TRUE(preprocessor.IsRegistrationIntact());
    EXPECT_EQ(preprocessor.CheckInstallation(), 1);
    EXPECT_TRUE(launcher.starts.empty()) << "no elevation asked for at every start";
    preprocessor.Finish();
}

// Holds "Mekto_Notifier" open with a second thread waiting on it, as an
// options dialog of another Mekto process would.
class NotifierWaiter {
public:
    NotifierWaiter()
    {
        // A manual-reset event: waking the waiting thread does not use up the signal, so Signalled
        // can still see it afterwards. If the name already exists, CreateEventW opens that event
        // with its present state, hence the reset that follows.
        event_ = ::CreateEventW(nullptr, TRUE, FALSE, L"Mekto_Notifier");
        ::ResetEvent(event_);
        // Started after the reset, or a leftover signal would let the wait through at once.
        waiter_ = std::thread([this] { woken_ = ::WaitForSingleObject(event_, INFINITE) == WAIT_OBJECT_0; });
    }
    // Sets the event whether or not the code under test did, because the thread waits without a
    // time limit. The handle is closed after the join, so it is not pulled away from under the
    // wait; joinable is false when Signalled has already joined.
    ~NotifierWaiter()
    {
        ::SetEvent(event_);
        if (waiter_.joinable())
            waiter_.join();
        ::CloseHandle(event_);
    }
    // Whether the start-up signalled it; the waiter is released either way.
    bool Signalled()
    {
        // A timeout of zero only looks at the state, so the signal must have been given before
        // this call.
        const bool set = ::WaitForSingleObject(event_, 0) == WAIT_OBJECT_0;
        if (set) {
            // Joining is possible only when the event is set; otherwise it would block for ever.
            // It also makes reading woken_ on the next line sound, since the thread has finished
            // writing it.
            waiter_.join();
            EXPECT_TRUE(woken_) << "the waiting thread was not woken";
        }
        return set;
    }

private:
    HANDLE event_ = nullptr;
    std::thread waiter_;
    // Written by the waiting thread, and read only after that thread was joined.
    bool woken_ = false;
};

// Runs `run` while a helper thread watches for a dialog of this process: the
// expected one is driven by `driver`; an unexpected one fails the test and
// is cancelled, so that no case can hang.
template <class Run>
void WithDialogs(bool expected, Run&& run, const std::function<void(HWND)>& driver)
{
    volatile bool done = false;
    bool seen = false;
    // The dialog blocks the calling thread inside `run`, so a second thread has to find and answer
    // it.
    std::thread helper([&] {
        MektoTest::WaitUntil([&] {
            if (done)
                return true;
            const HWND dialog = MektoTest::FindProcessDialog(nullptr);
            if (!dialog)
                return false;
            // Read by the calling thread only after the join.
            seen = true;
            if (expected) {
                driver(dialog);
            } else {
                ADD_FAILURE() << "an unexpected dialog showed";
                ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            }
            // Waits until the dialog is gone, 30 seconds at most, and then ends the search: one
            // call handles one dialog.
            MektoTest::WaitUntil([&] { return !::IsWindow(dialog); }, 30000);
            return true;
        }, INFINITE);
    });
    run();
    done = true;
    helper.join();
    // Works in both directions, so an expected dialog that never showed fails as well. `driver` is
    // called only for an expected dialog and may be empty otherwise.
    EXPECT_EQ(seen, expected);
}

// The prompt the case answers, and how.
enum class Prompt { None, Association, Unassociated, Help };

struct PolicyCase {
    const wchar_t* version;  // Wine's name of the Windows version
    DWORD revision;          // update revision of build 16299 (Windows 10)
    int rule;                // ExtensionCheckRule
    bool zipAssociated;      // ".zip" already opens with Mekto
    Prompt prompt;           // at the policy or, for Help, at Finish
    bool tick;               // the do-not-ask-again box
    // IDCANCEL is given as the Escape key, other values as a click on that button; 0 stands in the
    // rows without a prompt.
    int button;
    // Compared after the policy but before Finish, so a box ticked in the help at the end does not
    // show here yet.
    const wchar_t* ruleAfter;  // ExtensionCheckRule in the registry afterwards
    bool associatesDefaults;
    bool signalled;
    bool opensDefaultPrograms;
    std::vector<std::string> events;
};

void RunPolicyCase(const PolicyCase& c, const std::wstring& shot)
{
    StartUp start(L"Policy");
    RegistryTest::ScratchFolder folder(L"Policy");
    // An association takes two steps: the extension names the class, and the class names an open
    // command with an existing program file.
    if (c.zipAssociated) {
        const std::wstring program = folder.MakeFile(L"Mekto.exe");
        SetString(HKEY_CLASSES_ROOT, L".zip", L"", L"Mekto.zip");
        SetString(HKEY_CLASSES_ROOT, L"Mekto.zip\\shell\\open\\command", L"", L"\"" + program + L"\" \"%1\"");
    }
    start.settings.Registry().SetWindowsBuild(L"16299", c.revision);
    start.settings.Manager().SetInt(Option::ExtensionCheckRule, c.rule);
    // The record and the notifier both exist before the preprocessor, so nothing it reports or
    // signals from Initialize on is missed.
    MektoTest::ServiceRecord record(L"policy");
    NotifierWaiter notifier;
    Preprocessor preprocessor(start.settings.Manager());
    preprocessor.Initialize();

    // Serves both places where a prompt can show. The box is ticked first, because the button or
    // Escape ends the dialog.
    const auto answer = [&](HWND dialog) {
        DialogTest::Photograph(dialog, shot);
        if (c.tick)
            MektoTest::ClickButton(dialog, IDC_FAS_DONT_ASK);
        if (c.button == IDCANCEL)
            DialogTest::PressKey(dialog, VK_ESCAPE);
        else
            MektoTest::Click(dialog, c.button);
    };
    // At most one of the two WithDialogs calls below expects a dialog; the other one proves that
    // none shows there.
    const bool atPolicy = c.prompt == Prompt::Association || c.prompt == Prompt::Unassociated;
    WithDialogs(atPolicy, [&] { EXPECT_EQ(preprocessor.ApplyAssociationPolicy(), 1); }, answer);
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, L"ExtensionCheckRule"), c.ruleAfter)
        << "ticking the box writes the rule at once";
    // Mekto.rar stands for the default set and Mekto.iso for the types outside it.
    EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\Mekto.rar"), c.associatesDefaults);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\Mekto.iso")) << "outside the default set";
    // Asked before Finish, so the signal has to come from the steps up to the policy.
    EXPECT_EQ(notifier.Signalled(), c.signalled);
    EXPECT_EQ(preprocessor.WillOpenDefaultPrograms(), c.opensDefaultPrograms);

    // The Default Programs window before Windows 10 comes from a worker
    // behind the wait dialog, which is left to it.
    WithDialogs(c.prompt == Prompt::Help, [&] { preprocessor.Finish(); }, answer);
    // The help writes its rule only during Finish. In the ticked row the registry holds "0" after
    // the policy and "2" here; without the tick it stays as it was.
    if (c.prompt == Prompt::Help) {
        EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, L"ExtensionCheckRule"), c.tick ? L"2" : c.ruleAfter);
    }
    // The whole list is compared, order included, so a row with an empty list demands that no
    // action was recorded.
    EXPECT_EQ(Events(record), c.events);
}

TEST(AssociationPolicyScreenshot, EachWindowsVersionAndCheckRule)
{
    // True means the cases were handed on to runs under the named versions and nothing is left to
    // do here. Past this point ChildWindowsVersion tells which version applies.
    if (MektoTest::RunUnderVersions({L"win7", L"win81", L"win10"}))
        return;
    const std::wstring version = MektoTest::ChildWindowsVersion();
    // Ticking the box stores a different rule per version: OK on Windows 7 associates and leaves
    // "1", while on Windows 8.1 it opens Default Programs and leaves "2". In the help rows the
    // last event follows the tick, Qvt107_002 with it and Qvt107_003 without.
    const std::vector<PolicyCase> cases = {
        // Windows 7: the Yes/No question, or the rule's own answer.
        {L"win7", 0, 0, false, Prompt::Association, true, IDOK, L"1", true, false, false, {}},
        {L"win7", 0, 0, false, Prompt::Association, false, IDCANCEL, L"0", false, false, false, {}},
        {L"win7", 0, 1, false, Prompt::None, false, 0, L"1", true, false, false, {}},
        {L"win7", 0, 2, false, Prompt::None, false, 0, L"2", false, true, false, {}},
        // Windows 8.1: the list of unassociated types leads to Default Programs.
        {L"win81", 0, 0, false, Prompt::Unassociated, true, IDOK, L"2", false, false, true, {}},
        {L"win81", 0, 1, false, Prompt::Unassociated, false, IDCANCEL, L"1", false, false, false, {}},
        {L"win81", 0, 2, false, Prompt::None, false, 0, L"2", false, true, false, {}},
        // Windows 10 before build 16299.309: the help at the end.
        {L"win10", 308, 0, false, Prompt::Help, true, IDCANCEL, L"0", false, false, false,
         {"Qvt106_010", "Qvt106_001", "Qvt106_008", "Qvt107_002"}},
        {L"win10", 308, 1, false, Prompt::Help, false, IDCANCEL, L"1", false, false, false,
         {"Qvt106_010", "Qvt106_001", "Qvt106_008", "Qvt107_003"}},
        {L"win10", 308, 0, true, Prompt::Help, false, IDCANCEL, L"0", false, false, false,
         {"Qvt106_009", "Qvt106_001", "Qvt106_008", "Qvt107_003"}},
        {L"win10", 308, 2, false, Prompt::None, false, 0, L"2", false, true, false, {"Qvt106_010"}},
        // From revision 309 on nothing is asked.
        {L"win10", 309, 0, false, Prompt::None, false, 0, L"0", false, false, false, {}},
    };
    int index = 0;
    for (const PolicyCase& c : cases) {
        if (version != c.version)
            continue;
        SCOPED_TRACE(testing::Message() << "rule " << c.rule << " revision " << c.revision << " case " << index);
        // Indexed by the value of Prompt, so the order must match the enumeration. The first
        // Windows 7 row gives "association-prompt-win7-0"; the empty name belongs to rows where no
        // dialog is photographed.
        const wchar_t* names[] = {L"", L"association-prompt", L"unassociated-prompt", L"association-help"};
        RunPolicyCase(c, names[static_cast<int>(c.prompt)] + std::wstring(L"-") + version + L"-" +
                          std::to_wstring(index));
        ++index;
    }
    // Fails when no row names the running version, which would otherwise pass without testing
    // anything.
    EXPECT_GT(index, 0);
}

TEST(AssociationPolicy, InstallAssociatesTheDefaultSetOrAllOnNewerWindows10)
{
    if (MektoTest::RunUnderVersions({L"win7", L"win10"}))
        return;
    // The two sides of the revision limit. Windows 7 runs both as well and must give the same
    // result each time.
    for (const DWORD revision : {308u, 309u}) {
        SCOPED_TRACE(revision);
        StartUp start(L"PolicyInstall", StartMode::Install);
        start.settings.Registry().SetWindowsBuild(L"16299", revision);
        // One type from the default set and one outside it. Associating a type takes it off this
        // list: the default set leaves ".iso;", and associating everything leaves the list empty.
        start.settings.Manager().SetString(Option::UnassociateExtensions, L".rar;.iso;");
        NotifierWaiter notifier;
        Preprocessor preprocessor(start.settings.Manager());
        preprocessor.Initialize();
        // No dialog is expected, so the empty driver is never called.
        WithDialogs(false, [&] { EXPECT_EQ(preprocessor.ApplyAssociationPolicy(), 1); }, nullptr);
        EXPECT_TRUE(notifier.Signalled());
        const bool all = MektoTest::ChildWindowsVersion() == L"win10" && revision == 309;
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\Mekto.rar"));
        EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\Mekto.iso"), all);
        EXPECT_EQ(start.settings.Manager().GetString(Option::UnassociateExtensions), all ? L"" : L".iso;");
        preprocessor.Finish();
    }
}

} // namespace
