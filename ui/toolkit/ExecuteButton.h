#pragma once

// The large owner-drawn button of the result page that offers an action on an
// extracted file (open its folder, open it, open it with a program), with the
// icon of the target, a caption and a grey description.

#include "compat/afx/Afx.h"
#include "platform/FontEx.h"

#include <string>

// An action on an extracted file.
struct AutoRunEntry {
    static constexpr int kOpenFolder = 1;
    static constexpr int kOpenFile = 2;
    static constexpr int kOpenWithFirst = 3; // 3, 4 and 5 open the file with the program
    static constexpr int kOpenWithLast = 5;
    static constexpr int kOpenFileToo = 6;

    int kind = 0;
    CString path;    // the extracted file
    CString program; // the program that opens it, for the program kinds
};

// Sent to the parent when the button is clicked; wParam is the action's kind.
constexpr UINT WM_EXECUTE_ACTION = WM_USER + 405;

class ExecuteButton : public CButton {
public:
    ExecuteButton();
    ~ExecuteButton() override;

    void SetAction(const AutoRunEntry& entry);

    const AutoRunEntry& Action() const { return m_action; }
    const CString& Caption() const { return m_caption; }
    const CString& Description() const { return m_description; }
    HICON Icon() const { return m_icon; }

protected:
    void PreSubclassWindow() override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnLButtonUp(UINT flags, CPoint point);

    AutoRunEntry m_action;
    FontEx m_captionFont;
    FontEx m_descriptionFont;
    CString m_description;
    CString m_caption;
    class ThemeService* m_themeService;
    BOOL m_pressed = FALSE;
    BOOL m_hot = FALSE;
    HICON m_icon = nullptr;

private:
    void DrawButton(const DRAWITEMSTRUCT& item);

    DECLARE_MESSAGE_MAP()
};

// The "FileDescription" text of a file's version resource; empty when the file
// is missing or has none.
CString GetFileDescription(const wchar_t* path);
