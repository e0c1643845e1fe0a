#pragma once
// The task progress window: modeless, shown while archive jobs run.

class ProcessingDlg {
public:
    virtual ~ProcessingDlg() = default;
};
