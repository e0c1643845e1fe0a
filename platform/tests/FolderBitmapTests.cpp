/*
 * Checks where LoadFolderBitmap looks for a bitmap: beside the test program while no folder is
 * set, and in the folder given to SetBitmapFolder after that. The setting outlasts the call, so
 * the second case ends by clearing it. Both cases need mekto-test-folder.bmp beside the program.
 */
#include "platform/FolderBitmap.h"

#include "HarnessHelpers.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

namespace {

// A copy would delete the same bitmap twice, so each one is built in place from a fresh handle.
struct OwnedBitmap {
    HBITMAP handle;
    ~OwnedBitmap()
    {
        if (handle)
            ::DeleteObject(handle);
    }
};

// A failed ASSERT leaves only this helper; the calling case runs on.
void ExpectTestBitmap(HBITMAP handle)
{
    ASSERT_NE(handle, nullptr);
    BITMAP info = {};
    ASSERT_EQ(::GetObjectW(handle, sizeof(info), &info), int{sizeof(info)});
    EXPECT_EQ(info.bmWidth, 3);
    EXPECT_EQ(info.bmHeight, 2);
}

} // namespace

TEST(FolderBitmap, WithoutAFolderHandedDownTheProgramFilesFolderIsUsed)
{
    OwnedBitmap bitmap{LoadFolderBitmap(L"mekto-test-folder.bmp")};
    ExpectTestBitmap(bitmap.handle);

    for (const wchar_t* missing : {L"no-such-bitmap.bmp", L"", L"..\\mekto-test-folder.bmp"})
        EXPECT_EQ(OwnedBitmap{LoadFolderBitmap(missing)}.handle, nullptr) << missing;
    EXPECT_EQ(LoadFolderBitmap(nullptr), nullptr);
}

TEST(FolderBitmap, LoadsFromTheFolderHandedDown)
{
    MektoTest::ScratchFolder folder;
    // Path() ends in a separator. Cutting it here covers the bare spelling; the full one follows
    // below.
    const std::wstring handed = folder.Path().substr(0, folder.Path().size() - 1);
    SetBitmapFolder(handed);
    EXPECT_EQ(OwnedBitmap{LoadFolderBitmap(L"mekto-test-folder.bmp")}.handle, nullptr)
        << "the program file's folder is not asked once a folder is handed down";

    ASSERT_TRUE(::CopyFileW((MektoTest::ProgramFolder() + L"mekto-test-folder.bmp").c_str(),
                            (folder / L"mekto-test-folder.bmp").c_str(), FALSE));
    OwnedBitmap fromHanded{LoadFolderBitmap(L"mekto-test-folder.bmp")};
    ExpectTestBitmap(fromHanded.handle);

    SetBitmapFolder(folder.Path());
    OwnedBitmap withSeparator{LoadFolderBitmap(L"mekto-test-folder.bmp")};
    ExpectTestBitmap(withSeparator.handle);

    // With the scratch copy deleted as well, only the program's folder can supply the bitmap.
    SetBitmapFolder(L"");
    ::DeleteFileW((folder / L"mekto-test-folder.bmp").c_str());
    OwnedBitmap fromProgram{LoadFolderBitmap(L"mekto-test-folder.bmp")};
    ExpectTestBitmap(fromProgram.handle);
}
