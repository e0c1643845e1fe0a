/*
 * Checks the mediator's single instance, the folders it works out, and their hand-over to the
 * bitmap loader. Constructing a Mediator registers it as the instance and destroying it clears
 * that again, while the folders stay unset until InitializeFolders is called. Each case therefore
 * builds its own mediator and calls InitializeFolders before asking about folders.
 */
#include "app/Mediator.h"

#include "platform/FolderBitmap.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(MediatorTest, InitialiseFillsTheProgramFolderWithoutTrailingSeparator)
{
    EXPECT_EQ(Mediator::GetInstance(), nullptr);
    {
        Mediator mediator;
        EXPECT_EQ(Mediator::GetInstance(), &mediator);
        EXPECT_TRUE(mediator.GetProgramFolder().empty());

        ASSERT_NE(mediator.InitializeFolders(), 0);
        const std::wstring expected = std::wstring(MEKTO_BINARY_DIR) + L"\\bin";
        // Compared without regard to case, since Windows may report the path in another spelling
        // than the build does.
        EXPECT_EQ(CompareStringOrdinal(mediator.GetProgramFolder().c_str(), -1, expected.c_str(), -1, TRUE), CSTR_EQUAL)
            << "program folder differs from the build's program folder";
        EXPECT_NE(mediator.GetProgramFolder().back(), L'\\');
        // A search limited to position 0 tests for a prefix.
        EXPECT_EQ(mediator.GetProgramPath().rfind(mediator.GetProgramFolder() + L"\\", 0), 0u);
        // A missing file fails this too: INVALID_FILE_ATTRIBUTES has all bits set, the directory
        // bit included.
        EXPECT_EQ(::GetFileAttributesW(mediator.GetProgramPath().c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    }
    EXPECT_EQ(Mediator::GetInstance(), nullptr);
}

TEST(MediatorTest, PathsInTheTemporaryFolderAreRecognised)
{
    Mediator mediator;
    ASSERT_NE(mediator.InitializeFolders(), 0);
    wchar_t temporary[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temporary);
    // GetTempPathW may return short 8.3 names, so the long form is what gets compared.
    wchar_t longTemporary[MAX_PATH + 1] = {};
    ASSERT_NE(::GetLongPathNameW(temporary, longTemporary, MAX_PATH + 1), 0u);
    EXPECT_TRUE(mediator.IsInTemporaryFolder(std::wstring(longTemporary) + L"mail\\a.zip"));
    EXPECT_FALSE(mediator.IsInTemporaryFolder(L"C:\\Data\\a.zip"));
    EXPECT_FALSE(mediator.GetDocumentsFolder().empty());
    // An empty folder text must not match everything.
    EXPECT_FALSE(SystemFolders{}.HoldsTemporaryPath(L"C:\\Data\\a.zip"));
}

TEST(MediatorTest, InitialiseHandsTheProgramFolderDownToTheBitmapLoader)
{
    // A folder without the build's test bitmap, so only the mediator's
    // program folder can make the bitmap load.
    wchar_t temporary[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temporary);
    SetBitmapFolder(temporary);
    HBITMAP bitmap = LoadFolderBitmap(L"mekto-test-folder.bmp");
    // Without this failed load, the later success would not prove where the bitmap came from.
    EXPECT_EQ(bitmap, nullptr);
    if (bitmap)
        ::DeleteObject(bitmap);

    Mediator mediator;
    ASSERT_NE(mediator.InitializeFolders(), 0);
    bitmap = LoadFolderBitmap(L"mekto-test-folder.bmp");
    EXPECT_NE(bitmap, nullptr);
    if (bitmap)
        ::DeleteObject(bitmap);
}

} // namespace
