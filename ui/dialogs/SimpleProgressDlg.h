#pragma once
// The small progress window of the jobs that do not use the processing
// dialog: opening an archive, reading one for restoration and building a
// self-extractor. Modeless, imitating modality, and shown only after a delay
// so that quick jobs never show it. Its Close box and Cancel set the cancel
// flag, which the job's progress callbacks read on the worker thread.

#include "ui/toolkit/GaugeControls.h"
#include "ui/toolkit/ImitateModalDialog.h"

#include "platform/SyncObjects.h"

#include <cstdint>

class SimpleProgressDlg : public ImitateModalDialog {
public:
    explicit SimpleProgressDlg(CWnd* owner);

    // 0 open, 1 restore, 2 create self-extractor: caption and text.
    void SetKind(int kind);
    // Clears the flags and the gauge and begins the delayed show; the owner.
    INT_PTR Begin();
    // Gauge := done x 1000 / total.
    void SetProgress(std::uint64_t done, std::uint64_t total);
    // Message 32786: the job ended.
    void Finish();

    bool IsCancelled() const;
    void SetCancelled(bool on);
    bool IsFinished() const { return m_finished; }
    int GetKind() const { return m_kind; }
    MektoSkinGauge& Gauge() { return m_gauge; }

    static constexpr UINT kShowDelay = 1600;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    void OnDiscard(BOOL* keepOpen) override;
    void OnApply(BOOL* keepOpen) override;
    afx_msg void OnClose();

    mutable Base::WinCriticalSectionImpl m_lock;
    MektoSkinGauge m_gauge {MektoSkinGauge::DelayedRepaint{}};
    CString m_text;
    int m_kind = 0;
    bool m_cancelled = false;
    bool m_finished = false;

    DECLARE_MESSAGE_MAP()
};
