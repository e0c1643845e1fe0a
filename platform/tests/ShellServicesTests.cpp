/*
 * Runs the shell wrappers on real files, folders and registry keys and checks the result words and
 * output strings they give back. Temporary folders and keys are removed by the destructors of two
 * helper classes, so they also go when an ASSERT leaves a test early. The tests for refused paths
 * then look at the disk to see that nothing was deleted or moved. Two tests change the current
 * folder, which the whole process shares, and put it back before their temporary folder is
 * removed.
 */
#include "platform/ShellServices.h"

#include "platform/UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <string>

using namespace Base::Result;

namespace {

// Makes a folder for one test and deletes it with everything inside when it goes out of scope.
class TempFolder {
public:
    TempFolder()
    {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        // GetTempPathW ends its result with a backslash, so the name follows directly. The process
        // id keeps programs that run side by side apart, and the tick count separates folders made
        // at different times.
        path_ = std::wstring(temp) + L"mekto-shell-" + std::to_wstring(::GetCurrentProcessId()) + L"-"
            + std::to_wstring(::GetTickCount64());
        ::CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~TempFolder()
    {
        std::wstring list = path_;
        // SHFileOperationW reads pFrom as a list of paths that ends with an additional null;
        // without it, the function would read on past the path.
        list.append(2, L'\0');
        SHFILEOPSTRUCTW request = {};
        request.wFunc = FO_DELETE;
        request.pFrom = list.c_str();
        // No dialog may appear, because nobody is there to answer it.
        request.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
        ::SHFileOperationW(&request);
    }
    // Only joins the strings and creates nothing; the name may hold several parts, such as
    // "into\\b.txt".
    std::wstring operator/(const wchar_t* name) const { return path_ + L"\\" + name; }

private:
    std::wstring path_;
};

// True for files and folders alike.
bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The file is opened without sharing, so the handle must not live longer than this function: a
// test moves or deletes the file right afterwards.
void CreateEmptyFile(const std::wstring& path)
{
    Base::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but goes
    // on.
    ASSERT_TRUE(file.valid());
}

// FOF_ALLOWUNDO is left out, so items are deleted for good and do not go to the recycle bin.
constexpr unsigned short kQuietDelete = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;

// Registry keys of a test, removed again at the end.
class ClassKeys {
public:
    ~ClassKeys()
    {
        // Each recorded key is the top of what a Set call added, so deleting its tree takes the
        // subkeys and values below it as well.
        for (const auto& [root, key] : created_)
            ::RegDeleteTreeW(root, key.c_str());
    }
    // A null name sets the key's default value.
    void Set(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value)
    {
        // Only what this test creates goes again: the shallowest part of the
        // path that does not exist yet (never "SOFTWARE" of the whole hive).
        const std::wstring created = FirstMissingKey(root, key);
        // Worked out before the key is created, since afterwards no part would be missing. It is
        // empty when the whole path exists, as in the second Set on .mektofits under
        // HKEY_CLASSES_ROOT, which the list already covers.
        if (!created.empty())
            created_.emplace_back(root, created);
        Base::UniqueRegKey handle;
        ASSERT_EQ(::RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, handle.put(), nullptr),
                  ERROR_SUCCESS);
        // The size is in bytes and includes the ending null: 39 characters give (39 + 1) * 2 = 80.
        ASSERT_EQ(::RegSetValueExW(handle.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

private:
    // Tries ever longer prefixes of the path and returns the first that cannot be opened. If
    // "MektoTest1.File" does not exist, "MektoTest1.File\\shell\\open\\command" gives
    // "MektoTest1.File", so one deletion removes the whole branch.
    static std::wstring FirstMissingKey(HKEY root, const std::wstring& key)
    {
        // The loop has no condition because it ends by returning. For a key without a backslash,
        // end is npos at once and the full key is the only prefix tried.
        for (std::size_t end = key.find(L'\\');; end = key.find(L'\\', end + 1)) {
            const std::wstring prefix = key.substr(0, end);
            HKEY opened = nullptr;
            if (::RegOpenKeyExW(root, prefix.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
                return prefix;
            ::RegCloseKey(opened);
            if (end == std::wstring::npos)
                return {};
        }
    }

    std::vector<std::pair<HKEY, std::wstring>> created_;
};

} // namespace

TEST(ShellServices, ShellResultsBecomeResultWords)
{
    // Several shell codes share one word: 2, 124 and 1026 all mean FileNotFound. Codes without a
    // word of their own, here the last three, give 0.
    const std::pair<int, Base::ResultWord> cases[] = {
        {0, Success},           {2, FileNotFound},     {124, FileNotFound},   {1026, FileNotFound},
        {3, PathNotFound},      {123, PathNotFound},   {5, AccessDenied},     {120, AccessDenied},
        {14, OutOfMemory},      {32, SharingViolation}, {80, AlreadyExists},  {112, DiskFull},
        {206, NameTooLong},     {1223, 0},             {0x71, 0},             {-1, 0},
    };
    for (const auto& [shell, word] : cases)
        EXPECT_EQ(ShellResultToCode(shell), word) << shell;
}

TEST(ShellServices, TypeQueriesUseTheExtensionOnly)
{
    // Only the part from the last dot on is kept, behind a fixed "temp". A name without a dot is
    // passed on whole, and a dot at the end stays.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"report.final.docx", L"temp.docx"},
        {L"README", L"README"},
        {L".profile", L"temp.profile"},
        {L"name.", L"temp."},
    };
    for (const auto& [name, query] : cases)
        EXPECT_EQ(ShellTypeQueryName(name), query);
}

TEST(ShellServices, FolderIconAndTypeNameAreCachedAndSharedWithFolders)
{
    const std::wstring typeName = GetFolderTypeName();
    EXPECT_FALSE(typeName.empty());
    // With the folder flag set, the ".zip" in the name plays no part.
    EXPECT_EQ(GetFileTypeName(L"anything.zip", true), typeName);
    const int icon = GetFolderIconIndex();
    EXPECT_EQ(GetFileIconIndex(L"anything.zip", true), icon);
    EXPECT_EQ(GetFolderIconIndex(), icon);
    EXPECT_FALSE(GetFileTypeName(L"report.final.docx", false).empty());
}

TEST(ShellServices, DeleteRemovesAFolderNamedWithATrailingBackslash)
{
    TempFolder folder;
    const std::wstring target = folder / L"x";
    ASSERT_TRUE(::CreateDirectoryW(target.c_str(), nullptr));
    // A file inside makes sure that a folder with content is deleted too.
    CreateEmptyFile(target + L"\\inside.txt");

    EXPECT_EQ(ShellDelete((target + L"\\").c_str(), kQuietDelete), Success);
    EXPECT_FALSE(Exists(target));
    // The same folder again, now gone: a missing target is reported and not taken for success.
    EXPECT_EQ(ShellDelete(target.c_str(), kQuietDelete), FileNotFound);
}

TEST(ShellServices, WholeDrivesAndEmptySourcesAreRefused)
{
    // Without its '\' a root names the current folder of its drive: that
    // folder is the one that would go.
    TempFolder folder;
    const std::wstring current = folder / L"current";
    ASSERT_TRUE(::CreateDirectoryW(current.c_str(), nullptr));
    wchar_t previous[MAX_PATH] = {};
    // Kept so that it can be restored: Windows does not remove a folder that is a process's
    // current one, and the temporary folder's destructor has to delete this one.
    ASSERT_NE(::GetCurrentDirectoryW(MAX_PATH, previous), 0u);
    ASSERT_TRUE(::SetCurrentDirectoryW(current.c_str()));
    // The drive letter and its colon, such as "C:".
    const std::wstring drive = current.substr(0, 2);

    for (const std::wstring& root : {drive, drive + L"\\"}) {
        EXPECT_EQ(ShellDelete(root.c_str(), kQuietDelete), Base::Result::BadArgument);
        EXPECT_EQ(ShellRecycle(root.c_str()), Base::Result::BadArgument);
        EXPECT_EQ(ShellMove(root.c_str(), (folder / L"elsewhere").c_str()), Base::Result::BadArgument);
    }
    EXPECT_EQ(ShellDelete(L"", kQuietDelete), Base::Result::BadArgument);
    EXPECT_EQ(ShellDelete(nullptr, kQuietDelete), Base::Result::BadArgument);
    ::SetCurrentDirectoryW(previous);
    // Shows that the bare drive name was not resolved to the current folder and deleted.
    EXPECT_TRUE(Exists(current));
}

TEST(ShellServices, WholeVolumesInAnySpellingAreRefused)
{
    // Runs from a ctest entry that links a drive of the prefix to a scratch
    // folder holding keep.txt and sub\: should a root slip through the guard,
    // that folder is what goes, never a real drive.
    wchar_t drive[8] = {};
    if (!::GetEnvironmentVariableW(L"MEKTO_SCRATCH_DRIVE", drive, 8))
        GTEST_SKIP() << "runs from the scratch-drive ctest entry";
    const std::wstring d = drive;
    // Exactly a letter and a colon, since the spellings below are built by appending to it.
    ASSERT_EQ(d.size(), 2u);
    // These checks must stay ahead of the first delete: they end the test if the drive is not the
    // prepared folder.
    ASSERT_TRUE(Exists(d + L"\\keep.txt")) << "the drive is not the scratch folder";
    ASSERT_TRUE(Exists(d + L"\\sub"));
    TempFolder folder;
    // "\" and "/" name the root of the current drive.
    wchar_t previous[MAX_PATH] = {};
    // The old folder has to be current again before the last loop, which deletes sub and could not
    // do so while the process stands in it.
    ASSERT_NE(::GetCurrentDirectoryW(MAX_PATH, previous), 0u);
    ASSERT_TRUE(::SetCurrentDirectoryW((d + L"\\sub").c_str()));

    // Doubled and mixed slashes, "." and ".." parts that lead back to the root, the root of the
    // current drive, the "\\\\?\\" prefix, and server names with or without a share. For example,
    // "\\sub\\.." goes into sub and out again, which leaves the root.
    const std::wstring roots[] = {
        d,                     d + L"\\",                d + L"\\\\",            d + L"\\\\\\",
        d + L"/",              d + L"//",                d + L"\\/",              d + L"\\.",
        d + L"\\sub\\..",      d + L"\\sub\\..\\",       L"\\",                   L"/",
        L"\\\\",               L"\\.",                   L"\\sub\\..",            L"\\\\?\\" + d + L"\\",
        L"\\\\server",         L"\\\\server\\share",     L"\\\\server\\share\\\\", L"//server/share/",
        L"\\\\?\\UNC\\server\\share", L"",
    };
    const std::wstring elsewhere = folder / L"elsewhere";
    for (const std::wstring& root : roots) {
        EXPECT_EQ(ShellDelete(root.c_str(), kQuietDelete), BadArgument) << root;
        EXPECT_EQ(ShellRecycle(root.c_str()), BadArgument) << root;
        EXPECT_EQ(ShellMove(root.c_str(), elsewhere.c_str()), BadArgument) << root;
        EXPECT_EQ(ShellRename(root.c_str(), elsewhere.c_str()), BadArgument) << root;
    }
    EXPECT_EQ(ShellDelete(nullptr, kQuietDelete), BadArgument);
    ::SetCurrentDirectoryW(previous);
    EXPECT_TRUE(Exists(d + L"\\keep.txt"));
    EXPECT_TRUE(Exists(d + L"\\sub"));
    // A refused move or rename must not have created its target either.
    EXPECT_FALSE(Exists(elsewhere));

    // A folder just below the root, spelt the same odd ways, still goes.
    for (const std::wstring& spelling : {d + L"\\\\sub\\\\", d + L"/sub/", d + L"\\sub\\.\\"}) {
        // Each round deletes sub, so the next one makes it again; in the first round it is still
        // there and Exists lets the check pass.
        ASSERT_TRUE(::CreateDirectoryW((d + L"\\sub").c_str(), nullptr) || Exists(d + L"\\sub"));
        EXPECT_EQ(ShellDelete(spelling.c_str(), kQuietDelete), Success) << spelling;
        EXPECT_FALSE(Exists(d + L"\\sub")) << spelling;
    }
    // The folder sub is made once more after this, because the next run checks for it at its
    // start.
    EXPECT_TRUE(Exists(d + L"\\keep.txt"));
    ::CreateDirectoryW((d + L"\\sub").c_str(), nullptr);
}

TEST(ShellServices, RenameAndMoveReportTheirOutcome)
{
    TempFolder folder;
    const std::wstring original = folder / L"a.txt";
    CreateEmptyFile(original);
    ASSERT_TRUE(::CreateDirectoryW((folder / L"into").c_str(), nullptr));

    EXPECT_EQ(ShellRename(original.c_str(), (folder / L"b.txt").c_str()), Success);
    EXPECT_FALSE(Exists(original));
    EXPECT_TRUE(Exists(folder / L"b.txt"));

    // The target is an existing folder, so the file keeps its name inside it.
    EXPECT_EQ(ShellMove((folder / L"b.txt").c_str(), (folder / L"into\\").c_str()), Success);
    EXPECT_TRUE(Exists(folder / L"into\\b.txt"));

    // A missing source, alone in its folder and in a folder that is missing too.
    for (const wchar_t* missing : {L"gone.txt", L"no-folder\\gone.txt"}) {
        // A missing parent folder also gives FileNotFound here, not PathNotFound.
        EXPECT_EQ(ShellRename((folder / missing).c_str(), (folder / L"c.txt").c_str()), FileNotFound) << missing;
        EXPECT_EQ(ShellMove((folder / missing).c_str(), (folder / L"into").c_str()), FileNotFound) << missing;
        EXPECT_EQ(ShellDelete((folder / missing).c_str(), kQuietDelete), FileNotFound) << missing;
    }
    EXPECT_FALSE(Exists(folder / L"c.txt"));
}

TEST(ShellServices, PathsLongerThanTheBufferAreRefusedNotCut)
{
    TempFolder folder;
    const std::wstring keep = folder / L"keep";
    ASSERT_TRUE(::CreateDirectoryW(keep.c_str(), nullptr));
    // The path starts with an existing folder, so the last check can tell whether a shortened path
    // was acted on.
    const std::wstring tooLong = keep + L"\\" + std::wstring(600, L'y');

    EXPECT_EQ(ShellDelete(tooLong.c_str(), kQuietDelete), NameTooLong);
    EXPECT_EQ(ShellRecycle(tooLong.c_str()), NameTooLong);
    // Here the source is fine and only the new name is too long.
    EXPECT_EQ(ShellRename(keep.c_str(), (keep + std::wstring(300, L'z')).c_str()), NameTooLong);
    // 270 characters are just above the 260 of MAX_PATH, while the full string is far beyond it.
    EXPECT_EQ(ShellMove(tooLong.substr(0, 270).c_str(), keep.c_str()), NameTooLong);
    EXPECT_TRUE(Exists(keep));
}

TEST(ShellServices, DefaultProgramIgnoresTheShellsOwnChooser)
{
    ClassKeys keys;
    // The extension's default value names a class, and the open command of that class names the
    // program. The second extension leads to shell32.dll in the same way, which counts as having
    // no program.
    keys.Set(HKEY_CLASSES_ROOT, L".mektotest1", nullptr, L"MektoTest1.File");
    keys.Set(HKEY_CLASSES_ROOT, L"MektoTest1.File\\shell\\open\\command", nullptr,
             L"\"C:\\Windows\\notepad.exe\" \"%1\"");
    keys.Set(HKEY_CLASSES_ROOT, L".mektotest2", nullptr, L"MektoTest2.File");
    keys.Set(HKEY_CLASSES_ROOT, L"MektoTest2.File\\shell\\open\\command", nullptr,
             L"\"C:\\Windows\\system32\\shell32.dll\" \"%1\"");

    // Filled beforehand to show that the result replaces old text; the failing calls below must
    // empty it.
    std::wstring path = L"stale";
    EXPECT_TRUE(GetDefaultProgram(L".mektotest1", path));
    EXPECT_EQ(_wcsicmp(path.c_str(), L"C:\\Windows\\notepad.exe"), 0) << path;

    for (const wchar_t* none : {L".mektotest2", L".mektonothing", L""}) {
        path = L"stale";
        EXPECT_FALSE(GetDefaultProgram(none, path)) << none;
        EXPECT_TRUE(path.empty()) << none;
    }
    EXPECT_FALSE(GetDefaultProgram(nullptr, path));
}

TEST(ShellServices, AssociationValuesUpTo39Characters)
{
    // With the ending null, 39 characters take up 40; one character more and the value is refused
    // as a whole, not cut.
    const std::wstring fits(39, L'p');
    const std::wstring tooLong(40, L'q');
    ClassKeys keys;
    // The user's choice is read from HKEY_CURRENT_USER, while the class default and the perceived
    // type come from HKEY_CLASSES_ROOT, so each extension is set up in both places.
    keys.Set(HKEY_CURRENT_USER,
             L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.mektofits\\UserChoice", L"ProgID",
             fits);
    keys.Set(HKEY_CURRENT_USER,
             L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.mektolong\\UserChoice", L"ProgID",
             tooLong);
    keys.Set(HKEY_CLASSES_ROOT, L".mektofits", nullptr, fits);
    keys.Set(HKEY_CLASSES_ROOT, L".mektofits", L"PerceivedType", L"text");
    keys.Set(HKEY_CLASSES_ROOT, L".mektolong", nullptr, tooLong);
    keys.Set(HKEY_CLASSES_ROOT, L".mektolong", L"PerceivedType", tooLong);

    std::wstring text;
    EXPECT_TRUE(GetUserChoiceProgId(L".mektofits", text));
    EXPECT_EQ(text, fits);
    EXPECT_TRUE(ReadClassDefault(text, L".mektofits"));
    EXPECT_EQ(text, fits);
    EXPECT_TRUE(ReadPerceivedType(text, L".mektofits"));
    EXPECT_EQ(text, L"text");

    // Unlike GetDefaultProgram, these readers leave the output alone when they fail, whether the
    // value is too long or the key is missing.
    text = L"untouched";
    EXPECT_FALSE(GetUserChoiceProgId(L".mektolong", text));
    EXPECT_FALSE(ReadClassDefault(text, L".mektolong"));
    EXPECT_FALSE(ReadPerceivedType(text, L".mektolong"));
    EXPECT_FALSE(GetUserChoiceProgId(L".mektomissing", text));
    EXPECT_FALSE(ReadPerceivedType(text, L".mektomissing"));
    EXPECT_EQ(text, L"untouched");
}

// Depends on the state of the thread: a test that ran earlier and left COM initialised would
// change the outcome.
TEST(ShellServices, DefaultProgramsWindowNeedsCom)
{
    // Without COM on the thread the system object cannot be made: a plain false.
    EXPECT_FALSE(ShowDefaultProgramsUi(L"Mekto"));
}
