#pragma once
// Tests the archive of the shared work space: Start clears the test
// selection, SelectAllItems marks every entry, the worker tests them.

#include "commands/ArcCmdBase.h"

#include <string>

class CmdTestBase : public ArcCmdBase {
public:
    CmdTestBase() { SetWriteFlag(0); }

    // 0x2001200 for an archive without entries.
    Base::ResultWord Prepare(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space) override;
    Base::ResultWord Execute(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space) override;

    // UI thread, after the start: marks every entry for the test; 1.
    Base::ResultWord SelectAllItems();

    const std::wstring& GetTestedPath() const { return testedPath_; }
    void SetTestedPath(const std::wstring& path) { testedPath_ = path; }

private:
    std::wstring testedPath_;
};
