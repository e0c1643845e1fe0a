// The file-type icon cache, the shell image cache and PNG resources.

#include "kestrix/frontend/FileTypeIconCache.h"

#include "platform/tests/DialogTestSetup.h"
#include "resources/kestrix/DialogIds.h"

#include <gtest/gtest.h>

namespace {

using namespace MektoTest;

// A namespace-scope object, so it is built before main runs the tests and lives until the program
// ends.
DialogEnvironment environment;

TEST(FileTypeIconCache, EachExtensionGetsTheNextIndexOnceInBothLists)
{
    // One instance serves the whole process, so the exact indexes below hold only if no earlier
    // test has asked it for an extension.
    FileTypeIconCache& cache = FileTypeIconCache::Instance();
    EXPECT_EQ(&cache, &FileTypeIconCache::Instance());
    ASSERT_NE(nullptr, cache.GetSmallImageList());
    ASSERT_NE(nullptr, cache.GetLargeImageList());
    EXPECT_EQ(1, ImageList_GetImageCount(cache.GetSmallImageList())) << "the folder icon alone";

    // Index 0 is the folder icon, so the first extension gets 1 and each new one the next number,
    // in both lists alike.
    EXPECT_EQ(1, cache.GetIconIndex(L".txt"));
    EXPECT_EQ(2, cache.GetIconIndex(L".zip"));
    EXPECT_EQ(1, cache.GetIconIndex(L".txt"));
    EXPECT_EQ(3, ImageList_GetImageCount(cache.GetSmallImageList())) << "asking again adds no image";
    EXPECT_EQ(3, cache.GetIconIndex(L".TXT")) << "compared with case";
    EXPECT_EQ(4, cache.GetIconIndex(L"")) << "names without an extension";
    EXPECT_EQ(5, ImageList_GetImageCount(cache.GetSmallImageList()));
    EXPECT_EQ(5, ImageList_GetImageCount(cache.GetLargeImageList()));
    // The entries are .txt, .zip, .TXT and the empty text. The folder icon is an image but no
    // extension, hence four here against five images.
    EXPECT_EQ(4u, cache.CachedExtensionCount());

    int cx = 0, cy = 0;
    ImageList_GetIconSize(cache.GetSmallImageList(), &cx, &cy);
    EXPECT_EQ(::GetSystemMetrics(SM_CXSMICON), cx);
    ImageList_GetIconSize(cache.GetLargeImageList(), &cx, &cy);
    EXPECT_EQ(::GetSystemMetrics(SM_CXICON), cx);
}

TEST(ShellItemImage, AnImageThatCannotBeMadeIsNotAskedForAgainAtTheSameSize)
{
    const std::wstring missing = L"Z:\\no\\such\\folder\\picture.png";
    // The counter runs on through the process, so the test compares differences. The second call
    // at size 48 returns null without a new request, which leaves the count one higher.
    const unsigned before = ShellItemImageRequestCount();
    EXPECT_EQ(nullptr, GetShellItemImage(nullptr, missing, 48));
    EXPECT_EQ(nullptr, GetShellItemImage(nullptr, missing, 48));
    EXPECT_EQ(before + 1, ShellItemImageRequestCount());
    EXPECT_EQ(nullptr, GetShellItemImage(nullptr, missing, 32));
    EXPECT_EQ(before + 2, ShellItemImageRequestCount()) << "another size is tried anew";
    DeleteShellItemImages();
}

TEST(PngResource, LoadsThePictureOrGivesAnEmptyPointer)
{
    const HMODULE program = ::GetModuleHandleW(nullptr);
    const std::shared_ptr<Gdiplus::Bitmap> picture = LoadPngResource(program, IDP_KX_SAFE_FOLDER);
    ASSERT_NE(nullptr, picture);
    EXPECT_EQ(300u, picture->GetWidth());
    EXPECT_EQ(60u, picture->GetHeight());
    // An unknown id gives an empty pointer, so callers must test the result before using it.
    EXPECT_EQ(nullptr, LoadPngResource(program, 9999));
    EXPECT_EQ(nullptr, LoadPngResource(program, IDI_KX_PROGRAM)) << "an icon is no PNG resource";
}

} // namespace
