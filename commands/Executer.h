#pragma once
// Runs a program on files an extract-and-run job put into a temporary
// folder, waits for it, and then finds the files the program changed, so
// that the mode controller can offer to store them back into the archive.
// Several files are handed to the program as one playlist. The executer
// posts its outcome to its window, whose receiver deletes it.

#include "commands/TemporaryFiles.h"
#include "commands/ThreadBase.h"
#include "platform/PathString.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct ExecuteRequest {
    HWND window = nullptr;
    std::shared_ptr<TemporaryFiles> temporaryFiles;
    Base::PathString programPath;
    // Empty: the program gets a playlist of the identified files.
    Base::PathString targetPath;
    Base::PathString unusedPath;
    std::shared_ptr<std::vector<std::int32_t>> entryIds;
    std::int32_t firstOption = 1;
    std::int32_t secondOption = 1;
    std::int32_t outcome = 0;
};

class Executer : public ThreadBase {
public:
    enum Outcome : std::int32_t {
        kChecked = 0,          // ran, and its files were checked
        kNotStarted = 1,       // could not be started (first option set)
        kStartedUnwatched = 2, // started, but no process to wait for
        kNotStartedQuiet = 3,  // could not be started (first option clear)
    };

    using ChangedFiles = std::map<std::int32_t, Base::PathString>;

    Executer() = default;
    ~Executer() override;

    std::uint32_t Run() override;
    void SetRequest(const void* request) override;

    const ExecuteRequest& GetRequest() const { return request_; }
    std::int32_t GetOutcome() const { return request_.outcome; }
    const ChangedFiles& GetChangedFiles() const { return changedFiles_; }
    // The playlist of the last run, when one was made.
    const std::wstring& GetPlaylistPath() const { return playlistPath_; }

private:
    // The playlist of the identified files that exist; its path on success.
    Base::ResultWord MakePlaylist(std::wstring& path);
    void CheckChangedFiles();
    void Report(std::int32_t outcome);

    ExecuteRequest request_;
    ChangedFiles changedFiles_;
    std::wstring playlistPath_;
};

// Files the receiver of the executer's message keeps: each changed file
// under its entry identifier, replacing what was there.
void CopyChangedFiles(std::map<std::int32_t, Base::PathString>& target, const Executer& executer);

// Starts a program as the executer does and lets it go; true when it started.
bool LaunchProgram(const wchar_t* programPath, const wchar_t* parameters);
