#pragma once
// Kestrix's application object: reads the request from the command line (or
// the request section it names), makes the extraction window and its
// document, asks for a destination when the request has none, starts the
// extraction job and shows its result; at exit only this process's own
// temporary folder is deleted.
#include "compat/afx/Afx.h"

#include <memory>
#include <string>
#include <vector>

#include "kestrix/frontend/CommandLineOptions.h"

class CExtractDoc;
class CMektoFrame;

// The deepest folder (with its trailing backslash) that holds every file,
// folder names compared whole and without regard to case; the first file's
// folder when they share none (files on two drives).
std::wstring FindCommonArchiveFolder(const std::vector<std::wstring>& files);

class CZipApp : public CWinAppEx {
public:
    CZipApp();
    ~CZipApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // Starts the job of the request on the window; FALSE once the failure was shown.
    BOOL StartExtractJob();
    // Asks for the destination in the extract-to dialog; FALSE when cancelled.
    BOOL ChooseExtractFolder(ExtractJobOptions& options);
    void OnJobFinished();
    // Shows why the command line could not be read.
    void ReportCommandLineError(DWORD error);

    CMektoFrame* GetFrame() const { return frame_.get(); }

private:
    void ShowMessage(const std::wstring& text, UINT icon);

    CommandLineOptions commandLine_;
    ExtractJobOptions options_;
    std::vector<std::wstring> files_;
    std::unique_ptr<CMektoFrame> frame_;
    std::unique_ptr<CExtractDoc> document_;
    bool jobRunning_ = false;
};
