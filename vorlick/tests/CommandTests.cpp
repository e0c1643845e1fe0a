// The root command and its thirteen sub-commands as File Explorer drives them
// through Vorlick.dll: which are shown for a selection and the options, with
// what titles and icons, how the enumerator hands them out, and what each one
// writes and starts when chosen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <ostream>
#include <map>
#include <set>

#include "platform/RequestDigest.h"
#include "platform/tests/DialogDriver.h"
#include "support/LoadedLibrary.h"
#include "support/VorlickTestSupport.h"

using namespace VorlickTest;

namespace {

// SetSwitches writes each of these on every call. A switch missing from the list would keep its
// earlier value from one menu case to the next, and AllSwitches would not turn it on.
const wchar_t* const kSwitches[] = {
    L"ContextMenuOnArchive1", L"ContextMenuOnArchive2", L"ContextMenuOnArchive3", L"ContextMenuOnArchive4",
    L"ContextMenuOnArchive5", L"ContextMenuOnArchive7", L"ContextMenuOnArchive8", L"ContextMenuOnFiles1",
    L"ContextMenuOnFiles2",   L"ContextMenuOnFiles3",   L"ContextMenuExtra2",     L"ContextMenuExtra3",
    L"ContextMenuExtra4",     L"ContextMenuExtra5",
};

// Menu order.
enum Command {
    // The values index CommandTest::commands, which SetUp fills in the order the enumerator hands
    // the commands out. A command added at another place than in the library shifts every later
    // one, so titles and cases would be checked against the wrong object. kCommandCount comes out
    // as 13.
    CurrentExtract, MektoExtract, ProtectExtract, SmartExtract, NameExtract, EachExtract,
    MektoMake, AdminMake, NameMake, EachFolderMake, ExeMake, AttachEmail, IsoMount, kCommandCount
};

// Makes wide text printable in test messages. Each code unit from 128 up becomes '?', so two texts
// that differ only in such characters look the same after narrowing.
std::string Narrow(const std::wstring& text)
{
    std::string result;
    for (wchar_t c : text)
        result.push_back(c < 128 ? static_cast<char>(c) : '?');
    return result;
}

// Reaches the commands the way a COM client does: class factory, root command, enumerator, and
// then the sub-commands kept in `commands`. The path parameter of the constructor lets a derived
// fixture load the library from another folder.
class CommandTest : public ::testing::Test {
protected:
    explicit CommandTest(const std::wstring& libraryPath = LoadedLibrary::LibraryPath()) : library(libraryPath) {}

    void SetUp() override
    {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // A fatal failure in SetUp skips the test body but still runs TearDown, which copes with
        // an empty `commands` and a null `root`.
        ASSERT_TRUE(library.Loaded());
        folder = scratch.MakeFolder(L"d");
        // The names are chosen to work together in the cases. report.zip beside report.docx makes
        // the obvious archive name taken, e.RAR needs its extension lowered before it matches a
        // list, and c.arc has an extension found in kArchiveExtensions but not in
        // kFastExtractExtensions.
        for (const wchar_t* name : {L"a.zip", L"b.zip", L"c.arc", L"report.docx", L"report.zip", L"notes.txt",
                                    L"disk.iso", L"e.RAR"})
            scratch.MakeFile(L"d\\" + std::wstring(name));
        scratch.MakeFolder(L"d\\photos");
        scratch.MakeFolder(L"d\\music");
        ::SetEnvironmentVariableW(L"VORLICK_STUB_RECORD", scratch.Path().c_str());

        Wrl::ComPtr<IClassFactory> factory;
        ASSERT_EQ(S_OK, library.getClassObject(kCommandsClsid, IID_IClassFactory,
                                               reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf())));
        ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IExplorerCommand,
                                                reinterpret_cast<void**>(root.ReleaseAndGetAddressOf())));
        Wrl::ComPtr<IEnumExplorerCommand> enumerator;
        ASSERT_EQ(S_OK, root->EnumSubCommands(enumerator.ReleaseAndGetAddressOf()));
        IExplorerCommand* all[kCommandCount] = {};
        ULONG fetched = 0;
        // S_OK means that all 13 were delivered; a shorter batch is answered with S_FALSE, as
        // EnumeratorHandsOutCommandsInBatches shows.
        ASSERT_EQ(S_OK, enumerator->Next(kCommandCount, all, &fetched));
        // Next passes one reference for each pointer to the caller. Attach takes that reference
        // over without adding another, so clearing `commands` is enough to release them.
        for (IExplorerCommand* command : all)
            commands.emplace_back().Attach(command);
        // The root hands out this same enumerator again later. Without the reset, a test that
        // enumerates would start behind the last command.
        enumerator->Reset();
    }

    void TearDown() override
    {
        // The interface pointers have to go before CoUninitialize closes the apartment. Left to
        // the member destructors, they would be released after it.
        commands.clear();
        root.Reset();
        ::CoUninitialize();
    }

    std::wstring Path(const std::wstring& name) const { return folder + L"\\" + name; }

    Wrl::ComPtr<IShellItemArray> Items(std::initializer_list<const wchar_t*> names) const
    {
        std::vector<std::wstring> paths;
        for (const wchar_t* name : names)
            paths.push_back(Path(name));
        return MakeItemArray(paths);
    }

    // Writes a value for every known switch, 0 for those not in `on`, so nothing carries over from
    // an earlier call. The fast switch is no member of kSwitches and is written on its own.
    void SetSwitches(const std::set<std::wstring>& on, bool fast)
    {
        for (const wchar_t* name : kSwitches)
            SetConfigDword(name, on.count(name) ? 1 : 0);
        SetConfigDword(L"UseFastExtraction", fast ? 1 : 0);
    }

    // Takes ownership of the text a command returned. A failed call becomes the visible text
    // "<failed>", so it shows up as a mismatch in a comparison and no null pointer is copied.
    static std::wstring Take(HRESULT result, LPWSTR text)
    {
        if (FAILED(result) || !text)
            return L"<failed>";
        std::wstring copy = text;
        ::CoTaskMemFree(text);
        return copy;
    }

    std::wstring Title(Command command, IShellItemArray* items)
    {
        LPWSTR text = nullptr;
        // The call stands in a statement of its own because `text` must be filled before it is
        // passed on. Inside one argument list, `text` could be read before GetTitle has run.
        const HRESULT result = commands[command]->GetTitle(items, &text);
        return Take(result, text);
    }

    std::wstring Icon(Command command, IShellItemArray* items)
    {
        LPWSTR text = nullptr;
        const HRESULT result = commands[command]->GetIcon(items, &text);
        return Take(result, text);
    }

    bool Visible(Command command, IShellItemArray* items)
    {
        // Starts as hidden, so a GetState that writes nothing cannot make a command look visible.
        // The TRUE below allows slow work.
        EXPCMDSTATE state = ECS_HIDDEN;
        EXPECT_EQ(S_OK, commands[command]->GetState(items, TRUE, &state));
        return !(state & ECS_HIDDEN);
    }

    // Builds the shell's icon location form, in which a negative number is a resource id and not a
    // position. For Drevel64.dll and 427 the text ends in "\Drevel64.dll,-427".
    static std::wstring HostIcon(const wchar_t* file, int id)
    {
        return LoadedLibrary::HostFolder() + L"\\" + file + L",-" + std::to_wstring(id);
    }

    // Members are built in this order and destroyed in reverse. The registry object exists before
    // the library is loaded, and the command pointers go before the library object they were
    // obtained from.
    RedirectedUserKey registry{L"commands"};
    ScratchFolder scratch{L"commands"};
    std::wstring folder;
    LoadedLibrary library;
    Wrl::ComPtr<IExplorerCommand> root;
    std::vector<Wrl::ComPtr<IExplorerCommand>> commands;
};

// ---------------------------------------------------------------------------
// Visibility, titles and icons.

struct Shown {
    Command command;
    std::wstring title;
    std::wstring icon; // empty: the default icon
};

// `shown` lists the visible commands completely and in menu order. A command left out of it is
// expected to be hidden, and a switch left out of `switches` is written as 0.
struct MenuCase {
    const char* name;
    std::vector<const wchar_t*> selection;
    std::set<std::wstring> switches;
    bool fast;
    std::vector<Shown> shown;
};

std::set<std::wstring> AllSwitches()
{
    return std::set<std::wstring>(std::begin(kSwitches), std::end(kSwitches));
}

TEST_F(CommandTest, MenuForSelectionAndOptions)
{
    const std::wstring drevel427 = HostIcon(L"Drevel64.dll", 427);
    const std::wstring drevel426 = HostIcon(L"Drevel64.dll", 426);
    const std::wstring fastIcon = HostIcon(L"Drevel64.dll", 430);
    // Files that are not all archives: the add commands, named after the folder.
    const std::vector<Shown> filesOfTheFolder = {
        {MektoMake, L"A&dd with Mekto...", L""},
        {AdminMake, L"Compress using administrator authorit&y...", drevel426},
        {NameMake, L"Compress to \"d.zip\"(&Q)", L""},
        {EachFolderMake, L"Compress separately &using each filename", L""},
        {ExeMake, L"Convert to EXE file(&K)...", L""},
        {AttachEmail, L"Compress to \"d.zip\" and emai&l...", L""}};
    // Several rows turn on more than they expect to see, which pins down the conditions beside the
    // switches. With everything on, a.zip gets neither EachExtract nor IsoMount. The disk.iso row
    // has ContextMenuOnFiles1 on and still expects no MektoMake, as .iso is one of the archive
    // extensions. One document beside an archive is enough to give the menu for files.
    const std::vector<MenuCase> cases = {
        {"one ZIP, everything on",
         {L"a.zip"},
         AllSwitches(),
         false,
         {{CurrentExtract, L"&Extract here", L""},
          {MektoExtract, L"Extract opening &Mekto...", L""},
          {ProtectExtract, L"Extract to Sa&fe Folder...", drevel427},
          {SmartExtract, L"&Smart Extraction", L""},
          {NameExtract, L"Extract to \"a\"(&W)", L""},
          {MektoMake, L"A&dd with Mekto...", L""},
          {AdminMake, L"Compress using administrator authorit&y...", drevel426},
          // a.zip itself is the first candidate, so the name moves on.
          {NameMake, L"Compress to \"a (2).zip\"(&Q)", L""},
          {ExeMake, L"Convert to EXE file(&K)...", L""},
          {AttachEmail, L"Ema&il to...", L""}}},
        {"one ZIP with fast extraction: the fast icon",
         {L"a.zip"},
         {L"ContextMenuOnArchive1"},
         true,
         {{MektoExtract, L"Extract opening &Mekto...", fastIcon}}},
        {"two archives: each-extract instead of name-extract",
         {L"a.zip", L"e.RAR"},
         {L"ContextMenuOnArchive3", L"ContextMenuOnArchive2"},
         false,
         {{CurrentExtract, L"&Extract here", L""},
          {EachExtract, L"Extract each to separate folder with filename(&R)", L""}}},
        {"two documents",
         {L"report.docx", L"notes.txt"},
         AllSwitches(),
         false,
         filesOfTheFolder},
        {"one folder",
         {L"photos"},
         AllSwitches(),
         false,
         {{MektoMake, L"A&dd with Mekto...", L""},
          {AdminMake, L"Compress using administrator authorit&y...", drevel426},
          {NameMake, L"Compress to \"photos.zip\"(&Q)", L""},
          {ExeMake, L"Convert to EXE file(&K)...", L""},
          {AttachEmail, L"Compress to \"photos.zip\" and emai&l...", L""}}},
        {"two folders",
         {L"photos", L"music"},
         {L"ContextMenuOnFiles3"},
         false,
         {{EachFolderMake, L"Compress separately using each f&older name", L""}}},
        {"a disc image",
         {L"disk.iso"},
         {L"ContextMenuOnArchive2", L"ContextMenuExtra5", L"ContextMenuOnFiles1"},
         false,
         {{CurrentExtract, L"&Extract here", L""}, {IsoMount, L"Mount to Virtual Drive(&B)", L""}}},
        {"a file and a folder: no compress-each",
         {L"notes.txt", L"photos"},
         {L"ContextMenuOnFiles3", L"ContextMenuOnArchive2", L"ContextMenuOnFiles1"},
         false,
         {{MektoMake, L"A&dd with Mekto...", L""}}},
        {"archives with add-on-archives off and add-on-files on",
         {L"a.zip", L"c.arc"},
         {L"ContextMenuOnFiles1", L"ContextMenuOnFiles2", L"ContextMenuExtra2"},
         false,
         {{ExeMake, L"Convert to EXE file(&K)...", L""}}},
        {"mixed archive and document",
         {L"a.zip", L"notes.txt"},
         AllSwitches(),
         false,
         filesOfTheFolder},
        {"nothing on", {L"a.zip"}, {}, false, {}},
    };

    const std::wstring defaultIcon = HostIcon(L"Kestrix.exe", 1028);
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetSwitches(c.switches, c.fast);
        Wrl::ComPtr<IShellItemArray> items = MakeItemArray([&] {
            std::vector<std::wstring> paths;
            for (const wchar_t* name : c.selection)
                paths.push_back(Path(name));
            return paths;
        }());
        ASSERT_TRUE(items);
        // Both lists hold one line for each command, made of number, title and icon, such as "1
        // Extract opening &Mekto... | " followed by the icon location. One comparison then reports
        // missing, surplus and misplaced commands as well as wrong texts.
        std::vector<std::wstring> expected;
        for (const Shown& shown : c.shown)
            expected.push_back(std::to_wstring(shown.command) + L" " + shown.title + L" | " +
                               (shown.icon.empty() ? defaultIcon : shown.icon));
        std::vector<std::wstring> actual;
        for (int command = 0; command < kCommandCount; ++command) {
            // Title and icon are asked for only when the command is visible, so this test says
            // nothing about those of hidden ones.
            if (Visible(Command(command), items.Get()))
                actual.push_back(std::to_wstring(command) + L" " + Title(Command(command), items.Get()) + L" | " +
                                 Icon(Command(command), items.Get()));
        }
        EXPECT_EQ(expected, actual);

        // Starts as enabled, the opposite of what the "nothing on" row expects, so that row also
        // proves that GetState wrote its result.
        EXPCMDSTATE rootState = ECS_ENABLED;
        EXPECT_EQ(S_OK, root->GetState(items.Get(), TRUE, &rootState));
        // The root entry is hidden exactly when none of its sub-commands is shown.
        EXPECT_EQ(c.shown.empty() ? ECS_HIDDEN : ECS_ENABLED, rootState);
    }
}

// The icons the menu names in the program folder's Drevel64.dll are there: the
// library exists and holds each of them.
TEST_F(CommandTest, MenuIconsLieInALibraryThatHoldsThem)
{
    Wrl::ComPtr<IShellItemArray> items = MakeItemArray(std::vector<std::wstring>{Path(L"a.zip")});
    ASSERT_TRUE(items);
    SetSwitches(AllSwitches(), false);
    // Two settings are needed to collect all three locations: these two icons are read with fast
    // extraction off, and the one with id 430 is read for MektoExtract with it on.
    std::set<std::wstring> locations = {Icon(AdminMake, items.Get()), Icon(ProtectExtract, items.Get())};
    SetSwitches({L"ContextMenuOnArchive1"}, true);
    locations.insert(Icon(MektoExtract, items.Get()));
    EXPECT_EQ((std::set<std::wstring>{HostIcon(L"Drevel64.dll", 426), HostIcon(L"Drevel64.dll", 427),
                                      HostIcon(L"Drevel64.dll", 430)}),
              locations);
    for (const std::wstring& location : locations) {
        SCOPED_TRACE(std::string(location.begin(), location.end()));
        // Searches from the end, since the folder part of the path may itself contain ",-". The
        // two separator characters are skipped below, so ",-426" gives 426.
        const size_t comma = location.rfind(L",-");
        ASSERT_NE(std::wstring::npos, comma);
        const std::wstring library = location.substr(0, comma);
        const int id = std::stoi(location.substr(comma + 2));
        // Loading as a data file maps the library for its resources without running its DllMain.
        HMODULE module = ::LoadLibraryExW(library.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(nullptr, module);
        // An icon id names a group resource; the single images below it have the type RT_ICON and
        // ids of their own.
        EXPECT_NE(nullptr, ::FindResourceW(module, MAKEINTRESOURCEW(id), RT_GROUP_ICON));
        HICON icon = nullptr;
        // A negative index makes ExtractIconExW look for the resource id and not for the position.
        // This repeats the check by way of the shell, and the icon it returns belongs to the
        // caller.
        EXPECT_EQ(1u, ::ExtractIconExW(library.c_str(), -id, nullptr, &icon, 1));
        if (icon)
            ::DestroyIcon(icon);
        ::FreeLibrary(module);
    }
}

TEST_F(CommandTest, LongArchiveNamesAreShortenedInTitles)
{
    // 45 characters, well above the 29 that a title may show of a name.
    const std::wstring longName = L"quarterly results of the northern region 2026";
    scratch.MakeFile(L"d\\" + longName + L".zip");
    SetSwitches(AllSwitches(), false);
    Wrl::ComPtr<IShellItemArray> items = MakeItemArray({Path(longName + L".zip")});
    ASSERT_TRUE(items);

    const std::wstring title = Title(NameExtract, items.Get());
    const std::wstring prefix = L"Extract to \"";
    const std::wstring suffix = L"\"(&W)";
    ASSERT_EQ(prefix, title.substr(0, prefix.size())) << Narrow(title);
    ASSERT_EQ(suffix, title.substr(title.size() - suffix.size())) << Narrow(title);
    // What remains between the fixed parts is the name as shown. The two assertions before it make
    // sure that the fixed parts are really there.
    const std::wstring shown = title.substr(prefix.size(), title.size() - prefix.size() - suffix.size());
    EXPECT_LE(shown.size(), 29u) << Narrow(shown);
    // The shortened form has to keep the beginning of the name, here "qua".
    EXPECT_EQ(longName.substr(0, 3), shown.substr(0, 3)) << Narrow(shown);

    // The compress title keeps room for the extension within its limit.
    const std::wstring compress = Title(NameMake, items.Get());
    // The fixed text is 18 characters long, so the whole title may have 18 + 29 = 47. The
    // extension counts toward the 29, unlike in the extract title, which shows none.
    EXPECT_LE(compress.size(), std::wstring(L"Compress to \"\"(&Q)").size() + 29) << Narrow(compress);
    // The closing quote in the search text shows that the extension stands whole at the end of the
    // name, not cut off with the rest.
    EXPECT_NE(std::wstring::npos, compress.find(L".zip\"")) << Narrow(compress);
}

TEST_F(CommandTest, NothingIsShownWithoutSlowOperationsOrStoredOptions)
{
    Wrl::ComPtr<IShellItemArray> items = Items({L"a.zip"});
    // No option stored at all: every switch counts as off.
    EXPCMDSTATE state = ECS_ENABLED;
    EXPECT_EQ(S_OK, root->GetState(items.Get(), TRUE, &state));
    EXPECT_EQ(ECS_HIDDEN, state);

    SetSwitches(AllSwitches(), false);
    // FALSE forbids slow work. The root is expected to answer at once with S_OK and hidden, not
    // with E_PENDING, which would ask the caller to try again.
    EXPECT_EQ(S_OK, root->GetState(items.Get(), FALSE, &state));
    EXPECT_EQ(ECS_HIDDEN, state);
    // Only the slow-work argument differs from the call before, so it alone accounts for the
    // change to enabled.
    EXPECT_EQ(S_OK, root->GetState(items.Get(), TRUE, &state));
    EXPECT_EQ(ECS_ENABLED, state);

    // A switch of the wrong type or size is off as well.
    const DWORD64 wide = 1;
    // Sets all switches to 0 first, so the two values written next are the only ones that could
    // show a command.
    SetSwitches({}, false);
    SetConfigValue(L"ContextMenuExtra2", REG_QWORD, &wide, sizeof(wide));
    // The 4 bytes are the character and its terminator. That is also the size of a DWORD, so here
    // the type has to give the value away, while the REG_QWORD above differs in both type and
    // size.
    SetConfigValue(L"ContextMenuExtra3", REG_SZ, L"1", 4);
    EXPECT_EQ(S_OK, root->GetState(items.Get(), TRUE, &state));
    EXPECT_EQ(ECS_HIDDEN, state);
}

TEST_F(CommandTest, SelectionsWithoutItemsOrPaths)
{
    SetSwitches(AllSwitches(), false);
    // The inner ComPtr holds a reference of its own, so the item outlives the temporary that Make
    // returned.
    Wrl::ComPtr<IShellItemArray> virtualOnly = Wrl::Make<FakeItemArray>(
        std::vector<Wrl::ComPtr<IShellItem>>{Wrl::ComPtr<IShellItem>(Wrl::Make<VirtualItem>().Get())}, false);
    Wrl::ComPtr<IShellItemArray> failingCount =
        Wrl::Make<FakeItemArray>(std::vector<Wrl::ComPtr<IShellItem>>{}, true);

    // The cast gives all three elements one type; a bare nullptr would keep the list's type from
    // being deduced.
    for (IShellItemArray* items : {static_cast<IShellItemArray*>(nullptr), virtualOnly.Get(), failingCount.Get()}) {
        std::vector<int> visible;
        for (int command = 0; command < kCommandCount; ++command) {
            if (Visible(Command(command), items))
                visible.push_back(command);
        }
        // Not archives, so the add commands for files show; the name-based
        // ones name nothing.
        EXPECT_EQ((std::vector<int>{MektoMake, AdminMake, NameMake, ExeMake, AttachEmail}), visible);
    }
    // With no item to take a name from, the title is the pattern itself with its placeholder left
    // in. NameExtract is not among the visible commands here, so this asks a hidden one.
    EXPECT_EQ(L"Extract to \"%s\"(&W)", Title(NameExtract, nullptr));

    // Choosing a command for items without paths writes and starts nothing.
    for (int command = 0; command < kCommandCount; ++command)
        EXPECT_EQ(S_OK, commands[command]->Invoke(virtualOnly.Get(), nullptr)) << command;
    // The calls above report S_OK although they hand nothing over, so the empty keys are the real
    // evidence.
    EXPECT_TRUE(SubKeyNames(kContextKey).empty());
    EXPECT_TRUE(SubKeyNames(kKestrixKey).empty());
    // A null array is an invalid argument to NameExtract, whereas an array whose items have no
    // paths is accepted and ignored.
    EXPECT_EQ(E_INVALIDARG, commands[NameExtract]->Invoke(nullptr, nullptr));
}

// Vorlick.dll below a program folder that lacks Mekto.exe and Kestrix.exe.
class MissingProgramTest : public CommandTest {
protected:
    // The library lies one folder below the program folder, and the programs are looked for in the
    // parent of Shell. The test therefore expects the message to name them directly below
    // VORLICK_EMPTY_HOST_DIR.
    MissingProgramTest() : CommandTest(std::wstring(VORLICK_EMPTY_HOST_DIR) + L"\\Shell\\Vorlick.dll") {}
};

// A command whose program cannot be started says so, naming the program, and
// leaves no section behind for nobody.
TEST_F(MissingProgramTest, AProgramThatCannotStartIsNamedInAMessage)
{
    Wrl::ComPtr<IShellItemArray> items = Items({L"a.zip"});
    // The fast switch selects the program: a.zip is of a kind Kestrix extracts, so true leads to
    // Kestrix.exe and false to Mekto.exe.
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "Kestrix.exe" : "Mekto.exe");
        SetSwitches(AllSwitches(), fast);
        std::wstring shown;
        // Invoke does not return while its message box is open, so the box is answered from the
        // second callback.
        const HRESULT result = MektoTest::RunDriven(
            L"Mekto", [&] { return commands[MektoExtract]->Invoke(items.Get(), nullptr); },
            [&](HWND box) {
                // The text is read before the click, because the click closes the box.
                shown = MektoTest::MessageTextOf(box);
                MektoTest::Click(box, IDOK);
            });
        // The failed start is reported to the user only; the caller still gets S_OK.
        EXPECT_EQ(S_OK, result);
        const std::wstring program = std::wstring(VORLICK_EMPTY_HOST_DIR) + (fast ? L"\\Kestrix.exe" : L"\\Mekto.exe");
        EXPECT_NE(std::wstring::npos, shown.find(L"could not be started")) << Narrow(shown);
        EXPECT_NE(std::wstring::npos, shown.find(program)) << Narrow(shown);
        // The section was written before the start was attempted, so an empty key here means that
        // it was deleted again.
        EXPECT_TRUE(SubKeyNames(kContextKey).empty());
        EXPECT_TRUE(SubKeyNames(kKestrixKey).empty());
    }
}

TEST_F(CommandTest, EnumeratorHandsOutCommandsInBatches)
{
    Wrl::ComPtr<IEnumExplorerCommand> enumerator;
    ASSERT_EQ(S_OK, root->EnumSubCommands(enumerator.ReleaseAndGetAddressOf()));
    IExplorerCommand* batch[10] = {};
    // Starts at a value that no call can deliver, so a count that was never written is noticed.
    ULONG fetched = 99;
    // Each pointer handed out carries a reference that the test must give back. Only the first
    // `count` slots may be released, since those behind them are null or left over from an earlier
    // batch.
    auto release = [&](ULONG count) {
        for (ULONG i = 0; i < count; ++i)
            batch[i]->Release();
    };

    EXPECT_EQ(S_OK, enumerator->Next(5, batch, &fetched));
    EXPECT_EQ(5u, fetched);
    // Compares pointers: the enumerator hands out the same objects that SetUp received, not new
    // ones for each round.
    EXPECT_EQ(commands[0].Get(), batch[0]);
    EXPECT_EQ(commands[4].Get(), batch[4]);
    release(fetched);

    // The root hands out the same enumerator, where it stands.
    Wrl::ComPtr<IEnumExplorerCommand> again;
    ASSERT_EQ(S_OK, root->EnumSubCommands(again.ReleaseAndGetAddressOf()));
    EXPECT_EQ(enumerator.Get(), again.Get());

    // Five of the 13 are gone, so a request for ten gets the remaining 8 and S_FALSE.
    EXPECT_EQ(S_FALSE, again->Next(10, batch, &fetched));
    EXPECT_EQ(8u, fetched);
    EXPECT_EQ(commands[5].Get(), batch[0]);
    // The batch starts at command 5, so its eighth entry is 5 + 7 = 12, the last command.
    EXPECT_EQ(commands[12].Get(), batch[7]);
    release(fetched);

    // The other pointer to the same enumerator is at the end as well. That is S_FALSE with a count
    // of 0, not an error.
    EXPECT_EQ(S_FALSE, enumerator->Next(10, batch, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(E_NOTIMPL, enumerator->Skip(1));
    Wrl::ComPtr<IEnumExplorerCommand> clone;
    EXPECT_EQ(E_NOTIMPL, enumerator->Clone(clone.ReleaseAndGetAddressOf()));
    EXPECT_FALSE(clone);

    EXPECT_EQ(S_OK, enumerator->Reset());
    // By the COM rule for enumerators the count pointer may be null only when a single element is
    // requested. With no count reported, the release below names the 1 itself.
    EXPECT_EQ(S_OK, enumerator->Next(1, batch, nullptr));
    EXPECT_EQ(commands[0].Get(), batch[0]);
    release(1);
}

// ---------------------------------------------------------------------------
// What each command writes and starts.

struct InvokeCase {
    const char* name;
    Command command;
    std::vector<const wchar_t*> selection;
    // Whether UseFastExtraction is on. It does not settle the target alone, which is why
    // `toKestrix` is a field of its own.
    bool fast;
    std::map<std::wstring, DWORD> dwords;          // options besides the fast switch
    std::map<std::wstring, std::wstring> texts;    // text options
    bool toKestrix;
    // The values expected, with "<d>" standing for the fixture folder.
    std::vector<RawValue> values;
    // True adds the digest argument to the expected command line.
    bool elevated;
};

// Replaces each "<d>" and continues behind the inserted folder, so inserted text is not searched
// again. With the folder C:\s\d, "<d>\a.zip" becomes "C:\s\d\a.zip".
std::wstring Expand(std::wstring text, const std::wstring& folder)
{
    const std::wstring token = L"<d>";
    for (size_t at = text.find(token); at != std::wstring::npos; at = text.find(token, at + folder.size()))
        text.replace(at, token.size(), folder);
    return text;
}

RawValue T(const wchar_t* name, const wchar_t* text)
{
    return TextValue(name, text);
}

// The digest an elevated program checks, computed by the suite's one
// function from the section as stored.
std::wstring StoredDigest(const std::wstring& section, const std::vector<RawValue>& stored)
{
    std::vector<Base::RequestValue> values;
    for (const RawValue& value : stored)
        values.push_back({value.name, value.type, value.data});
    // The section's name goes into the computation beside the name, type and data of each value.
    return Base::ComputeRequestDigest(section, values);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// InvokeCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const InvokeCase& c, std::ostream* out)
{
    *out << c.name;
}

// Each row of kInvokeCases runs as a test of its own with its own SetUp and TearDown, which lets
// the body expect exactly one section.
class InvokeTest : public CommandTest, public ::testing::WithParamInterface<InvokeCase> {};

TEST_P(InvokeTest, WritesTheSectionAndStartsTheProgram)
{
    const InvokeCase& c = GetParam();
    // All menu switches are off, so the command runs although the menu would not show it. Invoke
    // is expected to follow the fast switch and the options, not the visibility.
    SetSwitches({}, c.fast);
    for (const auto& [name, value] : c.dwords)
        SetConfigDword(name.c_str(), value);
    // The size is in bytes and includes the terminator: "zip" gives (3 + 1) * 2 = 8.
    for (const auto& [name, text] : c.texts)
        SetConfigValue(name.c_str(), REG_SZ, text.c_str(), DWORD((text.size() + 1) * 2));

    std::vector<std::wstring> paths;
    for (const wchar_t* name : c.selection)
        paths.push_back(Path(name));
    Wrl::ComPtr<IShellItemArray> items = MakeItemArray(paths);
    ASSERT_TRUE(items);
    ASSERT_EQ(S_OK, commands[c.command]->Invoke(items.Get(), nullptr));

    const std::wstring parent = c.toKestrix ? kKestrixKey : kContextKey;
    // The key of the other program must stay empty; a request goes to one of the two, never to
    // both.
    EXPECT_TRUE(SubKeyNames(c.toKestrix ? kContextKey : kKestrixKey).empty());
    const std::vector<std::wstring> sections = SubKeyNames(parent);
    ASSERT_EQ(1u, sections.size());
    const std::wstring section = sections[0];
    // Four digits for the year, five fields of two digits and three for the milliseconds: 4 + 10 +
    // 3 = 17.
    EXPECT_EQ(17u, section.size());
    for (wchar_t digit : section)
        EXPECT_TRUE(std::iswdigit(digit)) << Narrow(section);

    std::vector<RawValue> expected;
    // Taken by value, because the placeholder is replaced in the copy and the table row must stay
    // as it is.
    for (RawValue value : c.values) {
        // Only single texts can contain the folder placeholder. Counts and the statistics lists
        // are compared as the row gives them.
        if (value.type == REG_SZ) {
            std::wstring text(reinterpret_cast<const wchar_t*>(value.data.data()), value.data.size() / 2);
            value = TextValue(value.name, Expand(text, folder));
        }
        expected.push_back(value);
    }
    // The registry lists values in an order of its own, so they are matched by
    // name.
    const std::vector<RawValue> stored = ReadValues(parent + L"\\" + section);
    // Together with the search below this rules out surplus values: the expected names are
    // distinct, so when the counts agree and each name is found, nothing else can be in the
    // section.
    EXPECT_EQ(expected.size(), stored.size());
    for (const RawValue& want : expected) {
        auto found = std::find_if(stored.begin(), stored.end(),
                                  [&want](const RawValue& value) { return value.name == want.name; });
        // Fatal, because the lines after it dereference the iterator.
        ASSERT_NE(stored.end(), found) << Narrow(want.name) << " is missing";
        EXPECT_EQ(want.type, found->type) << Narrow(want.name);
        EXPECT_EQ(want.data, found->data) << Narrow(want.name);
    }

    // The two programs take the section's name differently: Kestrix as a quoted option value,
    // Mekto as a bare word after /context.
    std::wstring arguments = c.toKestrix ? L"--extract --section=\"" + section + L"\"" : L"/context " + section;
    if (c.elevated) {
        // Computed from what was read back from the registry, not from the expected values, just
        // as the started program has only the stored section to go by.
        const std::wstring digest = StoredDigest(section, stored);
        // 64 hexadecimal digits stand for 32 bytes.
        ASSERT_EQ(64u, digest.size());
        arguments += (c.toKestrix ? L" --requestdigest=" : L" /digest=") + digest;
    }
    // Invoke does not wait for the program it starts, so the record may appear some time after it
    // has returned.
    const std::wstring record = WaitForRecord(scratch.Path() + (c.toKestrix ? L"\\Kestrix.exe.txt" : L"\\Mekto.exe.txt"));
    ASSERT_FALSE(record.empty()) << "the program was not started";
    EXPECT_EQ(Narrow(arguments), Narrow(ArgumentsOf(record)));
}

// The section Mekto.exe is given, in the order it is written: the command,
// its base path, the sources (names in the fixture folder) and, for the
// commands that count one, the statistics code.
std::vector<RawValue> ForMekto(const wchar_t* command, const wchar_t* base, const std::vector<const wchar_t*>& sources,
                               const wchar_t* statistics = nullptr)
{
    // SourceCount is derived from the list, so it always agrees with the numbered values: two
    // sources give 2, Source0 and Source1.
    std::vector<RawValue> values = {T(L"Command", command), T(L"BaseDirectory", base),
                                    DwordValue(L"SourceCount", DWORD(sources.size()))};
    // Without a code the value is absent altogether, not present and empty; the comparison of
    // counts in the test depends on that.
    if (statistics)
        values.push_back(MultiValue(L"Statistics", {statistics}));
    for (size_t i = 0; i < sources.size(); ++i)
        values.push_back(TextValue(L"Source" + std::to_wstring(i), std::wstring(L"<d>\\") + sources[i]));
    return values;
}

// The section Kestrix.exe is given, in the order it is written: the
// statistics codes, the archives (names in the fixture folder), the run count
// and then the command's own options.
std::vector<RawValue> ForKestrix(const std::vector<std::wstring>& statistics, const std::vector<const wchar_t*>& files,
                                 const std::vector<RawValue>& options = {})
{
    // `count` follows from the file list in the same way: two files give 2, file0 and file1.
    std::vector<RawValue> values = {MultiValue(L"statistics", statistics), DwordValue(L"count", DWORD(files.size()))};
    for (size_t i = 0; i < files.size(); ++i)
        values.push_back(TextValue(L"file" + std::to_wstring(i), std::wstring(L"<d>\\") + files[i]));
    // Present for every Kestrix request, whatever the command, and stored as the text "1", not as
    // a number.
    values.push_back(T(L"addruncount", L"1"));
    values.insert(values.end(), options.begin(), options.end());
    return values;
}

const InvokeCase kInvokeCases[] = {
    {"CurrentExtractToMekto", CurrentExtract, {L"a.zip", L"b.zip"}, false, {}, {}, false,
     ForMekto(L"extract", L"<d>\\", {L"a.zip", L"b.zip"}, L"Qvt1215_002"), false},
    {"CurrentExtractToKestrix", CurrentExtract, {L"a.zip", L"b.zip"}, true, {}, {}, true,
     ForKestrix({L"Qvt1087_002", L"Qvt1215_002"}, {L"a.zip", L"b.zip"},
                {T(L"createfolder", L"0"), T(L"destination", L"<d>"), T(L"openfolder", L"0")}),
     false},
    {"MektoExtractToKestrixWithoutDestination", MektoExtract, {L"a.zip", L"e.RAR"}, true, {}, {}, true,
     ForKestrix({L"Qvt1087_001", L"Qvt1215_001"}, {L"a.zip", L"e.RAR"}), false},
    {"MektoExtractOfANonFastKindGoesToMekto", MektoExtract, {L"a.zip", L"c.arc"}, true, {}, {}, false,
     ForMekto(L"extractmekto", L"<d>\\", {L"a.zip", L"c.arc"}, L"Qvt1215_001"), false},
    {"ProtectExtractToMektoElevated", ProtectExtract, {L"a.zip"}, false, {}, {}, false,
     ForMekto(L"extractprotection", L"<d>\\", {L"a.zip"}, L"Qvt1215_005"), true},
    {"ProtectExtractToKestrixElevated", ProtectExtract, {L"a.zip"}, true, {}, {}, true,
     ForKestrix({L"Qvt110_003", L"Qvt1215_005"}, {L"a.zip"}, {T(L"protection", L"1")}), true},
    {"SmartExtractAlwaysToMekto", SmartExtract, {L"a.zip"}, true, {}, {}, false,
     ForMekto(L"extractsmart", L"<d>\\", {L"a.zip"}, L"Qvt1215_003"), false},
    {"NameExtractToMekto", NameExtract, {L"a.zip"}, false, {}, {}, false,
     ForMekto(L"extract", L"<d>\\a\\", {L"a.zip"}, L"Qvt1215_002"), false},
    {"NameExtractToKestrix", NameExtract, {L"a.zip"}, true, {}, {}, true,
     ForKestrix({L"Qvt1087_002", L"Qvt1215_002"}, {L"a.zip"},
                {T(L"createfolder", L"1"), T(L"destination", L"<d>"), T(L"openfolder", L"0")}),
     false},
    {"EachExtractToMekto", EachExtract, {L"a.zip", L"b.zip"}, false, {}, {}, false,
     ForMekto(L"extracteach", L"<d>\\", {L"a.zip", L"b.zip"}, L"Qvt1215_004"), false},
    {"EachExtractToKestrix", EachExtract, {L"a.zip", L"b.zip"}, true, {}, {}, true,
     ForKestrix({L"Qvt1087_004", L"Qvt1215_004"}, {L"a.zip", L"b.zip"},
                {T(L"createfolder", L"1"), T(L"destination", L"<d>"), T(L"openfolder", L"0")}),
     false},
    {"MektoMakeOnAnArchiveNamesTheArchive", MektoMake, {L"a.zip"}, false, {}, {{L"LastCompressFormat", L"zip"}},
     false, ForMekto(L"compressmekto", L"<d>\\a.zip", {L"a.zip"}, L"Qvt1215_006"), false},
    {"AdminMakeWithTheLastFormatElevated", AdminMake, {L"report.docx"}, false, {}, {{L"LastCompressFormat", L"7z"}},
     false, ForMekto(L"compressmekto", L"<d>\\report.7z", {L"report.docx"}, L"Qvt1215_006"), true},
    {"NameMakeAvoidsAnExistingArchive", NameMake, {L"report.docx"}, false, {{L"DefaultArchiveFormat", 0}}, {},
     false, ForMekto(L"compress", L"<d>\\report (2).zip", {L"report.docx"}, L"Qvt1215_007"), false},
    {"NameMakeOfAFolderWithTheDefaultFormat", NameMake, {L"photos"}, false, {{L"DefaultArchiveFormat", 1}}, {},
     false, ForMekto(L"compress", L"<d>\\photos.kob", {L"photos"}, L"Qvt1215_007"), false},
    {"EachFolderMake", EachFolderMake, {L"photos", L"music"}, false, {}, {}, false,
     ForMekto(L"compresseach", L"<d>\\", {L"photos", L"music"}, L"Qvt1215_008"), false},
    {"ExeMake", ExeMake, {L"notes.txt"}, false, {}, {}, false,
     ForMekto(L"makesfx", L"<d>\\", {L"notes.txt"}, L"Qvt1215_009"), false},
    // Mail counts no statistics.
    {"AttachEmailOfArchives", AttachEmail, {L"a.zip", L"b.zip"}, false, {}, {}, false,
     ForMekto(L"mail", L"<d>\\", {L"a.zip", L"b.zip"}), false},
    {"AttachEmailCompressesOtherFilesFirst", AttachEmail, {L"notes.txt"}, false, {{L"DefaultArchiveFormat", 7}}, {},
     false, ForMekto(L"addmail", L"<d>\\notes.zip", {L"notes.txt"}), false},
    {"IsoMount", IsoMount, {L"disk.iso"}, false, {}, {}, false,
     ForMekto(L"mountimage", L"<d>\\", {L"disk.iso"}), false},
};

// The row's name becomes part of the test's name, as in
// Commands/InvokeTest.WritesTheSectionAndStartsTheProgram/IsoMount. GoogleTest therefore needs the
// names to be unique and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Commands, InvokeTest, ::testing::ValuesIn(kInvokeCases),
                         [](const ::testing::TestParamInfo<InvokeCase>& info) { return info.param.name; });

} // namespace
