#include "platform/FolderBitmap.h"

#include "app/Mediator.h"

#include <gtest/gtest.h>

namespace {

struct OwnedBitmap {
    HBITMAP handle;
    ~OwnedBitmap()
    {
        if (handle)
            ::DeleteObject(handle);
    }
};

void ExpectTestBitmap(HBITMAP handle)
{
    ASSERT_NE(handle, nullptr);
    BITMAP info = {};
    ASSERT_EQ(::GetObjectW(handle, sizeof(info), &info), int{sizeof(info)});
    EXPECT_EQ(info.bmWidth, 3);
    EXPECT_EQ(info.bmHeight, 2);
}

} // namespace

TEST(FolderBitmap, LoadsFromTheMediatorsProgramFolder)
{
    Mediator mediator;
    ASSERT_NE(mediator.Initialize(), 0);
    ASSERT_FALSE(mediator.GetProgramFolder().empty());

    OwnedBitmap bitmap{LoadFolderBitmap(L"mekto-test-folder.bmp")};
    ExpectTestBitmap(bitmap.handle);

    for (const wchar_t* missing : {L"no-such-bitmap.bmp", L"", L"..\\mekto-test-folder.bmp"})
        EXPECT_EQ(OwnedBitmap{LoadFolderBitmap(missing)}.handle, nullptr) << missing;
    EXPECT_EQ(LoadFolderBitmap(nullptr), nullptr);
}

TEST(FolderBitmap, WithoutAMediatorTheProgramFilesFolderIsUsed)
{
    ASSERT_EQ(Mediator::GetInstance(), nullptr);
    OwnedBitmap bitmap{LoadFolderBitmap(L"mekto-test-folder.bmp")};
    ExpectTestBitmap(bitmap.handle);
}
