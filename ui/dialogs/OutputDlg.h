#pragma once
// The task result list: the output log of the current command.

class OutputDlg {
public:
    virtual ~OutputDlg() = default;
};
