#pragma once
// The small progress window of open, restore and self-extractor jobs.

class SimpleProgressDlg {
public:
    virtual ~SimpleProgressDlg() = default;
};
