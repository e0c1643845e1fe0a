#pragma once
// The antivirus hand-over: finds the Ombra scanner at start-up, collects the
// top-level items each extraction creates below its target, and hands them
// to the scanner afterwards (a list file for current scanners; a registry
// list or the output folder for major version 1).

#include <string>
#include <vector>

class ObCheckListManager {
public:
    ObCheckListManager();
    virtual ~ObCheckListManager() = default;
    ObCheckListManager(const ObCheckListManager&) = delete;
    ObCheckListManager& operator=(const ObCheckListManager&) = delete;

    void DetectScanner();
    std::wstring GetScannerPath() const { return scannerPath_; }
    bool IsScannerAvailable() const { return scannerAvailable_; }
    bool IsVersionOneScanner() const { return versionOne_; }

    // At the start of an extraction job: reads the batch index and target
    // folder of the running mode, which the mediator knows.
    void BeginJob();
    // An entry path inside the archive the job extracted.
    void AddExtractedItem(const std::wstring& entryPath);
    // Starts the scanner without waiting; false when there is none, its list
    // cannot be written or it does not start.
    bool RunScan();

    const std::vector<std::wstring>& GetScanList() const { return scanList_; }
    const std::wstring& GetListFilePath() const { return listFilePath_; }

private:
    bool WriteListFile();

    std::vector<std::wstring> scanList_;
    std::wstring targetFolder_;
    bool collecting_ = true;
    std::wstring listFilePath_;
    std::wstring scannerPath_;
    bool scannerAvailable_ = false;
    bool versionOne_ = false;
};
