// The shell-command mode's compression, mail and add words run from requests
// as the shell extension writes them: what they write is checked with
// Debian's unzip, tar and Python's zipfile and gzip; the failures each word
// reports, the switch to KOB over a format's limits, the new-archive
// dialog's loop, the two stages of a gzip target and the mail hand-over.

#include "ContextHost.h"
#include "ContextProgramRun.h"

#include "app/EnvironmentStorage.h"
#include "commands/MakeSfx.h"
#include "platform/MessageFormatter.h"
#include "platform/tests/HarnessHelpers.h"
#include "platform/tests/HostTools.h"
#include "plugin/ConfigurableFormat.h"
#include "resources/ContextCompressIds.h"
#include "resources/NewArchiveIds.h"
#include "support/CommandTestSupport.h"
#include "support/RedirectedRegistry.h"
#include "ui/controllers/CompressRequests.h"
#include "ui/dialogs/NewArchiveDlg.h"
#include "NewArchiveTestSupport.h"

#include <atomic>
#include <thread>

namespace {

using namespace ContextTest;
using MektoTest::HostPath;
using MektoTest::RunOnHost;

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The work folders of this process's temporary folder.
std::vector<std::wstring> WorkFolders()
{
    wchar_t temporary[MAX_PATH + 1] {};
    ::GetTempPathW(MAX_PATH + 1, temporary);
    return MektoTest::NamesMatching(std::wstring(temporary) + L"_MKTMP*");
}

BOOL WINAPI PlentyOfSpace(LPCWSTR, PULARGE_INTEGER available, PULARGE_INTEGER, PULARGE_INTEGER)
{
    available->QuadPart = 1ull << 40;
    return TRUE;
}

// The messages the recording mail library was asked to send.
std::vector<std::string> Sent(const ServiceRecord& record)
{
    std::vector<std::string> sent;
    for (const std::string& line : record.Lines())
        if (line.rfind("MAPISendMail", 0) == 0)
            sent.push_back(line);
    return sent;
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// The entry names Python's zipfile reads, sorted, one per line.
std::string ZipNames(const std::wstring& archive)
{
    return RunOnHost("python3 -c 'import zipfile,sys; print(*sorted(zipfile.ZipFile(sys.argv[1]).namelist()), "
                     "sep=\"\\n\")' " + HostPath(archive)).output;
}

class ContextCompress : public ContextHost {
protected:
    void SetUp() override
    {
        ContextHost::SetUp();
        settings_->GetStorage().SetInt(Option::DefaultArchiveFormat, 0);
    }
    void TearDown() override
    {
        Context::Manager::CompressSeamsForTesting() = {};
        SetMapiLibraryPathForTesting(std::wstring());
        ::SetEnvironmentVariableW(L"MEKTO_MAPI_ANSWER", nullptr);
        ContextHost::TearDown();
    }

    // The mode started on the request with the program's plug-ins loaded,
    // so that a test can describe formats before the word runs.
    RecordingContext* StartLoaded(const std::wstring& section)
    {
        RecordingContext* mode = Start(section);
        mode->StartPluginLoader();
        PumpUntil([&] { return mediator_.ArePluginsLoaded(); });
        return mode;
    }

    std::int32_t FormatIndex(const wchar_t* name)
    {
        return archives_->GetEngine()->GetFormats().FindByName(name);
    }

    void UseMail(int answer)
    {
        SetMapiLibraryPathForTesting(std::wstring(MEKTO_BINARY_DIR) +
                                     L"\\test-data\\app-libraries\\mapi-wide\\RecordingMapi.dll");
        ::SetEnvironmentVariableW(L"MEKTO_MAPI_ANSWER", std::to_wstring(answer).c_str());
    }
};

using ContextCompressScreenshot = ContextCompress;

// --- compress and compresseach -------------------------------------------------------

TEST_F(ContextCompress, CompressAndCompressEachMakeArchivesUnzipAccepts)
{
    // Two files of a folder into the archive the request names.
    const std::wstring x = scratch_ / L"x";
    ::CreateDirectoryW(x.c_str(), nullptr);
    const std::wstring one = scratch_.WriteFile(L"x\\one.txt", "one\n");
    const std::wstring two = scratch_.WriteFile(L"x\\two.txt", std::string(5000, 't'));
    RecordingContext* mode = StartAndRun(WriteShellRequest(L"compress", x + L"\\x.zip", {one, two}));
    EXPECT_EQ(0, mode->logsShown);
    EXPECT_EQ(0, RunOnHost("unzip -tq " + HostPath(x + L"\\x.zip")).exitCode);
    EXPECT_EQ("one.txt\ntwo.txt\n", ZipNames(x + L"\\x.zip"));
    const std::vector<std::string> events = Events();
    EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "Qvt1087_007"));

    // One archive per source: a taken name gets " (2)", a folder keeps its
    // dots and its files land at the root; each holds only its own source.
    const std::wstring a = scratch_ / L"a";
    ::CreateDirectoryW(a.c_str(), nullptr);
    ::CreateDirectoryW((a + L"\\photos.2020").c_str(), nullptr);
    const std::wstring report = scratch_.WriteFile(L"a\\report.txt", "report\n");
    scratch_.WriteFile(L"a\\photos.2020\\p1.jpg", "p1");
    scratch_.WriteFile(L"a\\photos.2020\\p2.jpg", "p2");
    const std::wstring out = scratch_ / L"out";
    ::CreateDirectoryW(out.c_str(), nullptr);
    scratch_.WriteFile(L"out\\report.zip", "taken");
    mode = StartAndRun(WriteShellRequest(L"compresseach", out + L"\\", {report, a + L"\\photos.2020"}));
    EXPECT_EQ(0, mode->logsShown);
    EXPECT_EQ("taken", ScratchFolder::ReadFile(out + L"\\report.zip"));
    EXPECT_EQ(0, RunOnHost("unzip -tq " + HostPath(out + L"\\report (2).zip")).exitCode);
    EXPECT_EQ("report.txt\n", ZipNames(out + L"\\report (2).zip"));
    EXPECT_EQ(0, RunOnHost("unzip -tq " + HostPath(out + L"\\photos.2020.zip")).exitCode);
    EXPECT_EQ("p1.jpg\np2.jpg\n", ZipNames(out + L"\\photos.2020.zip"));
}

TEST_F(ContextCompress, EachFailureIsLoggedAndCompressEachGoesOn)
{
    const std::wstring file = scratch_.WriteFile(L"f.txt", "f\n");
    struct Case {
        const char* what;
        std::wstring base;
        Base::ResultWord result;
    };
    const Case cases[] = {
        {"260 characters", scratch_ / (std::wstring(259 - (scratch_ / L"").size(), L'n') + L".zip"), 0x1000800},
        {"not a full path", L"C:\\a\\b|c.zip", 0x1000700},
        {"relative", L"c.zip", 0x1000700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingContext* mode = StartAndRun(WriteShellRequest(L"compress", c.base, {file}));
        EXPECT_TRUE(mode->HasLine(c.result, L"")) << std::hex << c.base.size();
        EXPECT_EQ(1, mode->logsShown);
        EXPECT_FALSE(Exists(c.base));
    }

    // A source whose archive would be a device name is refused; the next
    // one is still compressed.
    // (The source itself is never read: CON.txt names the console.)
    const std::wstring con = scratch_ / L"CON.txt";
    const std::wstring next = scratch_.WriteFile(L"next.txt", "next\n");
    const std::wstring out = scratch_ / L"out\\";
    ::CreateDirectoryW(out.c_str(), nullptr);
    RecordingContext* mode = StartAndRun(WriteShellRequest(L"compresseach", out, {con, next}));
    EXPECT_TRUE(mode->HasLine(0x1000100, out + L"CON.zip"));
    EXPECT_EQ("next.txt\n", ZipNames(out + L"next.zip"));
}

TEST_F(ContextCompress, TheDefaultRequestAndTheCoreRefusals)
{
    const std::wstring file = scratch_.WriteFile(L"one.txt", std::string(1024, 'k'));
    RecordingContext* mode = StartLoaded(WriteShellRequest(L"compress", scratch_ / L"d.zip", {file}));
    Context::Manager::CompressSeamsForTesting().processors = 6;
    struct Case {
        int option;
        const wchar_t* format;
        std::int32_t threads;
    };
    for (const Case& c : {Case {0, L"zip", 6}, Case {1, L"kob", 1}}) {
        settings_->GetStorage().SetInt(Option::DefaultArchiveFormat, c.option);
        CompressRequest request;
        request.threads = 1;
        request.deleteOriginals = 1;
        mode->MakeDefaultCompressRequest(scratch_ / L"d.zip", request);
        EXPECT_EQ(FormatIndex(c.format), request.format);
        EXPECT_EQ(c.threads, request.threads);
        EXPECT_EQ(archives_->GetEngine()->GetFormats().GetFormatInfo(request.format).GetDefaultPreset(), request.preset);
        EXPECT_EQ(0, request.deleteOriginals);
        EXPECT_EQ(nullptr, request.sources);
    }
    settings_->GetStorage().SetInt(Option::DefaultArchiveFormat, 0);

    // A self-extractor would pass 4 GiB: nothing is written.
    BoxAnswerer boxes(IDOK, mode);
    CompressRequest request;
    mode->MakeDefaultCompressRequest(scratch_ / L"big.zip", request);
    mode->BeginCommand(true);
    EXPECT_EQ(0x64040C00u, mode->CompressFiles(request, 0xFFFFFF00u, nullptr));
    EXPECT_TRUE(mode->HasLine(0x64040C00, L""));
    EXPECT_FALSE(Exists(scratch_ / L"big.zip"));

    CompressRequest gzip = request;
    gzip.format = FormatIndex(L"gzip");
    // A second stage that cannot write leaves no tar behind.
    // (Its folder is a file.)
    gzip.targetPath = scratch_ / L"one.txt\\b.tar.gz";
    EXPECT_FALSE(Base::IsSuccess(mode->RunCompress(gzip)));
    EXPECT_TRUE(WorkFolders().empty());
    EXPECT_EQ(0u, mode->multiStageFlags);
    mode->EndCommand(1, false);
}

// --- the switch to KOB ---------------------------------------------------------------

TEST_F(ContextCompressScreenshot, TooManyEntriesForTheDefaultFormatAreWrittenAsKob)
{
    // The default format "MKT" is a test format allowing 1,000 entries.
    const std::wstring folder = scratch_ / L"many";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    for (int i = 0; i < 1001; ++i)
        scratch_.WriteFile(L"many\\f" + std::to_wstring(i) + L".txt", "x");
    settings_->GetStorage().SetInt(Option::DefaultArchiveFormat, 2);
    const std::wstring target = scratch_ / L"many.mkt";
    RecordingContext* mode = StartLoaded(WriteShellRequest(L"compress", target, {folder}));
    ConfigurablePreset store;
    ConfigurableFormatSettings limited;
    limited.name = L"MKT";
    limited.shortName = L"MKT";
    limited.extensions = L"mkt;";
    limited.capabilities = Common::Helper::FormatInfo::kCanCreate;
    limited.maxEntries = 1000;
    limited.presets = &store;
    limited.presetCount = 1;
    limited.opensForWriting = 1;
    ASSERT_TRUE(Base::IsSuccess(CommandTest::LoadConfigurableFormats(archives_->GetEngine()->GetFormats(), {limited})));
    shot_ = L"context-kob-entries";
    Run(mode);
    const std::wstring warning =
        FormatMessageArgs(Base::LoadResourceText(IDS_CONTEXT_KOB_FOR_ENTRIES).c_str(), L"1,000");
    ASSERT_FALSE(boxTexts_.empty());
    EXPECT_EQ(warning, boxTexts_.front());
    EXPECT_NE(std::wstring::npos, boxTexts_.front().find(L"1,000"));
    EXPECT_FALSE(Exists(target));
    EXPECT_TRUE(Exists(scratch_ / L"many.kob"));
    EXPECT_EQ(0, mode->logsShown);

    // A size limit of 2^30 - 1 and a sparse file of 1.5 GiB: the warning
    // names 1G and the job runs as KOB. The source is held open so that the
    // job stops at its first read instead of compressing it all.
    const std::wstring big = NewArchiveTest::MakeSizedFile(scratch_, L"big.bin", 3ull << 29);
    limited.maxEntries = 0;
    limited.maxArchiveSize = (std::int64_t {1} << 30) - 1;
    SetFreeSpaceQueryForTesting(&PlentyOfSpace);
    mode = StartLoaded(WriteShellRequest(L"compress", scratch_ / L"big.mkt", {big}));
    ASSERT_TRUE(Base::IsSuccess(CommandTest::LoadConfigurableFormats(archives_->GetEngine()->GetFormats(), {limited})));
    const HANDLE held = ::CreateFileW(big.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    shot_.clear();
    Run(mode);
    ::CloseHandle(held);
    SetFreeSpaceQueryForTesting(nullptr);
    ASSERT_FALSE(boxTexts_.empty());
    EXPECT_EQ(FormatMessageArgs(Base::LoadResourceText(IDS_CONTEXT_KOB_FOR_SIZE).c_str(), 1), boxTexts_.front());
    EXPECT_NE(std::wstring::npos, boxTexts_.front().find(L"1G"));
    ASSERT_FALSE(archives_->GetVolumeNames().empty());
    EXPECT_EQ(scratch_ / L"big.kob", archives_->GetVolumeNames().back());
    EXPECT_FALSE(Exists(scratch_ / L"big.mkt"));
}

// --- the new-archive dialog ----------------------------------------------------------

TEST_F(ContextCompress, AGzipIsMadeThroughItsOwnTar)
{
    wchar_t temporary[MAX_PATH + 1] {};
    ::GetTempPathW(MAX_PATH + 1, temporary);
    const std::wstring theirs = std::wstring(temporary) + L"data.tar";
    const bool hadOne = Exists(theirs);
    const std::string kept = hadOne ? ScratchFolder::ReadFile(theirs) : "a tar the user keeps";
    if (!hadOne)
        WriteText(theirs, kept);

    const std::wstring one = scratch_.WriteFile(L"one.txt", "one\n");
    const std::wstring two = scratch_.WriteFile(L"two.txt", "two\n");
    struct Case {
        const wchar_t* name;
        const char* stored;
    };
    for (const Case& c : {Case {L"data.tar.gz", "data.tar"}, Case {L"a.b.gz", "a.b.tar"}}) {
        const std::wstring target = scratch_ / c.name;
        RecordingContext* mode =
            StartLoaded(WriteShellRequest(L"compressmekto", scratch_ / L"one.zip", {one, two}));
        // The dialog's answer: gzip under the name. (The dialog itself asks
        // whether several files go to KOB instead; its own tests cover that.)
        Context::Manager::CompressSeamsForTesting().showDialog = [&](NewArchiveDlg& dialog) -> INT_PTR {
            dialog.archivePath = target.c_str();
            dialog.formatIndex = FormatIndex(L"gzip");
            dialog.presetIndex =
                archives_->GetEngine()->GetFormats().GetFormatInfo(dialog.formatIndex).GetDefaultPreset();
            dialog.formatName = L"GZIP";
            dialog.threadCount = 1;
            for (const std::wstring& path : dialog.initialPaths) {
                auto* node = new VirtualNameSpace(&dialog.sources, path, 0, nullptr);
                if (!Base::IsSuccess(BaseNameSpace::AddChild(node, &dialog.sources)))
                    delete node;
            }
            return IDOK;
        };
        Run(mode);
        EXPECT_EQ(0, mode->logsShown);
        EXPECT_EQ("one.txt\ntwo.txt\n", RunOnHost("tar -tzf " + HostPath(target) + " | sort").output);
        // The name the gzip header stores (FNAME, flag 8).
        EXPECT_EQ(std::string(c.stored) + "\n",
                  RunOnHost("python3 -c 'import sys; d=open(sys.argv[1],\"rb\").read(); "
                            "print(d[10:d.index(0,10)].decode() if d[3]&8 else \"\")' " + HostPath(target)).output);
        EXPECT_TRUE(WorkFolders().empty()) << "no tar is left";
    }
    EXPECT_EQ(kept, ScratchFolder::ReadFile(theirs)) << "byte for byte as it was";
    if (!hadOne)
        ::DeleteFileW(theirs.c_str());
}

TEST_F(ContextCompressScreenshot, ANameTooLongShowsTheWarningAndTheDialogAgain)
{
    // The default format's test stand-in takes names of 8 characters.
    const std::wstring shortName = scratch_.WriteFile(L"a.txt", "a\n");
    const std::wstring longName = scratch_.WriteFile(L"much-too-long.txt", "long\n");
    const std::wstring before = RegistryTest::GetText(HKEY_CURRENT_USER, L"Software\\Quorbel\\Mekto\\Config",
                                                      L"LastCompressFormat");
    RecordingContext* mode =
        StartLoaded(WriteShellRequest(L"compressmekto", scratch_ / L"names.sht", {shortName, longName}));
    ConfigurablePreset store;
    ConfigurableFormatSettings limited;
    limited.name = L"short";
    limited.shortName = L"SHT";
    limited.extensions = L"sht;";
    limited.capabilities = Common::Helper::FormatInfo::kCanCreate;
    limited.maxNameLength = 8;
    limited.presets = &store;
    limited.presetCount = 1;
    limited.opensForWriting = 1;
    ASSERT_TRUE(Base::IsSuccess(CommandTest::LoadConfigurableFormats(archives_->GetEngine()->GetFormats(), {limited})));

    // The dialog as the word fills it, seen at each showing; the test
    // chooses the format the way the dialog would report it.
    struct Showing {
        std::wstring path;
        std::vector<std::wstring> sources;
        int preset;
    };
    std::vector<Showing> showings;
    Context::Manager::CompressSeamsForTesting().showDialog = [&](NewArchiveDlg& dialog) -> INT_PTR {
        showings.push_back({dialog.archivePath.GetString(), dialog.initialPaths, dialog.presetIndex});
        if (showings.size() > 1)
            return IDCANCEL;
        dialog.formatIndex = FormatIndex(L"short");
        dialog.presetIndex = 0;
        dialog.formatName = L"SHT";
        dialog.threadCount = 1;
        for (const std::wstring& path : dialog.initialPaths) {
            auto* node = new VirtualNameSpace(&dialog.sources, path, 0, nullptr);
            if (!Base::IsSuccess(BaseNameSpace::AddChild(node, &dialog.sources)))
                delete node;
        }
        return IDOK;
    };
    shot_ = L"context-name-limit";
    Run(mode);
    ASSERT_EQ(2u, showings.size());
    EXPECT_EQ(showings[0].path, showings[1].path);
    EXPECT_EQ(showings[0].sources, showings[1].sources);
    EXPECT_EQ(0, showings[1].preset) << "the choices stay";
    ASSERT_FALSE(boxTexts_.empty());
    EXPECT_NE(std::wstring::npos, boxTexts_.front().find(L"much-too-long.txt"));
    EXPECT_EQ(0, mode->logsShown) << "cancelling ends with 1";
    EXPECT_FALSE(Exists(scratch_ / L"names.sht"));

    // A success remembers the format in memory only.
    const std::wstring folder = scratch_ / L"ok";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring file = scratch_.WriteFile(L"ok\\ok.txt", "ok\n");
    Context::Manager::CompressSeamsForTesting() = {};
    settings_->GetStorage().SetString(Option::LastCompressFormat, L"ZIP");
    mode = Start(WriteShellRequest(L"compressmekto", folder + L"\\ok.zip", {file}));
    std::thread driver([&] {
        const HWND dialog = WaitForDialogWith(IDC_NA_NAME);
        ASSERT_NE(nullptr, dialog);
        MektoTest::WaitUntil([&] { return ::SendDlgItemMessageW(dialog, IDC_NA_LIST, LVM_GETITEMCOUNT, 0, 0) >= 1; },
                             20000);
        DialogTest::PutText(dialog, IDC_NA_NAME, folder + L"\\ok.tar");
        DialogTest::Photograph(dialog, L"context-new-archive");
        MektoTest::Click(dialog, IDOK);
    });
    Run(mode);
    driver.join();
    EXPECT_EQ(0, RunOnHost("tar -tf " + HostPath(folder + L"\\ok.tar")).exitCode);
    EXPECT_EQ(L"tar", settings_->GetStorage().GetLastCompressFormat()) << "kept as the extension it names";
    EXPECT_EQ(before, RegistryTest::GetText(HKEY_CURRENT_USER, L"Software\\Quorbel\\Mekto\\Config",
                                            L"LastCompressFormat"))
        << "not written to the registry";
}

// --- add -----------------------------------------------------------------------------

TEST_F(ContextCompress, AddPutsTheFilesAtTheRootAndRefusesWhatCannotTakeThem)
{
    const std::wstring base = scratch_.WriteFile(L"base.txt", "base\n");
    ::CreateDirectoryW((scratch_ / L"folder").c_str(), nullptr);
    scratch_.WriteFile(L"folder\\inner.txt", "inner\n");
    const std::wstring added = scratch_.WriteFile(L"added.txt", "added\n");
    const std::wstring zip = scratch_ / L"by-zip.zip";
    ASSERT_EQ(0, RunOnHost("cd " + HostPath(scratch_ / L"") + " && zip -q by-zip.zip base.txt").exitCode);

    RecordingContext* mode = StartAndRun(WriteShellRequest(L"add", zip, {added}));
    EXPECT_EQ(0, mode->logsShown);
    EXPECT_EQ(0, RunOnHost("unzip -tq " + HostPath(zip)).exitCode);
    EXPECT_EQ("added.txt\nbase.txt\n", ZipNames(zip));
    // A single folder gives its contents.
    StartAndRun(WriteShellRequest(L"add", zip, {scratch_ / L"folder"}));
    EXPECT_EQ("added.txt\nbase.txt\ninner.txt\n", ZipNames(zip));

    // A solid 7z and a split set cannot take entries: refused before a file is read.
    ASSERT_EQ(0, RunOnHost("cd " + HostPath(scratch_ / L"") + " && 7z a -bd -ms=on solid.7z base.txt folder >/dev/null")
                     .exitCode);
    ASSERT_EQ(0, RunOnHost("cd " + HostPath(scratch_ / L"") + " && head -c 200000 /dev/urandom > big.bin && "
                           "zip -q -s 64k split.zip big.bin").exitCode);
    for (const wchar_t* name : {L"solid.7z", L"split.zip"}) {
        const std::wstring archive = scratch_ / name;
        const std::string bytes = ScratchFolder::ReadFile(archive);
        mode = StartAndRun(WriteShellRequest(L"add", archive, {added}));
        EXPECT_TRUE(mode->HasLine(0x2000E00, archive)) << std::string(name, name + wcslen(name));
        EXPECT_EQ(bytes, ScratchFolder::ReadFile(archive));
    }
}

// --- mail ----------------------------------------------------------------------------

TEST_F(ContextCompress, MailHandsTheSourcesOrTheNewArchiveToTheMailClient)
{
    const std::wstring a = scratch_.WriteFile(L"a.zip", "a");
    const std::wstring b = scratch_.WriteFile(L"b.zip", "b");
    const std::wstring text = scratch_.WriteFile(L"note.txt", "note\n");
    ServiceRecord record(L"mail");
    UseMail(0);
    RecordingContext* mode = StartAndRun(WriteShellRequest(L"mail", L"", {a, b}));
    EXPECT_EQ(0, mode->logsShown);
    ASSERT_EQ(1u, Sent(record).size());
    const std::string sent = Sent(record).front();
    EXPECT_NE(std::string::npos, sent.find("files=2|")) << sent;
    EXPECT_NE(std::string::npos, sent.find(Narrow(a) + "|2,-1," + Narrow(b) + "|")) << sent;

    record.Clear();
    const std::wstring archive = scratch_ / L"note.zip";
    mode = StartAndRun(WriteShellRequest(L"addmail", archive, {text}));
    EXPECT_EQ(0, mode->logsShown);
    EXPECT_EQ("note.txt\n", ZipNames(archive));
    ASSERT_EQ(1u, Sent(record).size());
    const std::string attached = Sent(record).front();
    EXPECT_NE(std::string::npos, attached.find("files=1|")) << attached;
    EXPECT_NE(std::string::npos, attached.find("|2,-1," + Narrow(archive) + "|")) << attached;

    // A mail interface that fails is shown.
    UseMail(2);
    mode = StartAndRun(WriteShellRequest(L"mail", L"", {a}));
    EXPECT_EQ(1, mode->logsShown);
    EXPECT_TRUE(mode->HasLine(0x64040700, a));
}

// --- through the shell extension and the real Mekto.exe -------------------------------

// What the real Mekto.exe reads from the prefix's registry for these runs,
// put back afterwards: ZIP as the default format, no test offered after
// compressing, and the last format the dialogs remember.
class ProgramCompressSettings {
public:
    ProgramCompressSettings()
    {
        format_.SetDword(0);
        test_.SetDword(0);
    }

private:
    static constexpr const wchar_t* kConfig = L"Software\\Quorbel\\Mekto\\Config";
    RestoredValue format_ {kConfig, L"DefaultArchiveFormat"};
    RestoredValue test_ {kConfig, L"AutoTestType"};
    RestoredValue last_ {kConfig, L"LastCompressFormat"};
};

// A visible dialog of the process holding a control of the id.
HWND WaitForDialogWithItem(DWORD process, int id)
{
    HWND found = nullptr;
    MektoTest::WaitUntil([&] {
        found = FindDialogOf(process, [id](HWND window) { return ::GetDlgItem(window, id) != nullptr; });
        return found != nullptr;
    }, 30000);
    return found;
}

TEST(ContextCompressProgram, TheNamedAndEachArchiveCommandsMakeWhatDebiansToolsAccept)
{
    const ProgramCompressSettings settings;
    ShellExtension extension;
    ASSERT_TRUE(extension.Loaded());
    ScratchFolder scratch;

    // Two files of x: x.zip beside them with exactly those entries.
    ::CreateDirectoryW((scratch / L"x").c_str(), nullptr);
    const std::wstring one = scratch.WriteFile(L"x\\one.txt", "one\n");
    const std::wstring two = scratch.WriteFile(L"x\\two.txt", std::string(5000, 't'));
    ContextRun run = extension.Invoke(ShellCommand::NameMake, {one, two});
    ASSERT_NE(0u, run.process) << "the extension started Mekto.exe";
    EXPECT_TRUE(run.ended) << "no Mekto process is left";
    const std::wstring x = scratch / L"x\\x.zip";
    EXPECT_EQ(0, RunOnHost("unzip -tq " + HostPath(x)).exitCode);
    EXPECT_EQ("one.txt\ntwo.txt\n", ZipNames(x));

    // One archive per source beside them: the taken report.zip stays and
    // the folder's files are at its archive's root.
    ::CreateDirectoryW((scratch / L"a").c_str(), nullptr);
    ::CreateDirectoryW((scratch / L"a\\photos.2020").c_str(), nullptr);
    const std::wstring report = scratch.WriteFile(L"a\\report.txt", "report\n");
    scratch.WriteFile(L"a\\photos.2020\\p1.jpg", "p1");
    scratch.WriteFile(L"a\\photos.2020\\p2.jpg", "p2");
    scratch.WriteFile(L"a\\report.zip", "taken");
    run = extension.Invoke(ShellCommand::EachFolderMake, {report, scratch / L"a\\photos.2020"});
    ASSERT_NE(0u, run.process);
    EXPECT_TRUE(run.ended);
    const std::wstring a = scratch / L"a";
    EXPECT_EQ("taken", ScratchFolder::ReadFile(a + L"\\report.zip"));
    EXPECT_EQ(0, RunOnHost("unzip -tq " + HostPath(a + L"\\report (2).zip")).exitCode);
    EXPECT_EQ("report.txt\n", ZipNames(a + L"\\report (2).zip"));
    EXPECT_EQ(0, RunOnHost("unzip -tq " + HostPath(a + L"\\photos.2020.zip")).exitCode);
    EXPECT_EQ("p1.jpg\np2.jpg\n", ZipNames(a + L"\\photos.2020.zip"));
}

// The new-archive dialog of the real program, driven to a gzip: the gzip
// holds the tar of the source, named after the archive, and no tar stays;
// a data.tar of the temporary folder is not touched.
TEST(ContextCompressProgram, Screenshot_TheNewArchiveDialogMakesAGzipThroughItsOwnTar)
{
    const ProgramCompressSettings settings;
    ShellExtension extension;
    ASSERT_TRUE(extension.Loaded());
    ScratchFolder scratch;
    wchar_t temporary[MAX_PATH + 1] {};
    ::GetTempPathW(MAX_PATH + 1, temporary);
    const std::wstring theirs = std::wstring(temporary) + L"data.tar";
    const bool hadOne = Exists(theirs);
    const std::string kept = hadOne ? ScratchFolder::ReadFile(theirs) : "a tar the user keeps";
    if (!hadOne)
        WriteText(theirs, kept);

    // (A gzip holds one entry: the dialog turns several files to KOB.)
    const std::wstring source = scratch.WriteFile(L"one.txt", "one\n");
    const std::wstring target = scratch / L"data.tar.gz";
    ContextDriving driving;
    driving.driver = [&](DWORD process) {
        const HWND dialog = WaitForDialogWithItem(process, IDC_NA_NAME);
        ASSERT_NE(nullptr, dialog);
        MektoTest::WaitUntil([&] { return ::SendDlgItemMessageW(dialog, IDC_NA_LIST, LVM_GETITEMCOUNT, 0, 0) >= 1; },
                             20000);
        DialogTest::PutText(dialog, IDC_NA_NAME, target);
        DialogTest::Photograph(dialog, L"context-program-new-archive");
        MektoTest::Click(dialog, IDOK);
    };
    const ContextRun run = extension.Invoke(ShellCommand::MektoMake, {source}, driving);
    ASSERT_NE(0u, run.process);
    EXPECT_TRUE(run.ended) << "no Mekto process is left";
    EXPECT_EQ("one.txt\n", RunOnHost("tar -tzf " + HostPath(target)).output);
    // The name the gzip header stores (FNAME, flag 8).
    EXPECT_EQ("data.tar\n", RunOnHost("python3 -c 'import sys; d=open(sys.argv[1],\"rb\").read(); "
                                      "print(d[10:d.index(0,10)].decode() if d[3]&8 else \"\")' " +
                                      HostPath(target)).output);
    EXPECT_EQ((std::vector<std::wstring> {L"data.tar.gz", L"one.txt"}), Names(scratch.Path()));
    EXPECT_TRUE(WorkFolders().empty()) << "no tar is left";
    EXPECT_EQ(kept, ScratchFolder::ReadFile(theirs)) << "byte for byte as it was";
    if (!hadOne)
        ::DeleteFileW(theirs.c_str());
}

// The self-extractor dialog of the real program proposes the folder's name
// and makes the program: the stub, then an archive of the folder's files.
TEST(ContextCompressProgram, Screenshot_TheSelfExtractorCommandMakesTheFoldersProgram)
{
    const ProgramCompressSettings settings;
    ShellExtension extension;
    ASSERT_TRUE(extension.Loaded());
    ScratchFolder scratch;
    const std::wstring photos = scratch / L"photos";
    ::CreateDirectoryW(photos.c_str(), nullptr);
    scratch.WriteFile(L"photos\\p1.txt", std::string(2000, 'p'));
    scratch.WriteFile(L"photos\\p2.txt", "second\n");
    std::wstring proposed;
    ContextDriving driving;
    driving.driver = [&](DWORD process) {
        const HWND dialog = WaitForDialogWithItem(process, IDC_SFX_TARGET);
        ASSERT_NE(nullptr, dialog);
        // (WM_GETTEXT itself: it crosses to the other process.)
        wchar_t text[MAX_PATH * 2] {};
        ::SendMessageW(::GetDlgItem(dialog, IDC_SFX_TARGET), WM_GETTEXT, MAX_PATH * 2, reinterpret_cast<LPARAM>(text));
        proposed = text;
        DialogTest::Photograph(dialog, L"context-program-sfx");
        MektoTest::Click(dialog, IDOK);
    };
    const ContextRun run = extension.Invoke(ShellCommand::ExeMake, {photos}, driving);
    ASSERT_NE(0u, run.process);
    EXPECT_TRUE(run.ended) << "no Mekto process is left";
    const std::wstring program = scratch / L"photos.exe";
    EXPECT_EQ(program, proposed);
    const std::string stub = ScratchFolder::ReadFile(ProgramFolder() + L"\\" + MakeSfx::StubFileName());
    const std::string made = ScratchFolder::ReadFile(program);
    ASSERT_GT(stub.size(), 100u);
    ASSERT_GT(made.size(), stub.size());
    EXPECT_EQ(stub, made.substr(0, stub.size())) << "the stub comes first";
    EXPECT_EQ((std::vector<std::wstring> {L"photos.exe", L"photos/", L"photos/p1.txt", L"photos/p2.txt"}),
              AllNames(scratch.Path()))
        << "no temporary archive stays";
}

// The mount command of the real program: its hidden dialog asks the mount
// stack's connector of the program folder to connect the image, and the
// program ends by itself, the word's success needing no window at all.
TEST(ContextCompressProgram, TheMountCommandConnectsTheImageWithoutShowingAWindow)
{
    ShellExtension extension;
    ASSERT_TRUE(extension.Loaded());
    ScratchFolder scratch;
    const std::wstring image = scratch.WriteFile(L"Install Disc.iso", std::string(4096, 'i'));
    const ServiceRecord connects(L"program-mount", L"MEKTO_MOUNT_RECORD");
    const StatisticsRecord statistics;
    std::wstring shown;   // the class and caption of a window that showed
    ContextDriving driving;
    driving.driver = [&](DWORD process) {
        const HANDLE handle = ::OpenProcess(SYNCHRONIZE, FALSE, process);
        ASSERT_NE(nullptr, handle);
        do {
            if (const HWND window = VisibleWindowOf(process); window && shown.empty()) {
                wchar_t name[64] {};
                ::GetClassNameW(window, name, 64);
                shown = std::wstring(name) + L" \"" + MektoTest::TextOf(window) + L"\"";
            }
        } while (::WaitForSingleObject(handle, 1) == WAIT_TIMEOUT);
        ::CloseHandle(handle);
    };
    const ContextRun run = extension.Invoke(ShellCommand::IsoMount, {image}, driving);
    ASSERT_NE(0u, run.process) << "the extension started Mekto.exe";
    EXPECT_TRUE(run.ended) << "no Mekto process is left";
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ("", Narrow(shown)) << "a window of the program showed";
    EXPECT_EQ((std::vector<std::string> {"ConnectMountVolume|" + Narrow(image)}), connects.Lines());
    const std::vector<std::string> events = statistics.Take();
    EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "Qvt95_009")) << "the mount was counted";
}

// The prefix's default mail program for as long as the object lives: the
// recording stand-in of a mail program's MAPI library, to which the system's
// mapi32.dll hands the messages the programs send. It answers
// MEKTO_MAPI_ANSWER (0 sent) and records each message.
class DefaultMailProgram {
public:
    DefaultMailProgram()
    {
        const std::wstring library =
            std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\app-libraries\\mapi-wide\\RecordingMapi.dll";
        ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kOwnKey, L"DLLPath", REG_SZ, library.c_str(),
                          static_cast<DWORD>((library.size() + 1) * sizeof(wchar_t)));
        default_.SetString(kName);
    }
    ~DefaultMailProgram()
    {
        ::SetEnvironmentVariableW(L"MEKTO_MAPI_ANSWER", nullptr);
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kOwnKey);
    }
    DefaultMailProgram(const DefaultMailProgram&) = delete;
    DefaultMailProgram& operator=(const DefaultMailProgram&) = delete;

    void Answer(int answer) const
    {
        ::SetEnvironmentVariableW(L"MEKTO_MAPI_ANSWER", std::to_wstring(answer).c_str());
    }

private:
    static constexpr const wchar_t* kName = L"Mekto Test Mail";
    static constexpr const wchar_t* kOwnKey = L"Software\\Clients\\Mail\\Mekto Test Mail";
    // The program that was the default before, put back.
    RestoredValue default_ {HKEY_LOCAL_MACHINE, L"Software\\Clients\\Mail", nullptr};
};

// The mail command of the real program: archives go to the mail program as
// they are, another file as the archive made of it first, and a mail program
// that fails is reported in the output log.
TEST(ContextCompressProgram, Screenshot_TheMailCommandHandsArchivesToTheMailProgram)
{
    const ProgramCompressSettings settings;
    const DefaultMailProgram mail;
    ServiceRecord record(L"program-mail");
    ShellExtension extension;
    ASSERT_TRUE(extension.Loaded());
    ScratchFolder scratch;
    const std::wstring text = scratch.WriteFile(L"note.txt", "note\n");
    ASSERT_EQ(0, RunOnHost("cd " + HostPath(scratch.Path()) + " && zip -q a.zip note.txt && zip -q b.zip note.txt")
                     .exitCode);
    const std::wstring a = scratch / L"a.zip";
    const std::wstring b = scratch / L"b.zip";

    struct Case {
        const char* what;
        std::vector<std::wstring> sources;
        std::string attached;   // the message's attachment records
    };
    const std::wstring made = scratch / L"note.zip";
    const Case cases[] = {
        {"two archives", {a, b}, "files=2|2,-1," + Narrow(a) + "|2,-1," + Narrow(b) + "|"},
        {"a text file", {text}, "files=1|2,-1," + Narrow(made) + "|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        record.Clear();
        const ContextRun run = extension.Invoke(ShellCommand::AttachEmail, c.sources);
        ASSERT_NE(0u, run.process) << "the extension started Mekto.exe";
        EXPECT_TRUE(run.ended) << "no Mekto process is left";
        const std::vector<std::string> sent = Sent(record);
        ASSERT_EQ(1u, sent.size()) << "one message";
        EXPECT_NE(std::string::npos, sent.front().find(c.attached)) << sent.front();
    }
    EXPECT_EQ("note.txt\n", ZipNames(made));

    // The mail program fails: the output log names the archive and the error.
    mail.Answer(2);
    record.Clear();
    int rows = 0;
    std::wstring row;
    ContextDriving driving;
    driving.driver = [&](DWORD process) {
        const HWND log = WaitForDialogWithItem(process, IDC_OUT_LIST);
        ASSERT_NE(nullptr, log);
        const HWND list = ::GetDlgItem(log, IDC_OUT_LIST);
        MektoTest::WaitUntil([&] { return ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 0; }, 10000);
        rows = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        row = ListRowTextOf(process, list, 0);
        DialogTest::Photograph(log, L"context-program-mail-failed");
        ::PostMessageW(log, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    };
    const ContextRun run = extension.Invoke(ShellCommand::AttachEmail, {a}, driving);
    ASSERT_NE(0u, run.process);
    EXPECT_TRUE(run.ended) << "the program ends once the log is closed";
    EXPECT_EQ(1u, Sent(record).size()) << "the mail program was asked";
    EXPECT_EQ(1, rows);
    EXPECT_NE(std::wstring::npos, row.find(L"0x64040700")) << Narrow(row);
    EXPECT_NE(std::wstring::npos, row.find(L"a.zip")) << Narrow(row);
}

} // namespace
