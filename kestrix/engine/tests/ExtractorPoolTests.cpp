// The parallel extractor pool: how items are shared out, the states and
// results of one archive, a cancel from another thread, and ZIP, 7z, TAR and
// KOB archives extracted with 1 to 8 threads into the same tree (240 files
// here; the benchmark program checks the 2,000-file archives the same way).
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <tuple>

#include "kestrix/engine/ExtractorPool.h"
#include "kestrix/engine/FormatRegistry.h"
#include "kestrix/engine/InputStreams.h"
#include "kestrix/engine/TembraLibrary.h"
#include "kestrix/engine/tests/support/KobWriter.h"
#include "kestrix/engine/tests/support/TestFrontEnd.h"

using namespace NKestrix;
using namespace NKobFormat;
using namespace EngineTest;

namespace {

// Prebuilt archives and the few-src source tree are only read from here. Output goes to a
// TempFolder of each test, so a failed run can't change what later runs compare against.
const std::wstring kFixtures = std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\kestrix-pool";
// 0x1900000 bytes is 25 MiB. The requests that are really extracted carry this size; two of the
// partition checks pass 0, since they only share out indices.
constexpr std::uint32_t kBufferSize = 0x1900000;

// A handler that only answers item sizes: a number as VT_UI8, -1 for no size,
// -2 for a failing read.
class CSizedArchive : public TUnknown<SevenZip::IInArchive> {
public:
    // The position in the vector is the item index, and its length is the item count that
    // GetNumberOfItems reports.
    explicit CSizedArchive(std::vector<std::int64_t> sizes) : sizes_(std::move(sizes)) {}
    HRESULT STDMETHODCALLTYPE Open(SevenZip::IInStream*, const std::uint64_t*, SevenZip::IArchiveOpenCallback*) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetNumberOfItems(std::uint32_t* count) override
    {
        *count = std::uint32_t(sizes_.size());
        return S_OK;
    }
    // Refuses any property but the size with E_INVALIDARG, so code that starts to ask this handler
    // for something else gets an error instead of an empty value that looks like an answer.
    HRESULT STDMETHODCALLTYPE GetProperty(std::uint32_t index, PROPID id, PROPVARIANT* value) override
    {
        ::PropVariantInit(value);
        if (id != SevenZip::kpidSize || index >= sizes_.size())
            return E_INVALIDARG;
        if (sizes_[index] == -2)
            return E_ACCESSDENIED;
        // A size of 0 is a real size and is returned as VT_UI8. Only -1 falls through here,
        // leaving the VT_EMPTY set by PropVariantInit together with S_OK, which is how a caller
        // tells "no size" from the failed read above.
        if (sizes_[index] >= 0) {
            value->vt = VT_UI8;
            value->uhVal.QuadPart = std::uint64_t(sizes_[index]);
        }
        return S_OK;
    }
    // The partition needs no more than the item count and the sizes, so no data can be asked of
    // this handler.
    HRESULT STDMETHODCALLTYPE Extract(const std::uint32_t*, std::uint32_t, std::int32_t,
                                      SevenZip::IArchiveExtractCallback*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetArchiveProperty(PROPID, PROPVARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNumberOfProperties(std::uint32_t*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPropertyInfo(std::uint32_t, BSTR*, PROPID*, VARTYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNumberOfArchiveProperties(std::uint32_t*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetArchivePropertyInfo(std::uint32_t, BSTR*, PROPID*, VARTYPE*) override
    {
        return E_NOTIMPL;
    }

private:
    std::vector<std::int64_t> sizes_;
};

// The groups are compared as nested vectors, so both the order of the groups and the order of the
// indices inside each one are part of the result. In "requested list", item 5 (1 byte) opens the
// first group and item 0 (100 bytes) the second; item 2 (50) then joins the first, making 51, and
// item 3 makes 52, still less than 100.
TEST(ExtractorPoolPartition, ItemsGoToTheGroupCarryingTheLeastData)
{
    using Groups = std::vector<ItemIndexList>;
    const struct {
        const char* name;
        std::vector<std::int64_t> sizes;
        std::uint32_t threads;
        std::vector<std::uint32_t> indices; // empty: all items
        Groups groups;
    } cases[] = {
        // The first four open a group each; the fifth and sixth go to two
        // different groups of total 1 and the group of 10 gets nothing more.
        {"example", {10, 1, 1, 1, 1, 1}, 4, {}, {{0}, {1, 4}, {2, 5}, {3}}},
        {"more threads than items", {5, 6, 7}, 8, {}, {{0}, {1}, {2}}},
        {"one thread", {3, 2, 1}, 1, {}, {{0, 1, 2}}},
        // Without sizes every item weighs 1 byte.
        {"no sizes", {-1, -1, -1, -1, -1, -1, -1}, 3, {}, {{0, 3, 6}, {1, 4}, {2, 5}}},
        // A requested list is shared out in its own order.
        {"requested list", {100, 1, 50, 1, 1, 1}, 2, {5, 0, 2, 3}, {{5, 2, 3}, {0}}},
        {"zero threads count as one", {1, 1}, 0, {}, {{0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto archive = MakeObject<CSizedArchive>(c.sizes);
        CArchiveExtractRequest request(L"x", nullptr, kBufferSize, 0);
        // An empty list in the table leaves request.indices as constructed, which is the request
        // for the whole archive. Setting an empty list instead would be a different request.
        if (!c.indices.empty())
            request.indices = std::make_shared<const ItemIndexList>(c.indices);
        Groups groups;
        std::uint32_t count = 0;
        ASSERT_EQ(CArchiveExtractorPool::PartitionItems(archive.Get(), request, c.threads, groups, &count), S_OK);
        EXPECT_EQ(groups, c.groups);
        // The count is of items shared out, not of groups or of items in the archive: "requested
        // list" gives 4 although its archive holds 6.
        EXPECT_EQ(count, c.indices.empty() ? c.sizes.size() : c.indices.size());
    }

    // Many items of unknown size: each group receives n / t items, rounded.
    auto unsized = MakeObject<CSizedArchive>(std::vector<std::int64_t>(1001, -1));
    Groups groups;
    // The count pointer may be null when the caller does not need the number. 1001 / 7 is exactly
    // 143, so an even share is 143 items a group; the check below also accepts 144.
    ASSERT_EQ(CArchiveExtractorPool::PartitionItems(unsized.Get(), CArchiveExtractRequest(L"x", nullptr, 0, 0), 7,
                                                    groups, nullptr),
              S_OK);
    // Asserted before the loop, which would pass without checking anything if no group came back.
    ASSERT_EQ(groups.size(), 7u);
    for (const auto& group : groups)
        EXPECT_TRUE(group.size() == 1001 / 7 || group.size() == 1001 / 7 + 1) << group.size();

    // A size that cannot be read ends the partition with that error.
    auto failing = MakeObject<CSizedArchive>(std::vector<std::int64_t>{1, 2, -2, 4});
    // The handler's own E_ACCESSDENIED has to come through. An unreadable size must not be treated
    // like an absent one, which would count as 1 byte. What the groups hold after a failure is not
    // checked, so callers should not rely on it.
    EXPECT_EQ(CArchiveExtractorPool::PartitionItems(failing.Get(), CArchiveExtractRequest(L"x", nullptr, 0, 0), 2,
                                                    groups, nullptr),
              E_ACCESSDENIED);
}

// A small KOB archive written by the test.
struct SmallArchive {
    TempFolder folder{L"pool-small"};
    // Kept after the archive is written, because ExpectAllExtracted takes the expected paths and
    // contents from it.
    KobArchiveLayout layout;
    std::wstring path;
    std::wstring destination;

    // File i goes to folder part(i % 3) and holds 1000 + 700 * i bytes, so names, sizes and
    // contents all differ and a mix-up between workers shows. File 4, for example, is
    // part1/file4.txt with 3800 bytes. Tests refer to these names, so changing the pattern means
    // changing them too.
    explicit SmallArchive(std::uint32_t files, bool withSecret = false, bool oneStream = false)
    {
        // Removes output already lying under this path, so that a file found later must come from
        // this extraction.
        RemoveTree(folder.Path(L"out"));
        layout.solid = oneStream;
        layout.oneStream = oneStream;
        for (std::uint32_t i = 0; i < files; ++i) {
            KobFileLayout file;
            file.path = "part" + std::to_string(i % 3) + "/file" + std::to_string(i) + ".txt";
            file.blocks.push_back({kMethodDeflate, TextBytes(1000 + 700 * i, i + 1)});
            layout.files.push_back(file);
        }
        // The secret is the last item and the only encrypted one, so a password question can come
        // from this item alone.
        if (withSecret) {
            KobFileLayout secret;
            secret.path = "secret.txt";
            secret.blocks.push_back({kMethodLzma, TextBytes(4000, 99)});
            secret.encryption = kEncryptAes256;
            secret.password = "right";
            layout.files.push_back(secret);
        }
        path = folder.Write(L"small.kob", KobArchive(layout));
        destination = folder.Path(L"out");
        ::CreateDirectoryW(destination.c_str(), nullptr);
    }

    // The destructor body runs before the members are destroyed, so the output tree is removed
    // while the TempFolder object around it still exists.
    ~SmallArchive() { RemoveTree(destination); }

    // With a format given, no search takes place and the pool uses exactly that engine. Otherwise
    // the search runs without a password source, and its error code is dropped: an archive that no
    // reader knows leaves request.format null.
    CArchiveExtractRequest Request(const CFormatInfo* format = nullptr) const
    {
        CArchiveExtractRequest request(path, nullptr, kBufferSize, 0);
        HRESULT code = E_FAIL;
        request.format = format ? format : FindArchiveFormat(path.c_str(), nullptr, &code);
        request.destinationFolder = destination;
        return request;
    }

    // Every file of the layout has exactly one block, so blocks[0].data is the whole expected
    // content. The paths are plain ASCII, which is why they can be widened character by character.
    void ExpectAllExtracted() const
    {
        for (const auto& file : layout.files) {
            std::wstring relative(file.path.begin(), file.path.end());
            for (auto& c : relative)
                c = c == L'/' ? L'\\' : c;
            EXPECT_EQ(ReadFileBytes(destination + L"\\" + relative), file.blocks[0].data) << file.path;
        }
    }
};

// A solid archive whose blocks are one Deflate stream is not split over
// workers: one worker decodes it once, in archive order, and every item
// comes out whole.
TEST(ExtractorPool, ASolidArchiveIsExtractedByOneWorkerInOrder)
{
    SmallArchive archive(12, false, true);
    auto frontEnd = MakeObject<CTestFrontEnd>(archive.destination);
    // Four threads are allowed on purpose: the single worker has to follow from the archive being
    // solid, not from the thread count.
    CArchiveExtractorPool pool(4, frontEnd->Callbacks());
    EXPECT_EQ(pool.Extract(archive.Request()), S_OK);
    EXPECT_EQ(pool.state, kStateAllExtracted);
    ASSERT_EQ(frontEnd->outcomes.size(), 12u);
    // Outcome i must belong to layout file i. With several workers the rows could arrive in any
    // order, so this comparison is what shows the archive order. Each path has exactly one slash,
    // so replacing the first one is enough.
    for (std::size_t i = 0; i < frontEnd->outcomes.size(); ++i) {
        const std::string& path = archive.layout.files[i].path;
        EXPECT_EQ(frontEnd->outcomes[i].itemPath, std::wstring(path.begin(), path.end())
                                                      .replace(path.find('/'), 1, L"\\"));
        EXPECT_EQ(frontEnd->outcomes[i].operationResult, 0);
    }
    archive.ExpectAllExtracted();
}

// S_OK alone does not tell how an extraction went: it is returned for all extracted, nothing
// extracted and partly failed alike, and only pool.state separates them. Each block builds its own
// archive, front end and pool, so no state is carried from one case to the next.
TEST(ExtractorPool, StatesAndResultsOfOneArchive)
{
    {
        SCOPED_TRACE("all extracted");
        SmallArchive archive(9);
        auto frontEnd = MakeObject<CTestFrontEnd>(archive.destination);
        CArchiveExtractorPool pool(4, frontEnd->Callbacks());
        EXPECT_EQ(pool.state, kStateIdle);
        EXPECT_EQ(pool.Extract(archive.Request()), S_OK);
        EXPECT_EQ(pool.state, kStateAllExtracted);
        EXPECT_EQ(frontEnd->outcomes.size(), 9u);
        archive.ExpectAllExtracted();
        // The cast picks the IExtractProgress base of the front end, so that both sides are
        // pointers to the same interface. The pool must hand out the very object it was given,
        // also after the extraction has ended.
        EXPECT_EQ(pool.GetExtractProgress(), static_cast<IExtractProgress*>(frontEnd.Get()));
    }
    {
        SCOPED_TRACE("no items");
        SmallArchive archive(0);
        auto frontEnd = MakeObject<CTestFrontEnd>(archive.destination);
        CArchiveExtractorPool pool(4, frontEnd->Callbacks());
        EXPECT_EQ(pool.Extract(archive.Request()), S_OK);
        EXPECT_EQ(pool.state, kStateNothingExtracted);
        EXPECT_TRUE(frontEnd->outcomes.empty());
    }
    {
        SCOPED_TRACE("missing archive");
        SmallArchive archive(2);
        auto frontEnd = MakeObject<CTestFrontEnd>(archive.destination);
        CArchiveExtractorPool pool(2, frontEnd->Callbacks());
        CArchiveExtractRequest request = archive.Request();
        // Changed only after Request() has found the format from the real file, so the failure
        // comes from the pool opening the archive and not from a null format.
        request.archivePath = archive.folder.Path(L"gone.kob");
        EXPECT_TRUE(FAILED(pool.Extract(request)));
        EXPECT_EQ(pool.state, kStateFailed);
    }
    {
        SCOPED_TRACE("one item fails, the others succeed");
        SmallArchive archive(6);
        auto frontEnd = MakeObject<CTestFrontEnd>(archive.destination);
        // The key is the item path with backslashes. File 4 lies in part1 because 4 % 3 is 1, and
        // it exists because the archive has files 0 to 5.
        frontEnd->failItems[L"part1\\file4.txt"] = E_ACCESSDENIED;
        CArchiveExtractorPool pool(3, frontEnd->Callbacks());
        // A failing item does not fail the call; a caller that looks only at the HRESULT would
        // miss it.
        EXPECT_EQ(pool.Extract(archive.Request()), S_OK);
        EXPECT_EQ(pool.state, kStatePartlyFailed);
    }
    {
        SCOPED_TRACE("one group cancelled");
        SmallArchive archive(8);
        auto frontEnd = MakeObject<CTestFrontEnd>(archive.destination);
        // The eight files hold 27,600 bytes together (8 * 1000 + 700 * 28), so a limit of 3000 is
        // passed long before the archive is finished.
        frontEnd->cancelAfterBytes = 3000;
        CArchiveExtractorPool pool(4, frontEnd->Callbacks());
        EXPECT_EQ(pool.Extract(archive.Request()), kCancelled);
        EXPECT_EQ(pool.state, kStateCancelled);
    }
}

// The answer to the front end's check ends the job before any worker writes. That is tested from
// two sides: no item is reported, and the destination, which SmallArchive created beforehand,
// stays empty. A failure code other than kCancelled is passed on unchanged and gives kStateFailed.
TEST(ExtractorPool, TheFrontEndsCheckDecidesBeforeAnythingIsExtracted)
{
    const struct {
        HRESULT answer;
        HRESULT result;
        std::int32_t state;
    } cases[] = {
        // A skipped archive is reported with a failure code, never S_FALSE.
        {S_FALSE, kArchiveSkipped, kStateSkipped},
        {kCancelled, kCancelled, kStateCancelled},
        {HRESULT(0xA0530096), HRESULT(0xA0530096), kStateFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        SmallArchive archive(3);
        auto frontEnd = MakeObject<CTestFrontEnd>(archive.destination);
        frontEnd->prepareAnswer = c.answer;
        CArchiveExtractorPool pool(2, frontEnd->Callbacks());
        EXPECT_EQ(pool.Extract(archive.Request()), c.result);
        // Checks the table itself: S_FALSE counts as success in a SUCCEEDED test, so a skipped
        // archive has to be turned into a code that such a test can't take for an extracted one.
        EXPECT_TRUE(FAILED(c.result));
        EXPECT_EQ(pool.state, c.state);
        EXPECT_TRUE(frontEnd->outcomes.empty());
        EXPECT_TRUE(ListTree(archive.destination).empty());
    }
}

TEST(ExtractorPool, TheTembraEngineServesTheGroupsAndAWrongPasswordIsAskedAgain)
{
    wchar_t module[MAX_PATH];
    std::wstring program(module, ::GetModuleFileNameW(nullptr, module, MAX_PATH));
    // The + 1 keeps the trailing backslash, so a program at C:\\bin\\tests.exe gives
    // C:\\bin\\tembra32.dll. The path is set before the format list is requested, as the list
    // comes from that library.
    CTembraLibraryLinker::SetLibraryPath(program.substr(0, program.find_last_of(L'\\') + 1) + L"tembra32.dll");
    const auto& formats = GetTembraFormatList();
    ASSERT_EQ(formats.size(), 1u);

    SmallArchive archive(5, true);
    auto frontEnd = MakeObject<CTestFrontEnd>(archive.destination);
    // Answers are given in this order: the first password question gets the wrong one, the second
    // the right one. That is why exactly one wrong-password call is expected below.
    frontEnd->passwordAnswers = {{L"wrong"}, {L"right"}};
    CArchiveExtractorPool pool(3, frontEnd->Callbacks());
    // Passing the format avoids the search, which could pick another reader for a KOB file and
    // leave this engine untested.
    EXPECT_EQ(pool.Extract(archive.Request(&formats.begin()->second)), S_OK);
    EXPECT_EQ(pool.state, kStateAllExtracted);
    EXPECT_EQ(frontEnd->passwordWrongCalls, 1u);
    // The attempt with the wrong password must not leave a row of its own; the front end sees one
    // outcome for the item, after the retry.
    EXPECT_EQ(frontEnd->CountOf(L"secret.txt"), 1u);
    archive.ExpectAllExtracted();
}

// Cancels from the test thread once enough items came out.
class CCancellingFrontEnd : public CTestFrontEnd {
public:
    using CTestFrontEnd::CTestFrontEnd;
    // The base class is called first, so progress is counted as usual even after the cancel. From
    // then on each progress call answers kCancelled, and this answer is how the workers learn of
    // it.
    HRESULT STDMETHODCALLTYPE AddCompleted(std::uint64_t growth) override
    {
        const HRESULT answer = CTestFrontEnd::AddCompleted(growth);
        return cancelled ? kCancelled : answer;
    }
    // A row with a target path belongs to an item a worker had already started; items reported
    // without being reached have none. Only the former are counted in afterCancel, since the pool
    // also reports all unreached items once it is cancelled.
    HRESULT STDMETHODCALLTYPE OnItemResult(IExtractResult* result) override
    {
        BSTR target = nullptr;
        const bool hadTarget = result->GetCurrentItemPath(&target) == S_OK;
        ::SysFreeString(target);
        if (cancelled && hadTarget)
            ++afterCancel;
        // The atomic increment gives each value to a single caller, so exactly one worker sees 100
        // and sets the event, however many report at once.
        if (++results == 100)
            ::SetEvent(reached);
        return CTestFrontEnd::OnItemResult(result);
    }
    // Written by the test thread and read by the workers while they run, hence atomic.
    std::atomic<bool> cancelled{false};
    std::atomic<std::uint32_t> results{0};
    std::atomic<std::uint32_t> afterCancel{0};
    // A manual-reset event stays set, so it doesn't matter whether the hundredth result comes
    // before or after the test starts waiting. The test closes the handle, not this class.
    HANDLE reached = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

TEST(ExtractorPool, ACancelFromAnotherThreadStopsEveryWorkerPromptly)
{
    TempFolder folder(L"pool-cancel");
    const std::wstring path = kFixtures + L"\\many.zip";
    const std::wstring destination = folder.Path(L"out");
    auto frontEnd = MakeObject<CCancellingFrontEnd>(destination);
    constexpr std::uint32_t kThreads = 4;
    CArchiveExtractorPool pool(kThreads, frontEnd->Callbacks());
    CArchiveExtractRequest request(path, nullptr, kBufferSize, 0);
    HRESULT code = E_FAIL;
    request.format = FindArchiveFormat(path.c_str(), nullptr, &code);
    ASSERT_NE(request.format, nullptr);
    request.destinationFolder = destination;

    HRESULT result = E_FAIL;
    // The lambda writes result through a reference. It is read only after join(), which orders the
    // two accesses without a lock.
    std::thread job([&] { result = pool.Extract(request); });
    // Waits up to two minutes for the hundredth result, so the cancel arrives while the workers
    // are busy and not before they have begun.
    ASSERT_EQ(::WaitForSingleObject(frontEnd->reached, 120000), WAIT_OBJECT_0);
    frontEnd->cancelled = true;
    job.join();
    EXPECT_EQ(result, kCancelled);
    EXPECT_EQ(pool.state, kStateCancelled);
    // Each worker reached at most the item it was writing and the one it
    // had opened next; the items no worker reached are reported as cancelled,
    // so every item (2,000 files and their 20 folders) has its one row.
    EXPECT_LE(frontEnd->afterCancel.load(), 2 * kThreads);
    EXPECT_EQ(frontEnd->outcomes.size(), 2020u);
    // Counts all rows without a failure, folders included. Staying below 2000 shows that the
    // cancel cut the job short. A failed row without a target path must carry kCancelled; one with
    // a target was under way, and its code is left open.
    std::size_t written = 0;
    for (const ItemOutcome& outcome : frontEnd->outcomes) {
        if (!outcome.failed) {
            ++written;
        } else if (outcome.targetPath.empty()) {
            EXPECT_EQ(outcome.result, kCancelled);
        }
    }
    EXPECT_LT(written, 2000u);
    ::CloseHandle(frontEnd->reached);
    RemoveTree(destination);
}

// The archives give the same tree with every thread count.
class ManyFiles : public ::testing::TestWithParam<std::tuple<const wchar_t*, std::uint32_t>> {};

// The returned path may lie inside the given folder, so the caller must keep that TempFolder alive
// for as long as it uses the archive.
std::wstring ArchiveOf(const wchar_t* name, const TempFolder& folder)
{
    if (std::wstring(name) != L"few.kob")
        return kFixtures + L"\\" + name;
    // The KOB archive is written here from the same tree.
    KobArchiveLayout layout;
    for (const std::wstring& entry : ListTree(kFixtures + L"\\few-src")) {
        // ListTree marks folders with a trailing backslash. Only files are stored in this archive,
        // so the folders of the extracted tree have to be created from the file paths.
        if (entry.back() == L'\\')
            continue;
        KobFileLayout file;
        // Narrows each wchar_t to a char, which keeps the name intact only while the fixture names
        // are ASCII.
        file.path.assign(entry.begin(), entry.end());
        for (auto& c : file.path)
            c = c == '\\' ? '/' : c;
        file.blocks.push_back({kMethodDeflate, ReadFileBytes(kFixtures + L"\\few-src\\" + entry)});
        layout.files.push_back(std::move(file));
    }
    return folder.Write(L"few.kob", KobArchive(layout));
}

TEST_P(ManyFiles, GiveTheSameTreeWithEveryThreadCount)
{
    const auto [name, threads] = GetParam();
    TempFolder folder(L"pool-many");
    const std::wstring path = ArchiveOf(name, folder);
    const std::wstring destination = folder.Path(L"out");
    auto frontEnd = MakeObject<CTestFrontEnd>(destination);
    CArchiveExtractorPool pool(threads, frontEnd->Callbacks());
    CArchiveExtractRequest request(path, nullptr, kBufferSize, 0);
    HRESULT code = E_FAIL;
    request.format = FindArchiveFormat(path.c_str(), nullptr, &code);
    ASSERT_NE(request.format, nullptr) << std::hex << code;
    request.destinationFolder = destination;

    EXPECT_EQ(pool.Extract(request), S_OK);
    EXPECT_EQ(pool.state, kStateAllExtracted);
    const std::vector<std::wstring> expected = ListTree(kFixtures + L"\\few-src");
    // 240 files and 20 folders. Without this check an empty fixture folder would let every
    // comparison below pass with nothing compared.
    ASSERT_EQ(expected.size(), 260u);
    EXPECT_EQ(ListTree(destination), expected);
    // Differing files are counted instead of checked one by one, so a broken run gives a single
    // failure and not hundreds.
    std::uint32_t different = 0;
    for (const std::wstring& entry : expected) {
        if (entry.back() != L'\\' &&
            ReadFileBytes(destination + L"\\" + entry) != ReadFileBytes(kFixtures + L"\\few-src\\" + entry))
            ++different;
    }
    EXPECT_EQ(different, 0u);
    RemoveTree(destination);
}

// A handler the front-end opened already is what the pool extracts with, and
// an archive that ends in one group (one thread, or solid) goes on with it:
// the file is not opened again, so a request naming a path that does not
// exist still extracts everything. With more groups each opens the archive.
TEST(ExtractorPool, AnArchiveOpenedBeforeIsNotOpenedAgainForOneGroup)
{
    struct Case {
        const wchar_t* name;
        std::uint32_t threads;
        ExtractState state;
    };
    // few.zip with one thread and few.7z with four both end in one group and use the opened
    // handler. few.zip with two threads needs a second handler, has to open the request's path for
    // it, and fails because gone.bin does not exist.
    for (const Case& test : {Case{L"few.zip", 1, kStateAllExtracted}, Case{L"few.7z", 4, kStateAllExtracted},
                             Case{L"few.zip", 2, kStateFailed}}) {
        SCOPED_TRACE(testing::Message() << "threads " << test.threads << ", 7z " << (test.name[4] == L'7'));
        TempFolder folder(L"pool-opened");
        const std::wstring path = kFixtures + L"\\" + test.name;
        HRESULT code = E_FAIL;
        const CFormatInfo* format = FindArchiveFormat(path.c_str(), nullptr, &code);
        ASSERT_NE(format, nullptr) << std::hex << code;
        TComPtr<SevenZip::IInArchive> opened;
        ASSERT_EQ(CreateInArchiveForFormat(format, opened.Out()), S_OK);
        auto openCallback = MakeObject<COpenCallback>();
        TComPtr<SevenZip::IInStream> stream;
        ASSERT_EQ(openCallback->GetStream(path.c_str(), stream.Out()), S_OK);
        // The limit passed to Open for how far into the file the handler may look for the start of
        // the archive: 0x800000 bytes, or 8 MiB.
        const std::uint64_t maxStart = 0x800000;
        ASSERT_EQ(opened->Open(stream.Get(), &maxStart, openCallback.Get()), S_OK);

        const std::wstring destination = folder.Path(L"out");
        auto frontEnd = MakeObject<CTestFrontEnd>(destination);
        CArchiveExtractorPool pool(test.threads, frontEnd->Callbacks());
        CArchiveExtractRequest request(folder.Path(L"gone.bin"), nullptr, kBufferSize, 0);
        request.format = format;
        request.destinationFolder = destination;
        request.openedArchive = opened;
        // The result is not looked at, since the state already separates the three cases. The tree
        // is compared only where everything should have come out.
        pool.Extract(request);
        EXPECT_EQ(pool.state, test.state);
        if (test.state == kStateAllExtracted) {
            EXPECT_EQ(ListTree(destination), ListTree(kFixtures + L"\\few-src"));
        }
        RemoveTree(destination);
    }
}

// Four archives times five thread counts give 20 tests. The name generator drops the first four
// characters, "few.", because a test name may not contain a dot: few.zip with 3 threads becomes
// zip_3_threads. A new archive must keep a four-character prefix for this to work.
INSTANTIATE_TEST_SUITE_P(Archives, ManyFiles,
                         ::testing::Combine(::testing::Values(L"few.zip", L"few.7z", L"few.tar", L"few.kob"),
                                            ::testing::Values(1u, 2u, 3u, 5u, 8u)),
                         [](const auto& info) {
                             const std::wstring name = std::get<0>(info.param);
                             return std::string(name.begin() + 4, name.end()) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "_threads";
                         });

} // namespace
