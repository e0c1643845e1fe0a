// The Tembra engine adapter over the stand-in tembra32.dll in the program
// folder, which serves KOB archives through the engine's exports: loading and
// starting the engine, the format table, the handler's listing and extraction,
// the callback requests and the error that stops every later request.
#include <gtest/gtest.h>

#include <stdexcept>

#include "kestrix/engine/FormatRegistry.h"
#include "kestrix/engine/InputStreams.h"
#include "kestrix/engine/KobArchive.h"
#include "kestrix/engine/TembraLibrary.h"
#include "kestrix/engine/tests/support/KobWriter.h"

using namespace NKestrix;
using namespace NKobFormat;
using namespace EngineTest;

namespace {

// The DLL fills this through a pointer, so the order and width of the fields have to match on both
// sides. `startCalls` also counts starts that fail, while `started` goes back to 0 at shutdown.
struct StandInCounters {
    std::uint32_t startCalls;
    std::uint32_t shutDowns;
    std::uint32_t liveArchives;
    std::uint32_t started;
};

// Separate bits, so several failures can be asked for at once; 0 turns them all off.
enum : std::uint32_t { kFailStartUp = 1, kFailCreateArchive = 2, kFailFileInfo = 4 };

std::wstring ProgramFile(const wchar_t* name)
{
    wchar_t path[MAX_PATH];
    // A null module means the running program. The returned length leaves out the closing NUL, as
    // the string constructor needs it.
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // The + 1 keeps the backslash: "C:\bin\tests.exe" with "a.dll" becomes "C:\bin\a.dll".
    return folder.substr(0, folder.find_last_of(L'\\') + 1) + name;
}

// The stand-in's own exports for tests, through a reference of the test's.
class StandIn {
public:
    // Loading the same path twice in one process gives the same module, so failures set here reach
    // the engine the adapter uses. This second reference also keeps the DLL in memory once a
    // linker has let go of it, so its counters can still be read.
    StandIn() : module_(::LoadLibraryW(ProgramFile(L"tembra32.dll").c_str())) {}
    ~StandIn()
    {
        if (module_) {
            // The failure bits live in the DLL, which may stay loaded for the adapter. Left set,
            // they would carry over into the next test.
            SetFailures(0);
            ::FreeLibrary(module_);
        }
    }
    bool Loaded() const { return module_ != nullptr; }
    void SetFailures(std::uint32_t failures)
    {
        Function<void(__cdecl*)(std::uint32_t)>("TEMBRA_StandIn_SetFailures")(failures);
    }
    int Send(NTembra::Handle archive, NTembra::Request request)
    {
        // `request` is this call's own copy, so a test can pass a braced list. Its address is good
        // only until the call returns. The answer is 1 to go on and 0 to stop.
        return Function<int(__cdecl*)(NTembra::Handle, NTembra::Request*)>("TEMBRA_StandIn_SendRequest")(archive,
                                                                                                      &request);
    }
    StandInCounters Counters()
    {
        StandInCounters counters{};
        Function<void(__cdecl*)(StandInCounters*)>("TEMBRA_StandIn_GetCounters")(&counters);
        return counters;
    }

private:
    template <class F>
    F Function(const char* name)
    {
        // The cast checks nothing: F has to carry the export's real signature, __cdecl included.
        // An unknown name gives a null pointer, and callers call the result at once.
        return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module_, name)));
    }
    HMODULE module_;
};

const CTembraFormatInfo& KobFormat()
{
    const auto& list = GetTembraFormatList();
    // An ASSERT_ macro cannot be used here, since it returns without a value and so needs a void
    // function.
    EXPECT_EQ(list.size(), 1u);
    return list.begin()->second;
}

TComPtr<CTembraInArchive> CreateHandler()
{
    // CreateObject is asked for the plain interface. The cast at the end gives tests the adapter's
    // own members, such as EngineArchive and StickyError, and holds only as long as the library
    // makes CTembraInArchive objects for this class id.
    TComPtr<SevenZip::IInArchive> archive;
    EXPECT_EQ(CTembraLibrary::GetInstance().CreateObject(&CLSID_KobHandler, &SevenZip::IID_IInArchive,
                                                         reinterpret_cast<void**>(archive.Out())),
              S_OK);
    return TComPtr<CTembraInArchive>(static_cast<CTembraInArchive*>(archive.Get()));
}

HRESULT OpenFile(CTembraInArchive* archive, const std::wstring& path)
{
    // The stream is local and tests extract after this returns, so the handler has to keep it
    // alive. A file that cannot be opened gives E_FAIL, which is not the code the handler gives
    // for a file that is no archive.
    auto stream = MakeObject<CInFileStream>();
    if (!stream->Open(path.c_str()))
        return E_FAIL;
    return archive->Open(stream.Get(), nullptr, nullptr);
}

// Not a whole second: it lies 226,416 steps of 100 ns past one, so a time cut to seconds differs
// from it.
const std::uint64_t kTime = 0x01D9F00012345670ull;

// Makes a file of a single block that keeps its data unpacked, so tests can compare
// `blocks[0].data` with what was extracted.
KobFileLayout File(std::string path, std::uint8_t method, Bytes data)
{
    KobFileLayout file;
    file.path = std::move(path);
    file.localTime = kTime;
    file.blocks.push_back({method, std::move(data)});
    return file;
}

// Three files (one of them encrypted) and a folder.
KobArchiveLayout SampleLayout()
{
    // Tests rely on this order: 0 is the readme, 1 the folder, 2 the stored file and 3 the
    // encrypted one. New files belong at the end, and the expected counts and lists have to grow
    // with them.
    KobArchiveLayout layout;
    layout.archiveComment = "archive note";
    layout.files.push_back(File("docs/readme.txt", kMethodDeflate, TextBytes(5000, 1)));
    layout.files.back().comment = "first";
    // The folder has no blocks, and its attribute alone marks it as one. It stands after a file
    // inside it, so a folder need not come before its contents.
    KobFileLayout folder;
    folder.path = "docs";
    folder.localTime = kTime;
    folder.attributes = kAttributeFolder;
    layout.files.push_back(folder);
    layout.files.push_back(File("data.bin", kMethodStore, PatternBytes(70000, 2)));
    layout.files.push_back(File("secret.txt", kMethodLzma, TextBytes(3000, 3)));
    // back() is the file pushed just before, so these lines have to stay directly behind that
    // push.
    layout.files.back().encryption = kEncryptAes256;
    layout.files.back().password = "right";
    return layout;
}

class TembraTest : public ::testing::Test {
protected:
    // The path is shared by the whole process, and the linker test leaves it empty. Setting it
    // before each test makes the order of the tests unimportant.
    void SetUp() override { CTembraLibraryLinker::SetLibraryPath(ProgramFile(L"tembra32.dll")); }
};

TEST(TembraLinker, AnEngineThatDoesNotStartIsReleasedAndAMissingLibraryIsNoFormat)
{
    // Declared outside the linker's block, so the DLL is still loaded when the counters are read
    // after the linker is gone.
    StandIn standIn;
    ASSERT_TRUE(standIn.Loaded());
    const std::wstring path = ProgramFile(L"tembra32.dll");
    {
        CTembraLibraryLinker linker;
        // An empty path and a file that does not exist both answer false, and the linker can be
        // used again afterwards.
        EXPECT_FALSE(linker.Load(L""));
        EXPECT_FALSE(linker.Load(ProgramFile(L"no-such-tembra.dll").c_str()));

        standIn.SetFailures(kFailStartUp);
        // Counters run on for as long as the DLL stays loaded, so the test compares with a reading
        // taken just before.
        const StandInCounters before = standIn.Counters();
        EXPECT_FALSE(linker.Load(path.c_str()));
        // One more start call shows that the library was found and its start was tried, so the
        // false came from the start itself.
        EXPECT_EQ(standIn.Counters().startCalls, before.startCalls + 1);
        // Nothing of the engine that did not start stays reachable.
        EXPECT_FALSE(linker.IsLoaded());
        EXPECT_EQ(linker.createArchive, nullptr);
        EXPECT_EQ(linker.shutDown, nullptr);

        standIn.SetFailures(0);
        // The same linker loads the same path after a failed start, so a failure must leave
        // nothing behind that blocks a new try.
        ASSERT_TRUE(linker.Load(path.c_str()));
        EXPECT_EQ(standIn.Counters().started, 1u);
        EXPECT_NE(linker.extractAll, nullptr);
    }
    EXPECT_EQ(standIn.Counters().started, 0u); // shut down with the linker

    // Without a path the process-wide linker throws, the search passes the
    // engine by and a Tembra format cannot make a handler.
    CTembraLibraryLinker::SetLibraryPath(L"");
    EXPECT_THROW(CTembraLibraryLinker::GetInstance(), std::runtime_error);
    TempFolder folder(L"tembra-none");
    HRESULT code = E_FAIL;
    const std::string plain = "just some text, not an archive\n";
    const std::wstring path2 = folder.Write(L"plain.txt", Bytes(plain.begin(), plain.end()));
    // A missing engine is not an error of the search: plain text ends in S_FALSE, the same as when
    // no format knows the file.
    EXPECT_EQ(FindArchiveFormat(path2.c_str(), nullptr, &code), nullptr);
    EXPECT_EQ(code, S_FALSE);
    // Filled in by hand, because the format list cannot be had without the engine. The class id is
    // a valid one, so the failure comes from the missing library.
    CTembraFormatInfo info;
    info.classId = CLSID_KobHandler;
    TComPtr<SevenZip::IInArchive> archive;
    EXPECT_EQ(CreateInArchiveForFormat(&info, archive.Out()), E_FAIL);
}

TEST_F(TembraTest, OnlyTheEngineFormatWithAClassIdIsListed)
{
    const auto& list = GetTembraFormatList();
    // Has to stop the test on an empty list, since the next line reads its first entry.
    ASSERT_EQ(list.size(), 1u);
    const auto& [index, info] = *list.begin();
    // The list is keyed by the engine's own format number, not by position, so its single entry
    // has the key 1.
    EXPECT_EQ(index, 1u); // the engine's format 0 has no class id
    EXPECT_EQ(info.name, L"KOB");
    EXPECT_EQ(info.classId, CLSID_KobHandler);
    EXPECT_EQ(info.GetLibraryKind(), std::uint32_t(kLibraryTembra));
    EXPECT_EQ(info.extensions, (std::vector<std::wstring>{L".kob", L".k01"}));
    // The default is the first of the listed extensions.
    EXPECT_EQ(info.GetDefaultExtension(), L".kob");

    CTembraLibrary& library = CTembraLibrary::GetInstance();
    std::uint32_t count = 0;
    EXPECT_EQ(library.GetNumberOfFormats(&count), S_OK);
    // The library counts the engine's formats as they are, including format 0, which the list
    // above leaves out.
    EXPECT_EQ(count, 2u);
    PROPVARIANT value;
    ::PropVariantInit(&value);
    EXPECT_EQ(library.GetHandlerProperty2(0, NHandlerPropID::kClassID, &value), E_NOTIMPL);
    // 0x80070032 is the Win32 error 50, "not supported", as an HRESULT. A property the adapter
    // does not serve is told apart this way from a format index past the end, which gives
    // E_INVALIDARG.
    EXPECT_EQ(library.GetHandlerProperty2(1, NHandlerPropID::kUpdate, &value), HRESULT(0x80070032));
    EXPECT_EQ(library.GetHandlerProperty2(2, NHandlerPropID::kName, &value), E_INVALIDARG);
    void* object = nullptr;
    EXPECT_EQ(library.CreateObject(&CLSID_MktHandler, &SevenZip::IID_IInArchive, &object), E_NOTIMPL);
    // The class is known here but the interface is not one it offers; the call above fails
    // earlier, on the class id. Neither leaves anything in `object`.
    EXPECT_EQ(library.CreateObject(&CLSID_KobHandler, &SevenZip::IID_IInStream, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    // An element counts only if it begins with a star, and all that follows the star is kept, so
    // "*.tar.kob" gives ".tar.kob" while a bare "kob" is passed over. An empty element ends the
    // list: ".k02" behind ";;" is not taken.
    const struct {
        const wchar_t* text;
        std::vector<std::wstring> parsed;
    } cases[] = {
        {L"*.kob", {L".kob"}},
        {L"*.kob;*.k01;;*.k02", {L".kob", L".k01"}},
        {L"*.tar.kob;kob;*.x", {L".tar.kob", L".x"}},
        {L"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseTembraExtensionList(c.text), c.parsed) << c.text;
}

TEST_F(TembraTest, TheEngineServesAKobArchiveThroughTheHandler)
{
    TempFolder folder(L"tembra-serve");
    const KobArchiveLayout layout = SampleLayout();
    const std::wstring path = folder.Write(L"sample.kob", KobArchive(layout));
    const std::wstring text = folder.Write(L"plain.txt", TextBytes(2000));

    const CTembraFormatInfo& format = KobFormat();
    EXPECT_EQ(format.TestOpen(path.c_str(), nullptr), S_OK);
    // The built-in reader comes first in the search.
    HRESULT code = E_FAIL;
    // The search settles on the built-in reader for this file, so the test has to go through
    // `format` itself to reach the engine.
    const CFormatInfo* found = FindArchiveFormat(path.c_str(), nullptr, &code);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetLibraryKind(), std::uint32_t(kLibraryMekto));
    // A file that is no archive gives S_FALSE, while a missing file keeps its Win32 error, so a
    // caller can tell the two apart.
    EXPECT_EQ(format.TestOpen(text.c_str(), nullptr), S_FALSE);
    EXPECT_EQ(format.TestOpen(folder.Path(L"missing.kob").c_str(), nullptr), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));

    TComPtr<SevenZip::IInArchive> handler;
    ASSERT_EQ(CreateInArchiveForFormat(&format, handler.Out()), S_OK);
    auto archive = TComPtr<CTembraInArchive>(static_cast<CTembraInArchive*>(handler.Get()));
    // A failed open must not spoil the handler: the same object opens the real archive on the next
    // line.
    EXPECT_EQ(OpenFile(archive.Get(), text), kTembraFailed);
    ASSERT_EQ(OpenFile(archive.Get(), path), S_OK);
    ASSERT_EQ(ItemCount(archive.Get()), 4u);

    // The engine's listing matches the built-in reader's.
    auto builtIn = MakeObject<NArchive::NKob::CInArchive>();
    auto stream = MakeObject<CInFileStream>();
    ASSERT_TRUE(stream->Open(path.c_str()));
    ASSERT_EQ(builtIn->Open(stream.Get(), nullptr, nullptr), S_OK);
    for (std::uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(StringProperty(archive.Get(), i, SevenZip::kpidPath), StringProperty(builtIn.Get(), i, SevenZip::kpidPath));
        EXPECT_EQ(NumberProperty(archive.Get(), i, SevenZip::kpidSize), NumberProperty(builtIn.Get(), i, SevenZip::kpidSize));
        EXPECT_EQ(NumberProperty(archive.Get(), i, SevenZip::kpidAttrib),
                  NumberProperty(builtIn.Get(), i, SevenZip::kpidAttrib));
        // Folders come out as folders.
        EXPECT_EQ(BoolProperty(archive.Get(), i, SevenZip::kpidIsDir), i == 1);
        EXPECT_EQ(BoolProperty(archive.Get(), i, SevenZip::kpidEncrypted), i == 3);
        const FILETIME expected = TimeProperty(builtIn.Get(), i, SevenZip::kpidMTime);
        // The two 32-bit halves are joined before the arithmetic, because the cut to whole seconds
        // can reach into the upper one.
        const std::uint64_t ticks = std::uint64_t(expected.dwHighDateTime) << 32 | expected.dwLowDateTime;
        const FILETIME served = TimeProperty(archive.Get(), i, SevenZip::kpidMTime);
        // The built-in reader keeps the full time and the engine whole seconds, so the part below
        // 10,000,000 ticks is taken off before comparing.
        EXPECT_EQ(std::uint64_t(served.dwHighDateTime) << 32 | served.dwLowDateTime, ticks - ticks % 10000000);
    }
    EXPECT_EQ(StringProperty(archive.Get(), 0, SevenZip::kpidComment), L"first");
    PROPVARIANT value;
    ::PropVariantInit(&value);
    EXPECT_EQ(archive->GetProperty(0, SevenZip::kpidName, &value), HRESULT(0x80070032));
    ASSERT_EQ(archive->GetArchiveProperty(SevenZip::kpidComment, &value), S_OK);
    // The text belongs to `value` and has to be freed before the variable takes the next property,
    // which overwrites it.
    EXPECT_STREQ(value.bstrVal, L"archive note");
    ::PropVariantClear(&value);
    ASSERT_EQ(archive->GetArchiveProperty(SevenZip::kpidSolid, &value), S_OK);
    EXPECT_EQ(value.vt, VT_I4);
    std::uint32_t properties = 0;
    EXPECT_EQ(archive->GetNumberOfProperties(&properties), S_OK);
    // Seven properties have the indices 0 to 6, so the query for index 7 further down is the first
    // past the end.
    EXPECT_EQ(properties, 7u);
    PROPID id = 0;
    VARTYPE type = 0;
    BSTR name = nullptr;
    EXPECT_EQ(archive->GetPropertyInfo(3, &name, &id, &type), S_OK);
    EXPECT_EQ(id, SevenZip::kpidMTime);
    EXPECT_EQ(type, VT_FILETIME);
    EXPECT_EQ(archive->GetPropertyInfo(7, &name, &id, &type), E_INVALIDARG);

    // Everything, with the password at hand.
    const ExtractRun run = ExtractAll(archive.Get(), {L"right"});
    EXPECT_EQ(run.result, S_OK);
    EXPECT_EQ(run.results, (std::vector<std::int32_t>{0, 0, 0, 0}));
    ASSERT_EQ(run.outputs.size(), 4u);
    EXPECT_EQ(run.outputs[0], layout.files[0].blocks[0].data);
    EXPECT_EQ(run.outputs[2], layout.files[2].blocks[0].data);
    EXPECT_EQ(run.outputs[3], layout.files[3].blocks[0].data);
    EXPECT_EQ(archive->Close(), S_OK);
}

TEST_F(TembraTest, TimesAtAndBeforeTheUnixEpochKeepTheirSecond)
{
    TempFolder folder(L"tembra-times");
    constexpr std::uint64_t kEpoch = 116444736000000000ull;
    // The epoch itself, half a second before it, exactly 400 days before it and one and a half
    // seconds after it. The second and the last lie between whole seconds and show which way the
    // time is rounded.
    const std::uint64_t times[] = {kEpoch, kEpoch - 5000000, kEpoch - 86400ull * 10000000 * 400, kEpoch + 15000000};
    KobArchiveLayout layout;
    for (std::uint64_t time : times) {
        // The name comes from the number of files before this push, giving t0 to t3 in the order
        // of `times`.
        layout.files.push_back(File("t" + std::to_string(layout.files.size()), kMethodStore, TextBytes(10)));
        layout.files.back().localTime = time;
    }
    const std::wstring path = folder.Write(L"times.kob", KobArchive(layout));
    auto archive = CreateHandler();
    ASSERT_EQ(OpenFile(archive.Get(), path), S_OK);
    auto builtIn = MakeObject<NArchive::NKob::CInArchive>();
    auto stream = MakeObject<CInFileStream>();
    ASSERT_TRUE(stream->Open(path.c_str()));
    ASSERT_EQ(builtIn->Open(stream.Get(), nullptr, nullptr), S_OK);
    for (std::uint32_t i = 0; i < std::size(times); ++i) {
        const FILETIME expected = TimeProperty(builtIn.Get(), i, SevenZip::kpidMTime);
        // Signed, so that the distance from 1970 can be negative in the steps below.
        const std::int64_t ticks = std::int64_t(std::uint64_t(expected.dwHighDateTime) << 32 | expected.dwLowDateTime);
        // The engine keeps whole seconds since 1970, rounded down also before it.
        std::int64_t seconds = (ticks - std::int64_t(kEpoch)) / 10000000;
        // Division in C++ rounds toward zero, so a negative rest means the quotient is one too
        // high. At -5000000 ticks the quotient is 0 and the rest negative, which gives -1: the
        // served time is one full second before 1970. A distance of +15000000 gives 1 and needs no
        // step.
        if ((ticks - std::int64_t(kEpoch)) % 10000000 < 0)
            --seconds;
        const FILETIME served = TimeProperty(archive.Get(), i, SevenZip::kpidMTime);
        EXPECT_EQ(std::int64_t(std::uint64_t(served.dwHighDateTime) << 32 | served.dwLowDateTime),
                  std::int64_t(kEpoch) + seconds * 10000000)
            << i;
    }
}

TEST_F(TembraTest, AWrongPasswordRepeatsWithTheNextAndASkippedItemDoesNotStopTheRest)
{
    TempFolder folder(L"tembra-password");
    const KobArchiveLayout layout = SampleLayout();
    const std::wstring path = folder.Write(L"sample.kob", KobArchive(layout));
    auto archive = CreateHandler();
    ASSERT_EQ(OpenFile(archive.Get(), path), S_OK);

    // The extract callback answers the wrong password's result with the
    // request to repeat; the repeated extraction asks again and succeeds.
    auto callback = MakeObject<CRecordingExtractCallback>();
    // Taken one per request, in this order.
    callback->passwords = {L"wrong", L"right"};
    callback->operationResultAnswer = HRESULT(0x80090033);
    const std::uint32_t secret[] = {3};
    // What the callback answers to the item's result comes back unchanged as the result of
    // Extract. That is how the caller learns that it should repeat.
    EXPECT_EQ(archive->Extract(secret, 1, 0, callback.Get()), HRESULT(0x80090033));
    EXPECT_EQ(callback->results, (std::vector<std::int32_t>{9}));
    // Has to be changed before the second call, or the good result would be answered with the same
    // request to repeat.
    callback->operationResultAnswer = S_OK;
    // The earlier 0x80090033 does not block this call, although it ended the last one. Other
    // errors do stay with the handler, as the next test but one shows with E_ACCESSDENIED.
    EXPECT_EQ(archive->Extract(secret, 1, 0, callback.Get()), S_OK);
    EXPECT_EQ(callback->results, (std::vector<std::int32_t>{9, 0}));
    // Two requests for two extractions: the password is asked for anew and not kept from the
    // failed one.
    EXPECT_EQ(callback->passwordRequests, 2u);
    EXPECT_EQ(callback->outputs[3], layout.files[3].blocks[0].data);

    // An item the callback gives no stream for (a folder, or one it skips)
    // has its bytes dropped; the items after it still come out.
    auto skipping = MakeObject<CRecordingExtractCallback>();
    skipping->skip = {0};
    const std::uint32_t items[] = {0, 2};
    EXPECT_EQ(archive->Extract(items, 2, 0, skipping.Get()), S_OK);
    // Both items are offered to the callback, the skipped one included; being skipped only means
    // that it gets no stream.
    EXPECT_EQ(skipping->indices, (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(skipping->outputs[2], layout.files[2].blocks[0].data);
}

TEST_F(TembraTest, TheFirstFailedRequestStopsEveryLaterOne)
{
    TempFolder folder(L"tembra-sticky");
    const std::wstring path = folder.Write(L"sample.kob", KobArchive(SampleLayout()));
    StandIn standIn;
    auto archive = CreateHandler();
    ASSERT_EQ(OpenFile(archive.Get(), path), S_OK);

    // Requests the engine may send, on an archive whose extraction went well.
    auto callback = MakeObject<CRecordingExtractCallback>();
    const std::uint32_t first[] = {0};
    // Has to come first: this call gives the handler its callback, and the requests sent by hand
    // below still reach that callback after Extract has returned.
    ASSERT_EQ(archive->Extract(first, 1, 0, callback.Get()), S_OK);
    const NTembra::Handle engine = archive->EngineArchive();
    // Clears what the extraction recorded, so that whatever shows up from here on comes from the
    // requests sent by hand.
    callback->completed.clear();
    callback->totalSet = false;
    // Steps of opening and checking are answered with 1 but not passed on, so they cannot upset
    // the progress of an extraction.
    EXPECT_EQ(standIn.Send(engine, {NTembra::kRequestProgress, 0, NTembra::kProgressOpenStep, 0, 50, 10}), 1);
    EXPECT_EQ(standIn.Send(engine, {NTembra::kRequestProgress, 0, NTembra::kProgressCheckStep, 0, 50, 10}), 1);
    EXPECT_TRUE(callback->completed.empty());
    EXPECT_FALSE(callback->totalSet);
    // The last two numbers are the total and the amount done. The start step passes on both, so
    // the total becomes 50 and the first completed value is 10.
    EXPECT_EQ(standIn.Send(engine, {NTembra::kRequestProgress, 0, NTembra::kProgressStart, 0, 50, 10}), 1);
    EXPECT_TRUE(callback->totalSet);
    EXPECT_EQ(callback->total, 50u);
    // Another step passes on the amount done alone: 20 is added, while its total of 60 is ignored
    // and 50 stays.
    EXPECT_EQ(standIn.Send(engine, {NTembra::kRequestProgress, 0, 9, 0, 60, 20}), 1);
    EXPECT_EQ(callback->total, 50u);
    EXPECT_EQ(callback->completed, (std::vector<std::uint64_t>{10, 20}));
    EXPECT_EQ(standIn.Send(engine, {77, 0, 0, 0, 0, 0}), 1); // unknown requests are let through

    // A repeated password request fails; from then on nothing is called.
    EXPECT_EQ(standIn.Send(engine, {NTembra::kRequestPassword, 0, 1, 0, 0, 0}), 0);
    EXPECT_EQ(archive->StickyError(), HRESULT(0x80090033));
    callback->failIndex = 0;
    callback->getStreamFailure = E_ACCESSDENIED;
    const std::uint32_t getStreamCalls = std::uint32_t(callback->indices.size());
    // The same kind of request was answered with 1 above. Now it gives 0, and its amount of 1 does
    // not reach the callback.
    EXPECT_EQ(standIn.Send(engine, {NTembra::kRequestProgress, 0, NTembra::kProgressStart, 0, 1, 1}), 1 - 1);
    EXPECT_EQ(callback->completed.size(), 2u);

    // An error met while extracting is the result and stays with the object.
    EXPECT_EQ(archive->Extract(first, 1, 0, callback.Get()), E_ACCESSDENIED);
    EXPECT_EQ(callback->indices.size(), getStreamCalls + 1);
    const std::uint32_t two[] = {0, 2};
    // This time the kept error is returned at once. The number of stream requests stays the same,
    // so the callback was not asked at all.
    EXPECT_EQ(archive->Extract(two, 2, 0, callback.Get()), E_ACCESSDENIED);
    EXPECT_EQ(callback->indices.size(), getStreamCalls + 1);
    EXPECT_EQ(standIn.Send(engine, {NTembra::kRequestItemIndex, 2, 0, 0, 0, 0}), 0);
}

TEST_F(TembraTest, WithoutAnEngineArchiveOrItemInformationTheHandlerFails)
{
    StandIn standIn;
    TempFolder folder(L"tembra-fail");
    const std::wstring path = folder.Write(L"sample.kob", KobArchive(SampleLayout()));
    // Read before any handler exists, as the value the count of live archives has to return to at
    // the end.
    const StandInCounters before = standIn.Counters();
    {
        // The failure matters only while the handler is being made. It is switched off right
        // after, yet the calls below still fail, so the handler does not try again for an engine
        // archive.
        standIn.SetFailures(kFailCreateArchive);
        auto archive = CreateHandler();
        standIn.SetFailures(0);
        std::uint32_t count = 0;
        BOOL correct = TRUE;
        EXPECT_EQ(OpenFile(archive.Get(), path), kTembraNoArchive);
        EXPECT_EQ(archive->GetNumberOfItems(&count), kTembraNoArchive);
        // The missing engine archive is reported before the null callback matters.
        EXPECT_EQ(archive->Extract(nullptr, 0, 0, nullptr), kTembraNoArchive);
        EXPECT_EQ(archive->Close(), kTembraNoArchive);
        EXPECT_EQ(archive->IsCorrectArchive(nullptr, &correct), kTembraNoArchive);
    }
    {
        auto archive = CreateHandler();
        // The engine archive exists as soon as the handler does, before any file is opened.
        EXPECT_EQ(standIn.Counters().liveArchives, before.liveArchives + 1);
        ASSERT_EQ(OpenFile(archive.Get(), path), S_OK);
        // Set after a successful open, so the failure can come only from the request for the
        // item's information. That information is thus fetched from the engine when a property is
        // read.
        standIn.SetFailures(kFailFileInfo);
        PROPVARIANT value;
        ::PropVariantInit(&value);
        EXPECT_EQ(archive->GetProperty(0, SevenZip::kpidPath, &value), E_FAIL);
    }
    EXPECT_EQ(standIn.Counters().liveArchives, before.liveArchives); // deleted with the handler
}

} // namespace
