#pragma once
// The rows of the activity log as the task dialogs show it: every record,
// the records that failed or carry a remark, and the files an extraction
// wrote, ordered by what a user most likely wants to run first. The
// providers read the live collection on every call, each read under the
// collection's lock, so a worker may add and end records meanwhile.

#include "commands/LogManager.h"
#include "ui/toolkit/VirtualList.h"

#include <cstddef>
#include <string>
#include <vector>

class ActivityCollection;

// What a file most likely is, by its name; the run-after-extract list shows
// the smaller kinds first and cannot open kind 8.
enum FileKind : int {
    kFileKindAutorun = 0,
    kFileKindSetup = 1,
    kFileKindInstaller = 2,
    kFileKindExecutable = 3,
    kFileKindVideo = 4,
    kFileKindAudio = 5,
    kFileKindImage = 6,
    kFileKindDocument = 7,
    kFileKindOther = 8,
};
int ClassifyFileName(const std::wstring& name);

// Every record of the log, in the order begun. It is also a listener of the
// log manager: a change of the log refreshes the list that shows it.
class LogItemProvider : public VirtualListItemProvider, public LogListenerIntf {
public:
    // Indexes into the owning dialog's image list.
    static constexpr int kIconSuccess = 0;
    static constexpr int kIconProblem = 1;

    explicit LogItemProvider(ActivityCollection& log) : log_(log) {}
    ~LogItemProvider() override = default;

    void Sort(int, BOOL) override {}
    const wchar_t* GetText(int row, int column) override;
    int GetCount() override;
    int GetIcon(int row) override;
    LPARAM GetParam(int row) override;
    // The collection indents no record.
    int GetIndent(int) override { return 0; }

    void RefreshLog() override;

    // -1 while the record is unfinished, kIconProblem for a failure or a
    // success with a remark, else kIconSuccess.
    static int StatusIcon(Base::ResultWord result);
    // The mark of a record's row: its status, and no tick for an entry that
    // was skipped.
    static int RowIcon(const ActivityLog& entry);

protected:
    // The record of a row in the provider's own list, or null beyond it;
    // called with the lock held.
    virtual ActivityLog* RowEntry(int row) const;
    // The text of a row and its record, called with the lock held.
    virtual std::wstring RowText(int row, const ActivityLog& entry) const;

    ActivityCollection& log_;

private:
    std::wstring text_;
};

// The records that failed or succeeded with a remark.
class ErrorLogProvider : public LogItemProvider {
public:
    explicit ErrorLogProvider(ActivityCollection& log) : LogItemProvider(log) {}
    int GetCount() override;

protected:
    ActivityLog* RowEntry(int row) const override;
    std::wstring RowText(int row, const ActivityLog& entry) const override;
};

// The files an extraction wrote, as RebuildRows last found them, by kind.
class ExtractedFileItemProvider : public LogItemProvider {
public:
    explicit ExtractedFileItemProvider(ActivityCollection& log) : LogItemProvider(log) {}

    // Takes the written files that are not folders, sorted by their kind.
    void RebuildRows();

    int GetCount() override { return static_cast<int>(rows_.size()); }
    int GetIcon(int row) override;
    BOOL IsOpenable(int row) override;

protected:
    ActivityLog* RowEntry(int row) const override;
    std::wstring RowText(int row, const ActivityLog& entry) const override;

private:
    struct Row {
        std::wstring name;
        std::size_t index; // in the written-files list
    };
    std::vector<Row> rows_;
};

// The rows of a provider whose indent is not 0.
int CountIndentedRows(VirtualListItemProvider& provider);
