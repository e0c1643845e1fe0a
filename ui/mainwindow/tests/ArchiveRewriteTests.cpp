// Writing the open archive anew through the archive properties ("for all
// files": every entry encrypted, the new comment) and writing a new ZIP of
// a tree with Korean names; what is written is read back by Python's
// zipfile and 7z on the host, and the window shows the result.

#include "MainWindowHost.h"

#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "ui/controllers/VirtualNameSpace.h"
#include "ui/dialogs/PropertyDialogs.h"

#include <algorithm>
#include <sstream>

namespace {

using namespace MainWindowTest;

using ArchiveRewrite = Host;
using ArchiveRewriteScreenshot = Host;

std::wstring WindowText(HWND window)
{
    wchar_t text[512] {};
    ::GetWindowTextW(window, text, 512);
    return text;
}

// The archive dialog as the user fills it: a new comment and a password for
// all files, confirmed.
INT_PTR PasswordForAllFiles(CDialog& dialog)
{
    auto* archive = dynamic_cast<PropertyArchiveDlg*>(&dialog);
    if (!archive)
        return IDCANCEL;
    archive->comment = L"rewritten for all";
    archive->password = L"Secret9";
    archive->encryptionIndex = 0;
    archive->passwordScope = 0;
    return IDOK;
}

TEST_F(ArchiveRewrite, APasswordForAllFilesWithANewCommentRewritesTheOpenArchive)
{
    const std::wstring archive = OpenCopy(L"tree.zip");
    BoxAnswerer closer(IDOK, controller_);
    controller_->SetDialogRunnerForTesting(&PasswordForAllFiles);
    ASSERT_EQ(1u, controller_->ShowArchiveProperties());

    // Every file entry needs the password, and the archive has the comment.
    std::istringstream lines(ZipEntries(archive));
    int files = 0;
    for (std::string line; std::getline(lines, line);) {
        const std::string name = line.substr(0, line.find('|'));
        if (name.back() == '/')
            continue;
        ++files;
        EXPECT_NE(std::string::npos, line.find("|1|")) << line;
    }
    EXPECT_EQ(6, files);
    EXPECT_NE(std::string::npos, HostRun("unzip -z '" + UnixPath(archive) + "'").find("rewritten for all"));
    const std::string tested = HostRun("7z t -pSecret9 '" + UnixPath(archive) + "'");
    EXPECT_NE(std::string::npos, tested.find("Everything is Ok")) << tested;

    // The rewritten archive is open again in the window, its file marked encrypted.
    EXPECT_EQ(archive, archives_->GetCurrentArchivePath());
    EXPECT_EQ((std::vector<std::wstring> {L"docs", L"sub", L"top.txt*"}), ListTexts());
    EXPECT_EQ(L"rewritten for all", controller_->GetMainFrame()->GetBottomSection().GetShownComment());
}

// A new ZIP of a tree with a Korean folder and file: the names are stored
// so that zipfile reads them, and the list shows the folder.
TEST_F(ArchiveRewriteScreenshot, KoreanNamesOfANewZipAreKeptAndListed)
{
    // The host needs the run's locale for Wine to give a file a Korean name.
    for (const wchar_t* folder : {L"src", L"src\\\uc0ac\uc9c4", L"src\\docs"})
        ASSERT_TRUE(::CreateDirectoryW((scratch_ / folder).c_str(), nullptr)) << ::GetLastError();
    scratch_.WriteFile(L"src\\\uc0ac\uc9c4\\\uadf8\ub9bc.txt", "picture\n");
    scratch_.WriteFile(L"src\\docs\\a.txt", "document\n");
    VirtualNameSpace sources;
    auto* node = new VirtualNameSpace(&sources, scratch_ / L"src", 0, nullptr);
    ASSERT_TRUE(Base::IsSuccess(BaseNameSpace::AddChild(node, &sources)));
    ASSERT_TRUE(Base::IsSuccess(node->Load(BaseNameSpace::kAllKinds, true)));
    CompressRequest request;
    request.targetPath = scratch_ / L"korean.zip";
    request.format = archives_->GetEngine()->GetFormats().FindByName(L"zip");
    request.sources = &sources;
    BoxAnswerer closer(IDOK, controller_);
    ASSERT_EQ(1u, controller_->CreateArchive(request));

    // Names the system's code page holds are stored in it (949 in the Korean
    // run), others in UTF-8 with the flag that says so; zipfile reads both.
    const std::string names = HostRun(
        "python3 -c 'import sys,zipfile\nfor i in zipfile.ZipFile(sys.argv[1], metadata_encoding=sys.argv[2])"
        ".infolist(): print(i.filename)' '" +
        UnixPath(request.targetPath) + "' cp" + std::to_string(::GetOEMCP()));
    EXPECT_EQ("src/\nsrc/docs/\nsrc/docs/a.txt\nsrc/\xec\x82\xac\xec\xa7\x84/\n"
              "src/\xec\x82\xac\xec\xa7\x84/\xea\xb7\xb8\xeb\xa6\xbc.txt\n",
              names);

    ShowFolder(L"src");
    // The list sorts by the user's collation, which may put either name first.
    std::vector<std::wstring> rows = ListTexts();
    std::sort(rows.begin() + (rows.empty() ? 0 : 1), rows.end());
    EXPECT_EQ((std::vector<std::wstring> {L"..", L"docs", L"\uc0ac\uc9c4"}), rows);
    ShowFolder(L"src\\\uc0ac\uc9c4");
    EXPECT_EQ((std::vector<std::wstring> {L"..", L"\uadf8\ub9bc.txt"}), ListTexts());
    EXPECT_EQ(L"korean.zip - " + Base::LoadResourceText(IDS_APP_TITLE), WindowText(controller_->GetMainFrame()->m_hWnd));
    ShowFolder(L"src");
    DialogTest::Photograph(controller_->GetMainFrame()->m_hWnd, L"main-window-korean-names");
}

} // namespace
