/*
 * Checks how file names are sorted into media kinds, and how a selection is boiled down to
 * per-item flags and a summary of counts, lists and default programs. Entries are built in memory,
 * and the programs come from a map that also counts how often each extension is asked for. In the
 * summary tests the flags object exists first and is passed along with each entry; the results
 * then depend on the order of the AddItem calls and on focusedIndex, which is set before them.
 */
#include "platform/SelectionKinds.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Attributes keep their default value, so a test that needs a folder sets kFolderAttribute
// afterwards.
SelectedEntry Entry(const wchar_t* path, int32_t index, uint32_t cryptType = 0)
{
    SelectedEntry entry;
    entry.path = path;
    entry.index = index;
    entry.cryptType = cryptType;
    return entry;
}

TEST(SelectionKinds, MediaKindByExtension)
{
    // Only the last part of the name counts, in either letter case. A name without a dot, or with
    // nothing after it, has no kind, and neither has an icon.
    const std::pair<const wchar_t*, int> cases[] = {
        {L"a\\photo.JPG", MediaKindImage}, {L"movie.mkv", MediaKindVideo},  {L"song.flac", MediaKindAudio},
        {L"paper.hwp", MediaKindDocument}, {L"icon.ico", MediaKindNone},    {L"movie.xyz", MediaKindNone},
        {L"noext", MediaKindNone},         {L"trailing.", MediaKindNone},   {L"", MediaKindNone},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(GetMediaKind(name), kind) << name;
    EXPECT_EQ(GetMediaKind(nullptr), MediaKindNone);
    // "ico" is what separates the two checks: an icon passes the wider one only.
    EXPECT_TRUE(IsImageOrIconExtension(L"ICO"));
    EXPECT_FALSE(IsImageExtension(L"ico"));
}

// The lists match an extension exactly when _wcsicmp calls it equal to one
// of their items, whatever its letter case, length or characters.
TEST(SelectionKinds, ExtensionsMatchTheListsAsWcsicmpDoes)
{
    const wchar_t* const images[] = {L"bmp", L"dib", L"png", L"gif", L"jpg", L"jpeg", L"jpe", L"jfif", L"tif", L"tiff"};
    // Near misses on purpose: '@' and '[' sit directly before 'A' and after 'Z', and some letters
    // are non-ASCII look-alikes or case variants. The entry with an embedded null ends there for a
    // C string, so it counts as plain "png".
    const wchar_t* const extensions[] = {
        L"jpg", L"JPG", L"jPeG", L"jp", L"jpgx", L"jpg ", L"", L"TIFF", L"tif\u00E4", L"\u00E4bmp", L"j\u0130g",
        L"b\u212Amp", L"@mp", L"[ng", L"png\u0000x", L"ico", L"ICO", L"i\u0441o",
    };
    for (const wchar_t* ext : extensions) {
        // The expected answer is worked out by _wcsicmp itself, so the test compares two
        // implementations and not a fixed table.
        bool expected = false;
        for (const wchar_t* image : images)
            expected = expected || _wcsicmp(image, ext) == 0;
        EXPECT_EQ(IsImageExtension(ext), expected) << static_cast<const void*>(ext);
        EXPECT_EQ(IsImageOrIconExtension(ext), expected || _wcsicmp(L"ico", ext) == 0);
    }
}

TEST(SelectionKinds, FlagsViewableImagesAndTheFirstInstaller)
{
    SelectionKindFlags flags;
    const SelectedEntry entries[] = {
        Entry(L"pics\\photo.jpg", 0, 3), // encrypted: cannot be shown without a password
        Entry(L"mysetup.exe", 1),
        Entry(L"app/Setup.EXE", 2),
        Entry(L"photo.jpg", 3),
        Entry(L"tools\\install.exe", 4),
    };
    for (const SelectedEntry& entry : entries)
        flags.AddItem(&entry);
    // The position in the list is the entry's index. Setup.EXE at 2 gets the installer flag 2 and
    // the readable photo at 3 gets 1. The name mysetup.exe is no match although it ends the same
    // way, and install.exe gets 0 because it comes after the first installer.
    EXPECT_EQ(flags.itemFlags, (std::vector<uint16_t>{0, 0, 2, 1, 0}));
    EXPECT_EQ(flags.summary, SelectionKindFlags::kHasInstaller | SelectionKindFlags::kHasViewableImage);
    EXPECT_EQ(flags.firstInstallerIndex, 2);

    // Folders, entries without an index and missing entries are passed over.
    SelectedEntry folder = Entry(L"setup.exe", 7);
    folder.attributes = SelectedEntry::kFolderAttribute;
    SelectedEntry unindexed = Entry(L"setup.exe", 0);
    // Having no index differs from index 0, which is a valid position.
    unindexed.index.reset();
    SelectionKindFlags other;
    other.AddItem(&folder);
    other.AddItem(&unindexed);
    other.AddItem(nullptr);
    EXPECT_TRUE(other.itemFlags.empty());
    EXPECT_EQ(other.firstInstallerIndex, -1);

    flags.Clear();
    EXPECT_TRUE(flags.itemFlags.empty());
    EXPECT_EQ(flags.summary, 0u);
    // Back to -1 and not 0, since 0 would name the first entry.
    EXPECT_EQ(flags.firstInstallerIndex, -1);
}

TEST(SelectionKinds, SetItemFlagsResizesTheList)
{
    SelectionKindFlags flags;
    flags.itemFlags = {1, 1, 1, 1, 1};
    // The list always ends at the index just set: index 2 cuts five items to three, then index 4
    // grows it to five and fills the gap at 3 with 0.
    flags.SetItemFlags(2, 1);
    EXPECT_EQ(flags.itemFlags, (std::vector<uint16_t>{1, 1, 1}));
    flags.SetItemFlags(4, 2);
    EXPECT_EQ(flags.itemFlags, (std::vector<uint16_t>{1, 1, 1, 0, 2}));
    flags.SetItemFlags(1, 2);
    // The first call that sets the installer flag wins, not the lowest index: 4 was marked before
    // 1.
    EXPECT_EQ(flags.firstInstallerIndex, 4);
}

// Default programs as a test machine would have them, counting the questions.
class FakeAssociations {
public:
    // Keys are matched with their exact letter case, so ".pdf" and ".PDF" can lead to different
    // programs.
    std::map<std::wstring, std::wstring> programs;
    std::map<std::wstring, int> questions;

    DefaultProgramLookup Lookup()
    {
        // The function keeps a pointer to this object, which must therefore outlive the summary
        // that calls it.
        return [this](const wchar_t* association, std::wstring& program) {
            // Counted before the search, so questions without an answer show up too.
            ++questions[association];
            const auto found = programs.find(association);
            if (found == programs.end())
                return false;
            program = found->second;
            return true;
        };
    }
};

TEST(SelectionKinds, SummaryPutsTheFocusedVideoFirst)
{
    FakeAssociations associations;
    associations.programs = {{L".mp4", L"C:\\player.exe"}, {L".avi", L"C:\\player.exe"}};
    MediaSelectionSummary summary;
    summary.lookupDefaultProgram = associations.Lookup();
    summary.focusedIndex = 7;

    const SelectionKindFlags flags;
    for (const SelectedEntry& entry : {Entry(L"a.mp4", 4), Entry(L"b.avi", 7), Entry(L"c.MP4", 9)})
        summary.AddItem(flags, &entry);

    // The list grows as {4}, then {7, 4} when the focused entry goes to the front, then {7, 4, 9}.
    EXPECT_EQ(*summary.videoList, (std::vector<int32_t>{7, 4, 9}));
    // The map has no ".MP4", so c.MP4 can only be counted through the answer cached for ".mp4".
    EXPECT_EQ(summary.counts[MediaKindVideo], 3);
    EXPECT_EQ(summary.firstIndexes[MediaKindVideo], 7);
    EXPECT_EQ(summary.programs[MediaKindVideo], L"C:\\player.exe");
    // c.MP4 shares the cached answer of a.mp4.
    EXPECT_EQ(associations.questions[L".mp4"], 1);
    EXPECT_TRUE(summary.audioList->empty());
}

TEST(SelectionKinds, SummarySkipsKindsWithoutAProgram)
{
    FakeAssociations associations;
    associations.programs = {{L".mp3", L"C:\\music.exe"}, {L".pdf", L"C:\\reader.exe"}, {L".PDF", L"C:\\focused.exe"}};
    MediaSelectionSummary summary;
    summary.lookupDefaultProgram = associations.Lookup();
    summary.focusedIndex = 6;

    SelectionKindFlags flags;
    const SelectedEntry installer = Entry(L"setup.exe", 5);
    flags.AddItem(&installer);

    const SelectedEntry entries[] = {
        Entry(L"movie.mkv", 1), Entry(L"other.mkv", 2), // no program for .mkv: not counted, asked once
        Entry(L"movie.xyz", 3),                         // no media kind
        Entry(L"song.mp3", 4),  installer,
        Entry(L"first.pdf", 0), Entry(L"focus.PDF", 6), // the focused entry asks again and wins
    };
    for (const SelectedEntry& entry : entries)
        summary.AddItem(flags, &entry);

    EXPECT_EQ(summary.counts[MediaKindVideo], 0);
    EXPECT_TRUE(summary.videoList->empty());
    EXPECT_EQ(summary.firstIndexes[MediaKindVideo], -1);
    // A "no program" answer is cached as well, so other.mkv causes no second question.
    EXPECT_EQ(associations.questions[L".mkv"], 1);

    EXPECT_EQ(summary.counts[MediaKindAudio], 1);
    EXPECT_EQ(*summary.audioList, (std::vector<int32_t>{4}));
    EXPECT_EQ(summary.programs[MediaKindAudio], L"C:\\music.exe");

    EXPECT_EQ(summary.installerIndex, 5);

    EXPECT_EQ(summary.counts[MediaKindDocument], 2);
    // first.pdf came first with index 0, but the focused entry takes over both the first index and
    // the program; the count still includes both.
    EXPECT_EQ(summary.firstIndexes[MediaKindDocument], 6);
    EXPECT_EQ(summary.programs[MediaKindDocument], L"C:\\focused.exe");
}

TEST(SelectionKinds, SummaryIgnoresFoldersAndMissingEntries)
{
    MediaSelectionSummary summary;
    // Every question would be answered with yes, so a count of 0 can only mean that the entries
    // were skipped.
    summary.lookupDefaultProgram = [](const wchar_t*, std::wstring&) { return true; };
    SelectedEntry folder = Entry(L"clips.mp4", 1);
    folder.attributes = SelectedEntry::kFolderAttribute;
    const SelectionKindFlags flags;
    summary.AddItem(flags, &folder);
    summary.AddItem(flags, nullptr);
    EXPECT_EQ(summary.counts[MediaKindVideo], 0);
    EXPECT_TRUE(summary.programCache.empty());
}

} // namespace
