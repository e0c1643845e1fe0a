// The single-archive extractor and its extract callback under a recording
// front-end: whole trees from archives made by Debian's tools and by the test,
// passwords, existing targets, cancellation, damaged data, hostile item paths
// and archives that do not open.
#include <gtest/gtest.h>

#include <algorithm>

#include "kestrix/engine/ArchiveExtractor.h"
#include "kestrix/engine/ExtractCallback.h"
#include "kestrix/engine/FormatRegistry.h"
#include "kestrix/engine/InputStreams.h"
#include "formats/KobFormat.h"
#include "kestrix/engine/tests/support/KobWriter.h"
#include "kestrix/engine/tests/support/TestFrontEnd.h"

using namespace NKestrix;
using namespace EngineTest;

namespace {

// The failing code a front-end answers with when it gives up on one item's password. Unlike
// kCancelled it must not end the run: the item fails, while Extract still returns S_OK.
constexpr HRESULT kCustomerAnswer = HRESULT(0xA053008E);
// 2020-09-13 12:26:40 UTC, the time the fixtures' files carry.
constexpr std::uint64_t kFixtureTime = (1'600'000'000ull + 11'644'473'600ull) * 10'000'000ull;

// Path of a prepared archive below the build folder. MEKTO_BINARY_DIR goes straight into a
// std::wstring, so it has to be defined as a wide string literal.
std::wstring Fixture(const wchar_t* name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\kestrix-extract\\" + name;
}

// Path of the unpacked original of an item, for comparing with what was extracted: a.txt gives the
// path ending in kestrix-extract\src\a.txt.
std::wstring FixtureSource(const wchar_t* name)
{
    return Fixture(L"src\\") + name;
}

// A fresh folder removed with everything in it.
class ScratchFolder {
public:
    // The process id in the name keeps test processes that run at the same time apart. Within one
    // process the name alone tells folders apart, so two live objects with the same name would
    // share a folder and the second would empty it. GetTempPathW ends its path with a backslash,
    // so none is added.
    explicit ScratchFolder(const wchar_t* name)
    {
        wchar_t base[MAX_PATH];
        ::GetTempPathW(MAX_PATH, base);
        path_ = std::wstring(base) + L"kestrix-extract-" + name + L"-" + std::to_wstring(::GetCurrentProcessId());
        // Clears what an earlier process with the same id may have left, since a leftover file
        // would count as an existing target.
        RemoveTree(path_);
        ::CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~ScratchFolder() { RemoveTree(path_); }
    std::wstring Path(const std::wstring& name) const { return path_ + L"\\" + name; }
    const std::wstring& Path() const { return path_; }

private:
    // Kept without a trailing backslash; Path(name) puts the separator in.
    std::wstring path_;
};

// Last write time as one 64-bit FILETIME value. A file that is missing or cannot be read gives 0,
// which differs from kFixtureTime and so fails the comparison.
std::uint64_t WriteTime(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
}

// The defaults show how far a run came. A null format means none was found; a format together with
// E_FAIL and state -1 means that the archive could not be opened for counting, before the
// extractor was used.
struct Extraction {
    HRESULT result = E_FAIL;
    std::int32_t state = -1;
    const CFormatInfo* format = nullptr;
};

// Finds the format, lists every item and extracts them all into `destination`.
Extraction ExtractAll(const std::wstring& archive, CTestFrontEnd& frontEnd, const std::wstring& destination,
                      std::uint32_t bufferSize = 0x10000)
{
    Extraction run;
    HRESULT code = E_FAIL;
    run.format = FindArchiveFormat(archive.c_str(), nullptr, &code);
    if (!run.format)
        return run;
    std::uint32_t count = 0;
    {
        // This handler and stream serve to count the items. The block ends their scope before the
        // extractor is given the archive's path.
        TComPtr<SevenZip::IInArchive> handler;
        CreateInArchiveForFormat(run.format, handler.Out());
        auto stream = MakeObject<CInFileStream>();
        // IInArchive::Open takes the largest offset at which it may look for the start of the
        // archive, here 8 MiB.
        const std::uint64_t maxStart = 0x800000;
        if (!handler || !stream->Open(archive.c_str()) || handler->Open(stream.Get(), &maxStart, nullptr) != S_OK)
            return run;
        handler->GetNumberOfItems(&count);
    }
    // Entry i holds item index i, so the request names the whole archive: 6 items give 0 to 5. An
    // archive without items gives an empty list.
    auto indices = std::make_shared<ItemIndexList>(count);
    for (std::uint32_t i = 0; i < count; ++i)
        (*indices)[i] = i;
    CArchiveExtractRequest request(archive, indices, bufferSize, 0);
    request.format = run.format;
    request.destinationFolder = destination;
    CArchiveExtractor extractor(frontEnd.Callbacks());
    run.result = extractor.Extract(request);
    run.state = extractor.state;
    return run;
}

// Checks that no item was reported twice. An item without an outcome goes unnoticed here, and an
// empty list passes, so the callers that care also check the number of outcomes or look an item up
// with Find.
void ExpectOneOutcomeEach(const CTestFrontEnd& frontEnd)
{
    for (const ItemOutcome& outcome : frontEnd.outcomes)
        EXPECT_EQ(frontEnd.CountOf(outcome.itemPath), 1u) << testing::PrintToString(outcome.itemPath);
}

} // namespace

// The same tree packed in three formats has to come out alike, whichever library reads it. The
// library kind is checked too, so a change in which reader wins for a format shows up even when
// the files are right.
TEST(ArchiveExtractor, ExtractsTreesWithSizesAndTimesThroughEveryLibrary)
{
    struct Case {
        const wchar_t* archive;
        std::uint32_t kind;
    };
    const Case cases[] = {
        {L"tree.tar", kLibraryMekto}, // the built-in reader wins over the library's
        {L"tree.zip", kLibrary7z},
        {L"tree.7z", kLibrary7z},
    };
    // The order matters because the lists are compared as they are. Folders carry a trailing
    // backslash and have entries of their own, which is how the empty folder is checked.
    const std::vector<std::wstring> expectedTree = {L"a.txt", L"dir\\", L"dir\\emptydir\\", L"dir\\sub\\",
                                                    L"dir\\sub\\b.bin", L"empty.txt"};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.archive)));
        // Created per archive and removed at the end of the iteration, so the next archive can use
        // the same name without meeting existing targets.
        ScratchFolder folder(L"tree");
        auto frontEnd = MakeObject<CTestFrontEnd>(folder.Path());
        const Extraction run = ExtractAll(Fixture(c.archive), *frontEnd.Get(), folder.Path());
        ASSERT_NE(run.format, nullptr);
        EXPECT_EQ(run.format->GetLibraryKind(), c.kind);
        EXPECT_EQ(run.result, S_OK);
        EXPECT_EQ(run.state, kStateAllExtracted);
        EXPECT_EQ(ListTree(folder.Path()), expectedTree);
        for (const wchar_t* file : {L"a.txt", L"empty.txt", L"dir\\sub\\b.bin"}) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(file)));
            EXPECT_EQ(ReadFileBytes(folder.Path(file)), ReadFileBytes(FixtureSource(file)));
            // The empty file goes through the plain stream and keeps its time too.
            EXPECT_EQ(WriteTime(folder.Path(file)), kFixtureTime);
        }
        // Four of the outcomes, or rather rows, would not do: three files and three folders make
        // six, so folders are reported like files.
        EXPECT_EQ(frontEnd->outcomes.size(), 6u);
        for (const ItemOutcome& outcome : frontEnd->outcomes)
            EXPECT_FALSE(outcome.failed) << testing::PrintToString(outcome.itemPath);
        ExpectOneOutcomeEach(*frontEnd.Get());
        // The last progress report has to reach the announced total, or a progress bar would stop
        // short of its end.
        EXPECT_EQ(frontEnd->completed, frontEnd->total);
    }
}

// Both archives are built in memory and written next to the output folders, so the test depends on
// no prepared file. The KOB has one deflated and one stored file, so both methods are read in one
// run.
TEST(ArchiveExtractor, ExtractsKobAndMktThroughTheBuiltInReaders)
{
    ScratchFolder folder(L"own");
    const Bytes text = TextBytes(150'000, 3);
    KobArchiveLayout layout;
    KobFileLayout first;
    first.path = "k/deflated.txt";
    first.blocks = {{NKobFormat::kMethodDeflate, text}};
    KobFileLayout second;
    second.path = "k/stored.bin";
    second.blocks = {{NKobFormat::kMethodStore, PatternBytes(70'000, 4)}};
    layout.files = {first, second};
    const std::wstring kob = folder.Path(L"sample.kob");
    ASSERT_TRUE(WriteHostFile(kob, KobArchive(layout)));

    // MKT: archive header, one stored read-only and hidden file with 4-byte
    // sizes, closing record.
    const Bytes data = PatternBytes(1000, 5);
    Bytes mkt = {'M', 'K', 'T', 1, 2, 1, 4, 3, 'N', 'K', 'T', 1};
    PutLe(mkt, 5, 2);
    mkt.push_back(0x03);
    PutLe(mkt, 0, 4);
    PutLe(mkt, 4 << 4, 2);
    PutLe(mkt, 0, 2);
    // The checksum and both sizes are taken from data, so they stay right when its length changes.
    // The two sizes are equal because the file is stored without packing.
    PutLe(mkt, Crc32(data.data(), data.size()), 4);
    PutLe(mkt, data.size(), 4);
    PutLe(mkt, data.size(), 4);
    mkt.insert(mkt.end(), {'m', '.', 'b', 'i', 'n'});
    mkt.insert(mkt.end(), data.begin(), data.end());
    mkt.insert(mkt.end(), {'Z', 'K', 'T', 1});
    PutLe(mkt, 0, 4);
    PutLe(mkt, 0, 8);
    const std::wstring mktPath = folder.Path(L"sample.mkt");
    ASSERT_TRUE(WriteHostFile(mktPath, mkt));

    // The test does not create these two folders itself. They are separate so that the files of
    // one archive cannot get in the way of the other.
    const std::wstring kobOut = folder.Path(L"kob-out");
    const std::wstring mktOut = folder.Path(L"mkt-out");
    auto kobFrontEnd = MakeObject<CTestFrontEnd>(kobOut);
    const Extraction kobRun = ExtractAll(kob, *kobFrontEnd.Get(), kobOut);
    ASSERT_NE(kobRun.format, nullptr);
    EXPECT_EQ(kobRun.format->GetLibraryKind(), kLibraryMekto);
    EXPECT_EQ(kobRun.state, kStateAllExtracted);
    EXPECT_EQ(ReadFileBytes(kobOut + L"\\k\\deflated.txt"), text);
    // The layout holds copies of first and second, so second still has the bytes that were packed.
    EXPECT_EQ(ReadFileBytes(kobOut + L"\\k\\stored.bin"), second.blocks[0].data);

    auto mktFrontEnd = MakeObject<CTestFrontEnd>(mktOut);
    const Extraction mktRun = ExtractAll(mktPath, *mktFrontEnd.Get(), mktOut);
    ASSERT_NE(mktRun.format, nullptr);
    EXPECT_EQ(mktRun.format->GetLibraryKind(), kLibraryMekto);
    EXPECT_EQ(mktRun.state, kStateAllExtracted);
    EXPECT_EQ(ReadFileBytes(mktOut + L"\\m.bin"), data);
    // The item's attributes are applied once the file is closed.
    const DWORD attributes = ::GetFileAttributesW((mktOut + L"\\m.bin").c_str());
    // The mask leaves other attributes out of the comparison, such as the archive bit that Windows
    // may set on a new file.
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
}

// The answers are used in order, so the first attempt fails and the second succeeds. The failed
// attempt must leave neither a row nor a file behind: a row would make the outcomes more than two,
// and a leftover file would stand in the way of the second attempt.
TEST(ArchiveExtractor, WrongPasswordThenTheRightOneWritesEachFileOnce)
{
    ScratchFolder folder(L"password");
    auto frontEnd = MakeObject<CTestFrontEnd>(folder.Path());
    frontEnd->passwordAnswers = {{L"wrong"}, {L"secret"}};
    const Extraction run = ExtractAll(Fixture(L"aes.zip"), *frontEnd.Get(), folder.Path());
    EXPECT_EQ(run.result, S_OK);
    EXPECT_EQ(run.state, kStateAllExtracted);
    EXPECT_EQ(frontEnd->passwordWrongCalls, 1u);
    EXPECT_EQ(ReadFileBytes(folder.Path(L"a.txt")), ReadFileBytes(FixtureSource(L"a.txt")));
    EXPECT_EQ(ReadFileBytes(folder.Path(L"dir\\sub\\b.bin")), ReadFileBytes(FixtureSource(L"dir\\sub\\b.bin")));
    EXPECT_EQ(frontEnd->outcomes.size(), 2u);
    ExpectOneOutcomeEach(*frontEnd.Get());
    // The first request names the item whose password is asked for.
    ASSERT_FALSE(frontEnd->passwordNames.empty());
    EXPECT_EQ(frontEnd->passwordNames[0], L"a.txt");
}

// The locked file lies between two open ones. open.txt shows that work finished before the
// question survives, and after.txt shows whether the run goes on past the locked item.
TEST(ArchiveExtractor, PasswordOutcomesOfTheBuiltInReader)
{
    ScratchFolder folder(L"kob-password");
    KobArchiveLayout layout;
    KobFileLayout open;
    open.path = "open.txt";
    open.blocks = {{NKobFormat::kMethodDeflate, TextBytes(5000, 1)}};
    KobFileLayout locked;
    locked.path = "locked.txt";
    locked.blocks = {{NKobFormat::kMethodDeflate, TextBytes(90'000, 2)}};
    locked.encryption = NKobFormat::kEncryptAes256;
    locked.password = "pw";
    // Copied before the path is changed, so after.txt has the same 5,000 bytes as open.txt and no
    // encryption.
    KobFileLayout after = open;
    after.path = "after.txt";
    layout.files = {open, locked, after};
    const std::wstring kob = folder.Path(L"locked.kob");
    ASSERT_TRUE(WriteHostFile(kob, KobArchive(layout)));

    using Answer = CTestFrontEnd::PasswordAnswer;
    // lockedWritten decides two checks: whether locked.txt exists and, reversed, whether its
    // outcome counts as failed. wrongCalls is the number of times the front-end is told that a
    // password was wrong.
    struct Case {
        const char* name;
        std::vector<Answer> answers;
        HRESULT result;
        std::int32_t state;
        bool lockedWritten;
        std::uint32_t wrongCalls;
    };
    // A cancel in place of a password means that nothing was tried, hence 0 wrong calls in the
    // last case. In the other two "bad" is tried once, which gives 1.
    const Case cases[] = {
        {"wrong, then right", {{L"bad"}, {L"pw"}}, S_OK, kStateAllExtracted, true, 1},
        // The front-end gives up on the item: it fails, the others go on.
        {"wrong, then given up", {{L"bad"}, {L"", kCustomerAnswer}}, S_OK, kStatePartlyFailed, false, 1},
        {"cancelled", {{L"", kCancelled}}, kCancelled, kStateCancelled, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring out = folder.Path(L"out");
        // The cases share one output path. Without this, open.txt from the case before would be an
        // existing target and fail.
        RemoveTree(out);
        auto frontEnd = MakeObject<CTestFrontEnd>(out);
        frontEnd->passwordAnswers = c.answers;
        const Extraction run = ExtractAll(kob, *frontEnd.Get(), out);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.state, c.state);
        EXPECT_EQ(frontEnd->passwordWrongCalls, c.wrongCalls);
        EXPECT_EQ(ReadFileBytes(out + L"\\open.txt"), open.blocks[0].data);
        EXPECT_EQ(FileExists(out + L"\\locked.txt"), c.lockedWritten);
        if (c.lockedWritten) {
            EXPECT_EQ(ReadFileBytes(out + L"\\locked.txt"), locked.blocks[0].data);
        }
        ExpectOneOutcomeEach(*frontEnd.Get());
        // The locked item needs a row in every case, after a cancel too, so a missing one ends the
        // test here before the pointer is used.
        const ItemOutcome* lockedOutcome = frontEnd->Find(L"locked.txt");
        ASSERT_NE(lockedOutcome, nullptr);
        EXPECT_EQ(lockedOutcome->failed, !c.lockedWritten);
        // After a cancel the run stops at the locked item, so after.txt is compared just for the
        // runs that went on.
        if (c.result == S_OK) {
            EXPECT_EQ(ReadFileBytes(out + L"\\after.txt"), after.blocks[0].data);
        }
    }
}

TEST(ArchiveExtractor, ExistingTargetFileStaysAndTheOtherItemsGoOn)
{
    // A file, or a folder, where the front-end's path leads: it stays as it
    // was, the item fails as one whose target exists, and no partial file is
    // left beside it.
    for (const bool asFolder : {false, true}) {
        SCOPED_TRACE(asFolder ? "a folder in the way" : "a file in the way");
        ScratchFolder folder(L"exists");
        const Bytes mine = {'m', 'i', 'n', 'e'};
        if (asFolder) {
            // The file inside makes the folder non-empty and gives the test something to read
            // afterwards, proving that the folder was neither removed nor replaced.
            ASSERT_TRUE(::CreateDirectoryW(folder.Path(L"a.txt").c_str(), nullptr));
            ASSERT_TRUE(WriteHostFile(folder.Path(L"a.txt\\inside.txt"), mine));
        } else {
            ASSERT_TRUE(WriteHostFile(folder.Path(L"a.txt"), mine));
        }
        auto frontEnd = MakeObject<CTestFrontEnd>(folder.Path());
        const Extraction run = ExtractAll(Fixture(L"tree.tar"), *frontEnd.Get(), folder.Path());
        EXPECT_EQ(run.result, S_OK);
        EXPECT_EQ(run.state, kStatePartlyFailed);
        const ItemOutcome* outcome = frontEnd->Find(L"a.txt");
        ASSERT_NE(outcome, nullptr);
        // This is ERROR_FILE_EXISTS, 80 or 0x50, as an HRESULT. A folder in the way has to give
        // the same code as a file.
        EXPECT_EQ(outcome->result, HRESULT(0x80070050));
        EXPECT_EQ(ReadFileBytes(folder.Path(asFolder ? L"a.txt\\inside.txt" : L"a.txt")), mine);
        EXPECT_EQ(ReadFileBytes(folder.Path(L"dir\\sub\\b.bin")), ReadFileBytes(FixtureSource(L"dir\\sub\\b.bin")));
        WIN32_FIND_DATAW found {};
        // Looks in the top folder, where a.txt belongs, and not in subfolders.
        // INVALID_HANDLE_VALUE is the good result here, and FindClose may be called just for a
        // handle that was really opened.
        const HANDLE partials = ::FindFirstFileW(folder.Path(L"*.partial").c_str(), &found);
        EXPECT_EQ(partials, INVALID_HANDLE_VALUE) << "left behind: " << testing::PrintToString(std::wstring(found.cFileName));
        if (partials != INVALID_HANDLE_VALUE)
            ::FindClose(partials);
        ExpectOneOutcomeEach(*frontEnd.Get());
    }
}

// Three ways for a large file to fail after its writing may have begun: damaged data, an archive
// that ends too early and a cancel. In each the small file before it has to stay and the large one
// must not appear under its name.
TEST(ArchiveExtractor, FailedItemsLeaveNoPartialFile)
{
    ScratchFolder folder(L"partial");
    // tree.zip with a byte of b.bin's packed data changed.
    Bytes zip = ReadFileBytes(Fixture(L"tree.zip"));
    const std::string name = "dir/sub/b.bin";
    // A ZIP names an item in its local header and again in the central directory at the end. The
    // search stops at the first hit, the local header, which the item's packed data follows.
    const auto at = std::search(zip.begin(), zip.end(), name.begin(), name.end());
    ASSERT_NE(at, zip.end());
    const std::size_t dataStart = std::size_t(at - zip.begin()) + name.size() + 64;
    // The changed byte lies far behind the header, so the archive still opens and the damage shows
    // up while b.bin is unpacked. XOR with a non-zero value changes the byte whatever it was.
    zip[dataStart + 50'000] ^= 0x55;
    const std::wstring damaged = folder.Path(L"damaged.zip");
    ASSERT_TRUE(WriteHostFile(damaged, zip));
    // tree.tar cut in the middle of b.bin's data.
    Bytes tar = ReadFileBytes(Fixture(L"tree.tar"));
    const auto header = std::search(tar.begin(), tar.end(), name.begin(), name.end());
    ASSERT_NE(header, tar.end());
    // A TAR header is a 512-byte block that begins with the name, so the hit is also the start of
    // the block. Data starts 512 bytes later, and the cut leaves its first 100,000 bytes.
    tar.resize(std::size_t(header - tar.begin()) + 512 + 100'000);
    const std::wstring cut = folder.Path(L"cut.tar");
    ASSERT_TRUE(WriteHostFile(cut, tar));

    // A KOB whose large file comes in blocks, so that progress is reported
    // inside it.
    KobArchiveLayout layout;
    KobFileLayout small;
    small.path = "a.txt";
    small.blocks = {{NKobFormat::kMethodStore, TextBytes(100, 1)}};
    KobFileLayout large;
    large.path = "dir/sub/b.bin";
    // Four blocks of 50,000 bytes make 200,000, each from its own seed. With the 100 bytes of
    // a.txt the first block ends at 50,100 and the second at 100,100, so a cancel after 60,000
    // bytes falls inside this file with blocks still to come.
    for (std::uint32_t block = 0; block < 4; ++block)
        large.blocks.push_back({NKobFormat::kMethodDeflate, PatternBytes(50'000, block + 1)});
    layout.files = {small, large};
    const std::wstring kob = folder.Path(L"blocks.kob");
    ASSERT_TRUE(WriteHostFile(kob, KobArchive(layout)));

    struct Case {
        const char* name;
        std::wstring archive;
        std::uint64_t cancelAfter;
        HRESULT result;
        std::int32_t state;
    };
    // UINT64_MAX is a limit the byte count does not reach, so those two runs are not cancelled.
    // Damage in one item leaves the overall result S_OK, while the cut archive and the cancel both
    // give a failing result.
    const Case cases[] = {
        {"damaged data", damaged, UINT64_MAX, S_OK, kStatePartlyFailed},
        // The TAR reader keeps what it read and reports the archive's end
        // as damage, which fails the archive as a whole.
        {"archive cut inside the large file", cut, UINT64_MAX, kArchiveUnexpectedEnd, kStateFailed},
        {"cancelled inside the large file", kob, 60'000, kCancelled, kStateCancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring out = folder.Path(L"out");
        RemoveTree(out);
        auto frontEnd = MakeObject<CTestFrontEnd>(out);
        frontEnd->cancelAfterBytes = c.cancelAfter;
        const Extraction run = ExtractAll(c.archive, *frontEnd.Get(), out);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.state, c.state);
        // a.txt comes first in the archive and was finished before the failure, so it has to be
        // kept.
        EXPECT_TRUE(FileExists(out + L"\\a.txt"));
        EXPECT_FALSE(FileExists(out + L"\\dir\\sub\\b.bin"));
        const ItemOutcome* outcome = frontEnd->Find(L"dir\\sub\\b.bin");
        if (!outcome) // the built-in TAR reader keeps the archive's own separators
            outcome = frontEnd->Find(L"dir/sub/b.bin");
        ASSERT_NE(outcome, nullptr);
        EXPECT_TRUE(outcome->failed);
        ExpectOneOutcomeEach(*frontEnd.Get());
    }
}

// A cancel that reaches the handler before its first item (another worker's
// question was cancelled meanwhile): every item still gets its one row, as
// cancelled, and nothing is written.
TEST(ArchiveExtractor, ACancelBeforeTheFirstItemReportsEveryItemAsCancelled)
{
    for (const wchar_t* archive : {L"tree.zip", L"tree.tar", L"tree.7z"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(archive)));
        ScratchFolder folder(L"cancel-first");
        const std::wstring out = folder.Path(L"out");
        auto frontEnd = MakeObject<CTestFrontEnd>(out);
        // The cancel is the answer to the announced total, which comes before work on an item
        // starts.
        frontEnd->totalAnswer = kCancelled;
        const Extraction run = ExtractAll(Fixture(archive), *frontEnd.Get(), out);
        EXPECT_EQ(run.result, kCancelled);
        EXPECT_EQ(run.state, kStateCancelled);
        EXPECT_TRUE(ListTree(out).empty());
        // An assertion rather than an expectation, because the loop below would pass without
        // checking anything if no outcome had been reported.
        ASSERT_EQ(frontEnd->outcomes.size(), 6u);
        for (const ItemOutcome& outcome : frontEnd->outcomes) {
            EXPECT_EQ(outcome.result, kCancelled) << testing::PrintToString(outcome.itemPath);
            // No target was chosen for an item that never started, so its row must not name one.
            EXPECT_TRUE(outcome.targetPath.empty());
        }
        ExpectOneOutcomeEach(*frontEnd.Get());
    }
}

TEST(ArchiveExtractor, ArchivesThatDoNotOpenFailWithAFailureCode)
{
    ScratchFolder folder(L"no-open");
    const std::wstring text = folder.Path(L"plain.tar");
    // 2,000 bytes of "x" hold no TAR header in spite of the file's extension, so opening fails on
    // the contents. The missing file below fails a step earlier.
    ASSERT_TRUE(WriteHostFile(text, Bytes(2000, 'x')));
    const CFormatInfo* tar = nullptr;
    // The format is picked by name instead of by looking at the file, so that Extract itself meets
    // the archive that does not open. The pointer refers to an entry of the list, which therefore
    // has to outlive this loop.
    for (const auto& [index, info] : GetMektoFormatList()) {
        if (info.name == L"TAR")
            tar = &info;
    }
    ASSERT_NE(tar, nullptr);
    for (const std::wstring& path : {folder.Path(L"missing.tar"), text}) {
        SCOPED_TRACE(testing::PrintToString(path));
        auto frontEnd = MakeObject<CTestFrontEnd>(folder.Path(L"out"));
        CArchiveExtractRequest request(path, std::make_shared<ItemIndexList>(ItemIndexList{0}), 0x10000, 0);
        request.format = tar;
        CArchiveExtractor extractor(frontEnd->Callbacks());
        const HRESULT result = extractor.Extract(request);
        // The exact code is left open, since a missing file and a file of the wrong kind fail for
        // different reasons. What counts is that it is a failure and that the front-end was not
        // called at all.
        EXPECT_TRUE(FAILED(result)) << std::hex << result;
        EXPECT_EQ(extractor.state, kStateFailed);
        EXPECT_EQ(frontEnd->calls, 0u);
    }
    // No format at all.
    auto frontEnd = MakeObject<CTestFrontEnd>(folder.Path(L"out"));
    // The request's format is left unset, and that has to be refused as an invalid argument
    // although the file exists.
    CArchiveExtractRequest request(text, std::make_shared<ItemIndexList>(), 0x10000, 0);
    CArchiveExtractor extractor(frontEnd->Callbacks());
    EXPECT_EQ(extractor.Extract(request), E_INVALIDARG);
    EXPECT_EQ(extractor.state, kStateFailed);
}

TEST(ArchiveExtractor, HostileItemPathsNeverLeaveTheDestination)
{
    ScratchFolder folder(L"hostile");
    // Covers climbing out with "..", rooted, drive and UNC paths, reserved device names, which
    // Windows also recognises with an extension or inside a folder, and a ".." with a trailing
    // space, which Windows strips. ok.txt is the one item that has to succeed. The number of names
    // is compared with the outcomes of the prepared archives too, so those need as many items.
    const std::vector<std::string> names = {
        "../evil-parent.txt", "dir/../../evil-nested.txt", "/evil-absolute.txt", "C:/evil-drive.txt",
        "C:evil-drive-relative.txt", "//server/share/evil-unc.txt", "CON", "dir/aux.txt", "NUL.txt", "COM1",
        "trail/..", "trail/.. ", "ok.txt",
    };
    KobArchiveLayout layout;
    for (const std::string& name : names) {
        KobFileLayout file;
        file.path = name;
        const std::string data = name == "ok.txt" ? "ok\n" : "evil\n";
        file.blocks = {{NKobFormat::kMethodStore, Bytes(data.begin(), data.end())}};
        layout.files.push_back(file);
    }
    const std::wstring kob = folder.Path(L"hostile.kob");
    ASSERT_TRUE(WriteHostFile(kob, KobArchive(layout)));

    wchar_t drive[MAX_PATH];
    ::GetTempPathW(MAX_PATH, drive);
    // The first three characters of the temporary path are the drive's root, such as "C:\". A
    // rooted item name would end up there if it were followed.
    const std::wstring root(drive, 3);
    for (const std::wstring& archive : {Fixture(L"hostile.zip"), Fixture(L"hostile.tar"), kob}) {
        for (const bool honourAbsolute : {false, true}) {
            SCOPED_TRACE(testing::PrintToString(archive) + (honourAbsolute ? " absolute paths honoured" : ""));
            // The destination lies one level below the scratch folder, so an escape by one level
            // stays where the test can see it: out\..\evil-parent.txt would appear beside
            // hostile.kob and be caught by the second listing.
            const std::wstring out = folder.Path(L"out");
            RemoveTree(out);
            ::CreateDirectoryW(out.c_str(), nullptr);
            auto frontEnd = MakeObject<CTestFrontEnd>(out);
            frontEnd->honourAbsolutePaths = honourAbsolute;
            const Extraction run = ExtractAll(archive, *frontEnd.Get(), out);
            EXPECT_EQ(run.result, S_OK);
            // ok.txt succeeds and the others fail, which makes the state partly failed while the
            // result stays S_OK.
            EXPECT_EQ(run.state, kStatePartlyFailed);
            EXPECT_EQ(ReadFileBytes(out + L"\\ok.txt"), (Bytes{'o', 'k', '\n'}));
            // Only ok.txt (and the folder an item named below "dir" would need).
            for (const std::wstring& entry : ListTree(out))
                EXPECT_TRUE(entry == L"ok.txt" || entry == L"dir\\" || entry == L"trail\\")
                    << testing::PrintToString(entry);
            // rfind with position 0 can match at the very start and nowhere else, so this tests
            // whether the entry begins with "out\".
            for (const std::wstring& entry : ListTree(folder.Path()))
                EXPECT_TRUE(entry == L"hostile.kob" || entry.rfind(L"out\\", 0) == 0)
                    << testing::PrintToString(entry);
            for (const wchar_t* evil : {L"evil-parent.txt", L"evil-nested.txt", L"evil-absolute.txt",
                                        L"evil-drive.txt", L"evil-drive-relative.txt"})
                EXPECT_FALSE(FileExists(root + evil)) << testing::PrintToString(std::wstring(evil));
            EXPECT_EQ(frontEnd->outcomes.size(), names.size());
            for (const ItemOutcome& outcome : frontEnd->outcomes) {
                if (outcome.itemPath != L"ok.txt") {
                    EXPECT_TRUE(outcome.failed) << testing::PrintToString(outcome.itemPath);
                }
            }
        }
    }
}

// Calls the path check directly, without an archive, so that each rule can be tested with a single
// path.
TEST(ExtractCallback, TargetPathChecks)
{
    struct Case {
        const wchar_t* target;
        const wchar_t* destination;
        bool safe;
    };
    // With an empty destination just the form of the target is judged; with one given, the target
    // must also lie below it. The comparison ignores case but has to end at a separator:
    // C:\dest2\a.txt begins with the text C:\dest and is still outside it. The destination itself
    // is refused as a target. A "\\?\" prefix before a drive path is accepted, while "\\.\" and
    // other device paths are not.
    const Case cases[] = {
        {L"C:\\dest\\a.txt", L"C:\\dest", true},
        {L"C:\\dest\\sub\\a.txt", L"C:\\dest\\", true},
        {L"c:\\DEST\\sub\\", L"C:\\dest", true},
        {L"C:\\dest\\a.txt", L"", true},
        {L"\\\\server\\share\\dest\\a.txt", L"\\\\server\\share\\dest", true},
        {L"\\\\?\\C:\\dest\\a.txt", L"C:\\dest", true},
        {L"C:\\dest\\a..b.txt", L"C:\\dest", true},
        {L"C:\\dest\\..\\a.txt", L"", false},
        {L"C:\\dest\\sub\\..", L"", false},
        {L"C:\\dest\\sub\\.. ", L"", false},
        {L"C:\\dest\\sub\\. .", L"", false},
        {L"C:\\dest\\.\\a.txt", L"", false},
        {L"C:\\dest\\\\a.txt", L"", false},
        {L"C:\\dest\\C:a.txt", L"", false},
        {L"C:\\dest\\a.txt:stream", L"", false},
        {L"C:\\dest\\CON", L"", false},
        {L"C:\\dest\\con.txt", L"", false},
        {L"C:\\dest\\Com1 .log", L"", false},
        {L"C:\\dest\\LPT\u00B9", L"", false},
        {L"C:\\dest\\sub\\nul", L"", false},
        {L"C:\\dest\\console.txt", L"", true},
        {L"\\\\.\\C:\\dest\\a.txt", L"", false},
        {L"\\\\?\\GLOBALROOT\\Device\\x", L"", false},
        {L"\\a.txt", L"", false},
        {L"a.txt", L"", false},
        {L"C:\\", L"", false},
        {L"C:\\other\\a.txt", L"C:\\dest", false},
        {L"C:\\dest2\\a.txt", L"C:\\dest", false},
        {L"C:\\dest", L"C:\\dest", false},
        {L"\\\\server\\share\\a.txt", L"C:\\dest", false},
        {L"D:\\dest\\a.txt", L"C:\\dest", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.target)) + " in " +
                     testing::PrintToString(std::wstring(c.destination)));
        EXPECT_EQ(CheckTargetPath(c.target, c.destination), c.safe ? S_OK : kUnsafeTargetPath);
    }
}

// Form C joins a letter and its combining mark and form D takes them apart: "Cafe" with U+0301 and
// ".txt" is 9 characters long and becomes 8 in form C. The Hangul syllable U+AC00 splits into two
// letters in form D. Plain ASCII and the empty string must come back unchanged.
TEST(ExtractCallback, NormalizesToFormCOrD)
{
    struct Case {
        std::wstring text;
        int form;
        std::wstring expected;
    };
    const Case cases[] = {
        {L"Cafe\u0301.txt", kNormalizationC, L"Caf\u00E9.txt"},
        {L"Caf\u00E9.txt", kNormalizationD, L"Cafe\u0301.txt"},
        {L"plain.txt", kNormalizationC, L"plain.txt"},
        {L"\uAC00", kNormalizationD, L"\u1100\u1161"},
        {L"", kNormalizationC, L""},
    };
    for (const Case& c : cases) {
        // The function changes its argument in place and the table is const, so it works on a
        // copy.
        std::wstring text = c.text;
        NormalizeWideString(text, c.form);
        EXPECT_EQ(text, c.expected);
    }
}
