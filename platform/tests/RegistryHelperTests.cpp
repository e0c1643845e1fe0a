/*
 * Runs the registry cursor against real keys under HKEY_CURRENT_USER instead of a mock. A test
 * plants data or checks results through raw helpers that go around the cursor, so a mistake made
 * alike in its reads and writes still shows. The cursor carries a root, a path, an access mask and
 * an open key from call to call, so the order of calls inside a test matters. Failing input is
 * covered as closely as success: a failed call must leave the cursor and the stored data as they
 * were.
 */
#include "platform/RegistryHelper.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "RegistryTestKey.h"

using Base::RegistryHelper;
using RegistryTest::ReadRawValue;
using RegistryTest::ScratchKey;
using RegistryTest::Utf16Bytes;
using RegistryTest::WriteRawDword;
using RegistryTest::WriteRawString;
using RegistryTest::WriteRawValue;

namespace {

// GoogleTest builds a new fixture for every test, so the scratch key exists before the body runs
// and outlives the cursors declared in it.
class RegistryHelperTest : public ::testing::Test {
protected:
    // A cursor standing on the scratch key.
    RegistryHelper OpenScratch()
    {
        RegistryHelper registry;
        // The false asks Open not to create the key, so the scratch key must already exist.
        // ASSERT_TRUE cannot be used here, as it returns void from a function that has a result;
        // after a failure the test goes on with an unopened cursor.
        EXPECT_TRUE(registry.Open(scratch_.Path().c_str(), false));
        return registry;
    }
    // The result is relative to HKEY_CURRENT_USER, so it suits the raw helpers and a cursor that
    // stands at its root, but not one that has already descended.
    std::wstring Below(const wchar_t* subKey) const { return scratch_.Path() + L"\\" + subKey; }
    // Asks Windows directly, so the answer does not depend on the cursor under test. Any failure
    // to open, such as denied access, also counts as absent.
    bool RawKeyExists(const std::wstring& path) const
    {
        Base::UniqueRegKey key;
        return ::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
    }

    ScratchKey scratch_{L"Registry"};
};

TEST_F(RegistryHelperTest, OpenDescendsFromTheKeyJustOpened)
{
    RegistryHelper registry;
    // One call creates both levels, and the trailing backslash must not turn up in the path
    // checked next.
    ASSERT_TRUE(registry.Open((scratch_.Path() + L"\\A\\B\\").c_str(), true));
    EXPECT_EQ(registry.GetPath().Get(), Below(L"A\\B"));
    EXPECT_TRUE(RawKeyExists(Below(L"A\\B")));

    // A failed open changes nothing.
    EXPECT_FALSE(registry.Open(L"C", false));
    EXPECT_EQ(registry.GetPath().Get(), Below(L"A\\B"));

    // Planting C makes the very open that failed above succeed, which shows that the name is
    // looked up below A\B and not below the root.
    ASSERT_TRUE(WriteRawDword(HKEY_CURRENT_USER, Below(L"A\\B\\C"), L"marker", 3));
    ASSERT_TRUE(registry.Open(L"C", false));
    EXPECT_EQ(registry.GetPath().Get(), Below(L"A\\B\\C"));
    EXPECT_EQ(registry.ReadDword(L"marker"), 3u);

    // After Close the next open starts at the root again.
    registry.Close();
    EXPECT_TRUE(registry.GetPath().IsEmpty());
    EXPECT_EQ(registry.GetCurrentKey(), HKEY_CURRENT_USER);
    // C still exists below A\B, but the name is now looked up directly under HKEY_CURRENT_USER.
    // The test therefore relies on the user having no key called C there.
    EXPECT_FALSE(registry.Open(L"C", false));
    EXPECT_TRUE(registry.GetPath().IsEmpty());
}

TEST_F(RegistryHelperTest, SavedLocationsBringBackRootPathAndAccess)
{
    RegistryHelper registry;
    ASSERT_TRUE(registry.Open(Below(L"Saved").c_str(), true));
    const std::size_t saved = registry.SaveLocation();
    EXPECT_EQ(saved, 0u);

    // Root, path and access must all differ from the saved location, or the restore below would
    // prove nothing.
    registry.SetRoot(HKEY_LOCAL_MACHINE);
    registry.SetAccess(KEY_READ);
    EXPECT_TRUE(registry.GetPath().IsEmpty());

    // An index never saved leaves the cursor where it is.
    EXPECT_FALSE(registry.RestoreLocation(1));
    EXPECT_EQ(registry.GetRoot(), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(registry.GetAccess(), static_cast<REGSAM>(KEY_READ));

    ASSERT_TRUE(registry.RestoreLocation(saved));
    EXPECT_EQ(registry.GetRoot(), HKEY_CURRENT_USER);
    EXPECT_EQ(registry.GetAccess(), static_cast<REGSAM>(KEY_ALL_ACCESS));
    EXPECT_EQ(registry.GetPath().Get(), Below(L"Saved"));
    // The write needs more than KEY_READ, so it shows that the key was reopened with the restored
    // access and not merely that the mask was put back.
    EXPECT_TRUE(registry.WriteInt(L"back", 1));
    EXPECT_TRUE(ReadRawValue(HKEY_CURRENT_USER, Below(L"Saved"), L"back").exists);
}

TEST_F(RegistryHelperTest, CopyOpensTheSamePathWithItsOwnKey)
{
    RegistryHelper original;
    ASSERT_TRUE(original.Open(Below(L"Copied").c_str(), true));
    RegistryHelper copy(original);
    // Closed before the copy is used: if both shared one key handle, the write below would fail.
    original.Close();
    EXPECT_EQ(copy.GetPath().Get(), Below(L"Copied"));
    EXPECT_TRUE(copy.WriteInt(L"v", 9));

    RegistryHelper assigned;
    // Starts from another mask so that the assignment has something to replace.
    assigned.SetAccess(KEY_READ);
    assigned = copy;
    EXPECT_EQ(assigned.GetAccess(), static_cast<REGSAM>(KEY_ALL_ACCESS));
    EXPECT_EQ(assigned.ReadInt(L"v", 0), 9);
}

TEST_F(RegistryHelperTest, DeleteKeyTreeRemovesEveryLevel)
{
    // Branches of different depth matter because RegDeleteKeyW refuses a key that still has
    // subkeys.
    for (const wchar_t* path : {L"T\\L1\\L2\\L3", L"T\\L1\\Side", L"T\\Other"})
        ASSERT_TRUE(WriteRawString(HKEY_CURRENT_USER, Below(path), L"v", L"data"));
    ASSERT_TRUE(WriteRawString(HKEY_CURRENT_USER, Below(L"Keep"), L"v", L"data"));

    RegistryHelper registry = OpenScratch();
    EXPECT_TRUE(registry.KeyExists(L"T\\L1\\L2\\L3"));
    // An empty name names no key below this one; nothing is deleted.
    EXPECT_FALSE(registry.DeleteKeyTree(L""));
    // Had the empty name meant the open key itself, both T and Keep would be gone by now.
    EXPECT_TRUE(RawKeyExists(Below(L"T\\L1\\L2\\L3")));
    EXPECT_TRUE(RawKeyExists(Below(L"Keep")));
    EXPECT_TRUE(registry.DeleteKeyTree(L"T"));
    EXPECT_FALSE(registry.KeyExists(L"T"));
    EXPECT_FALSE(RawKeyExists(Below(L"T")));
    EXPECT_TRUE(RawKeyExists(Below(L"Keep")));

    EXPECT_FALSE(registry.DeleteKeyTree(L"T"));
}

TEST_F(RegistryHelperTest, TypedReadsGiveTheirDefaultsWhenTheValueCannotBeRead)
{
    const BYTE seven = 7;
    const BYTE five[5] = {1, 2, 3, 4, 5};
    // The text 1 is stored as the bytes 31 00, which read as a little-endian number give 0x31, not
    // 1. A terminator adds only zeros and still fits in four bytes.
    ASSERT_TRUE(WriteRawString(HKEY_CURRENT_USER, scratch_.Path(), L"text1", L"1"));
    ASSERT_TRUE(WriteRawValue(HKEY_CURRENT_USER, scratch_.Path(), L"byte7", REG_BINARY, &seven, 1));
    ASSERT_TRUE(WriteRawValue(HKEY_CURRENT_USER, scratch_.Path(), L"five", REG_BINARY, five, 5));
    ASSERT_TRUE(WriteRawDword(HKEY_CURRENT_USER, scratch_.Path(), L"zero", 0));
    RegistryHelper registry = OpenScratch();

    struct Case {
        const wchar_t* name;
        int expected;
    };
    // Any type of at most four bytes is read; anything else gives the default 42.
    for (const Case& c : {Case{L"missing", 42}, Case{L"text1", 0x31}, Case{L"byte7", 7}, Case{L"five", 42},
                          Case{L"zero", 0}}) {
        // Narrows the name by cutting every wchar_t to a char, which works only while the names
        // are ASCII.
        SCOPED_TRACE(testing::Message() << "value " << std::string(c.name, c.name + wcslen(c.name)));
        EXPECT_EQ(registry.ReadInt(c.name, 42), c.expected);
    }
    EXPECT_TRUE(registry.ReadBool(L"missing", true));
    // A stored zero must win over the default true; only an unreadable value may give the default.
    EXPECT_FALSE(registry.ReadBool(L"zero", true));
    EXPECT_EQ(registry.ReadDword(L"missing"), 0u);
    EXPECT_EQ(registry.ReadString(L"missing", L"fallback"), L"fallback");

    // A cursor with neither key nor root reads nothing, not even the defaults.
    RegistryHelper rootless;
    rootless.SetRoot(nullptr);
    EXPECT_FALSE(rootless.IsValid());
    EXPECT_EQ(rootless.ReadInt(L"x", 42), 0);
    std::wstring out = L"old";
    rootless.ReadStringInto(L"x", out, L"fallback");
    EXPECT_EQ(out, L"");
    EXPECT_FALSE(rootless.Open(L"Software", false));
}

TEST_F(RegistryHelperTest, StringReadsTakeAnyTypeUpToTheFirstZero)
{
    // The length is spelled out because the constructor would otherwise stop at the first zero: 6
    // + 7 + 1 = 14 units, hence the 28 bytes written below.
    const std::wstring multi(L"first\0second\0\0", 14);
    // Three bytes make one and a half UTF-16 units. The lone last byte counts as a unit with a
    // zero high half, so the text read is ab.
    const BYTE oddNoTerminator[3] = {'a', 0, 'b'};
    const wchar_t noTerminator[3] = {L'x', L'y', L'z'};
    ASSERT_TRUE(WriteRawString(HKEY_CURRENT_USER, scratch_.Path(), L"expand", L"%TEMP%\\x", REG_EXPAND_SZ));
    ASSERT_TRUE(WriteRawValue(HKEY_CURRENT_USER, scratch_.Path(), L"multi", REG_MULTI_SZ, multi.data(), 28));
    ASSERT_TRUE(WriteRawValue(HKEY_CURRENT_USER, scratch_.Path(), L"odd", REG_BINARY, oddNoTerminator, 3));
    ASSERT_TRUE(WriteRawValue(HKEY_CURRENT_USER, scratch_.Path(), L"bare", REG_SZ, noTerminator, 6));
    // A value of no bytes still exists, so it reads as an empty string and not as the fallback.
    ASSERT_TRUE(WriteRawValue(HKEY_CURRENT_USER, scratch_.Path(), L"empty", REG_SZ, nullptr, 0));
    RegistryHelper registry = OpenScratch();

    EXPECT_EQ(registry.ReadString(L"expand", L"-"), L"%TEMP%\\x");
    EXPECT_EQ(registry.ReadString(L"multi", L"-"), L"first");
    EXPECT_EQ(registry.ReadString(L"odd", L"-"), L"ab");
    EXPECT_EQ(registry.ReadString(L"bare", L"-"), L"xyz");
    EXPECT_EQ(registry.ReadString(L"empty", L"-"), L"");
}

TEST_F(RegistryHelperTest, WritesStoreTheExactTypeAndBytes)
{
    RegistryHelper registry = OpenScratch();
    const BYTE blob[3] = {0xDE, 0xAD, 0x00};
    ASSERT_TRUE(registry.WriteInt(L"int", -2));
    ASSERT_TRUE(registry.WriteBool(L"bool", true));
    ASSERT_TRUE(registry.WriteString(L"text", L"abc"));
    ASSERT_TRUE(registry.WriteString(L"", L"default"));
    ASSERT_TRUE(registry.WriteBinary(L"blob", blob, 3));

    struct Case {
        const wchar_t* name;
        DWORD type;
        std::vector<BYTE> bytes;
    };
    // Strings are stored with their terminator, so the expected text includes it: abc takes 4
    // units, 8 bytes. The int -2 is 0xFFFFFFFE, lowest byte first, and the empty name stands for
    // the key's default value.
    const Case cases[] = {
        {L"int", REG_DWORD, {0xFE, 0xFF, 0xFF, 0xFF}},
        {L"bool", REG_DWORD, {1, 0, 0, 0}},
        {L"text", REG_SZ, Utf16Bytes(std::wstring(L"abc\0", 4))},
        {L"", REG_SZ, Utf16Bytes(std::wstring(L"default\0", 8))},
        {L"blob", REG_BINARY, {0xDE, 0xAD, 0x00}},
    };
    for (const Case& c : cases) {
        RegistryTest::RawValue raw = ReadRawValue(HKEY_CURRENT_USER, scratch_.Path(), c.name);
        ASSERT_TRUE(raw.exists);
        EXPECT_EQ(raw.type, c.type);
        EXPECT_EQ(raw.data, c.bytes);
    }

    EXPECT_TRUE(registry.DeleteValue(L"int"));
    EXPECT_FALSE(registry.ValueExists(L"int"));
    EXPECT_FALSE(registry.DeleteValue(L"int"));
}

TEST_F(RegistryHelperTest, RawRecordsCarryTypeAndSize)
{
    RegistryHelper registry = OpenScratch();
    BYTE data[4] = {9, 8, 7, 6};
    ASSERT_TRUE(registry.WriteRaw({REG_BINARY, data, 4}, L"raw"));

    DWORD type = 0;
    DWORD size = 0;
    ASSERT_TRUE(registry.QueryValueInfo(L"raw", type, size));
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(size, 4u);

    BYTE buffer[8] = {};
    // The size goes in as the room in the buffer, 8, and comes back as the bytes stored, 4.
    Base::RegistryValueRecord record{REG_NONE, buffer, sizeof(buffer)};
    ASSERT_TRUE(registry.ReadRaw(L"raw", record));
    EXPECT_EQ(record.type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(record.size, 4u);
    EXPECT_EQ(buffer[3], 6);

    // A buffer smaller than the value fails rather than cutting it.
    Base::RegistryValueRecord small{REG_NONE, buffer, 2};
    EXPECT_FALSE(registry.ReadRaw(L"raw", small));
    EXPECT_FALSE(registry.ReadValue(L"raw", buffer, 3));
}

TEST_F(RegistryHelperTest, RenameValueMovesTypeAndDataOrChangesNothing)
{
    const BYTE odd[3] = {1, 2, 3};
    ASSERT_TRUE(WriteRawValue(HKEY_CURRENT_USER, scratch_.Path(), L"old", REG_BINARY, odd, 3));
    ASSERT_TRUE(WriteRawString(HKEY_CURRENT_USER, scratch_.Path(), L"taken", L"keep"));
    RegistryHelper registry = OpenScratch();

    // The target name is in use, so the rename must refuse, and both values are checked to be
    // untouched.
    EXPECT_FALSE(registry.RenameValue(L"old", L"taken"));
    EXPECT_EQ(ReadRawValue(HKEY_CURRENT_USER, scratch_.Path(), L"old").data, std::vector<BYTE>(odd, odd + 3));
    EXPECT_EQ(registry.ReadString(L"taken", L"-"), L"keep");
    EXPECT_FALSE(registry.RenameValue(L"absent", L"new"));
    EXPECT_FALSE(registry.ValueExists(L"new"));

    ASSERT_TRUE(registry.RenameValue(L"old", L"new"));
    EXPECT_FALSE(registry.ValueExists(L"old"));
    RegistryTest::RawValue moved = ReadRawValue(HKEY_CURRENT_USER, scratch_.Path(), L"new");
    EXPECT_EQ(moved.type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(moved.data, std::vector<BYTE>(odd, odd + 3));
}

TEST_F(RegistryHelperTest, EnumValueNamesListsEveryName)
{
    RegistryHelper registry = OpenScratch();
    // The stale entry shows that the list is emptied even when the key has no values.
    std::vector<std::wstring> names{L"stale"};
    EXPECT_TRUE(registry.EnumValueNames(&names));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(registry.EnumValueNames(nullptr));

    // Value names may be far longer than the 255 characters allowed for a key name, so a buffer
    // sized for key names would lose this one.
    const std::wstring longName(300, L'n');
    for (const std::wstring& name : {std::wstring(L"one"), std::wstring(L"two"), longName})
        ASSERT_TRUE(registry.WriteInt(name.c_str(), 1));
    ASSERT_TRUE(registry.EnumValueNames(&names));
    // Windows promises no order of enumeration, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{longName, L"one", L"two"}));
}

TEST_F(RegistryHelperTest, MultiStringValuesHaveTheirExactBytes)
{
    RegistryHelper registry = OpenScratch();
    // Each string ends with a zero unit and one more closes the list: x, 0, y, z, 0, 0 makes 12
    // bytes.
    ASSERT_TRUE(registry.WriteScanFileList({L"x", L"yz"}));
    RegistryTest::RawValue list = ReadRawValue(HKEY_CURRENT_USER, scratch_.Path(), L"OmbraScanFileList");
    EXPECT_EQ(list.type, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_EQ(list.data, (std::vector<BYTE>{'x', 0, 0, 0, 'y', 0, 'z', 0, 0, 0, 0, 0}));

    // With no strings only the closing zero unit remains, two bytes.
    ASSERT_TRUE(registry.WriteScanFileList({}));
    EXPECT_EQ(ReadRawValue(HKEY_CURRENT_USER, scratch_.Path(), L"OmbraScanFileList").data,
              (std::vector<BYTE>{0, 0}));

    // Nine units hold the pieces a, two spaces, and b with a space after it. The blank piece is
    // dropped and the last one trimmed, which leaves two.
    const std::wstring statistics(L"a\0  \0b \0\0", 9);
    ASSERT_TRUE(WriteRawValue(HKEY_CURRENT_USER, scratch_.Path(), L"Statistics", REG_MULTI_SZ, statistics.data(),
                              static_cast<DWORD>(statistics.size() * 2)));
    std::vector<std::wstring> pieces{L"stale"};
    EXPECT_EQ(registry.ReadStatistics(pieces), 2u);
    EXPECT_EQ(pieces, (std::vector<std::wstring>{L"a", L"b"}));

    registry.DeleteValue(L"Statistics");
    EXPECT_EQ(registry.ReadStatistics(pieces), 0u);
    EXPECT_TRUE(pieces.empty());
}

TEST_F(RegistryHelperTest, MektoPFCommandIsAnExpandableDefaultValue)
{
    RegistryHelper registry = OpenScratch();
    ASSERT_TRUE(registry.WriteMektoPFCommand());
    RegistryTest::RawValue command = ReadRawValue(HKEY_CURRENT_USER, scratch_.Path(), L"");
    EXPECT_EQ(command.type, static_cast<DWORD>(REG_EXPAND_SZ));
    // The variable must be stored unexpanded, and the terminator is added by hand because a
    // wstring built from a literal leaves it out.
    EXPECT_EQ(command.data,
              Utf16Bytes(std::wstring(L"\"%ProgramData%\\Quorbel\\MektoPF\\MektoPF.exe\" \"%1\"") + L'\0'));
}

} // namespace
