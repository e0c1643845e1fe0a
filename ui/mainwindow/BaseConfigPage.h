#pragma once

// The base of the options dialog's pages: a modeless child dialog that reads
// its values from the dialog's working copy of the settings and writes them
// back only when the dialog is closed with OK. Enter and Escape inside a page
// never close it, and every page is drawn on the dialog's white brush.

#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/LabelControls.h"

#include <initializer_list>
#include <memory>
#include <vector>

class ConfigDlg;
class EnvironmentStorage;

class BaseConfigPage : public BaseDialog {
public:
    BaseConfigPage(UINT templateId, CWnd* parent);

    // In slot order after BaseDialog's.
    // Fills the values from the storage and, when the window exists, the controls.
    virtual void LoadOptions(EnvironmentStorage* storage);
    virtual void SaveOptions(EnvironmentStorage* storage);
    virtual void ReservedSlot1() {}
    virtual void ReservedSlot2() {}
    virtual void ReservedSlot3() {}
    virtual void OnPageShown() {}
    virtual void OnPageHidden() {}

    void CanClose(BOOL byOk, BOOL* allow) override;

    EnvironmentStorage* m_storage = nullptr;
    ConfigDlg* m_owner = nullptr;
    // The dialog's brush; null draws with the system's colours.
    CBrush* m_whiteBrush = nullptr;

    // The values into the controls when the window exists.
    void PushValues();
    // The folder picker over the page; FALSE when it was cancelled. `path`
    // holds the start folder and receives the chosen one.
    virtual BOOL ChooseFolder(CString& path);
    // Refuses the window's own Enter and Escape.
    void OnOK() override {}
    void OnCancel() override {}

protected:
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
    // The section titles take the page's white (the system's highlight
    // colour for buttons) as their background.
    void WhitenTitles(std::initializer_list<UINT> titleIds);

    std::vector<std::unique_ptr<TitleGroup>> m_titles;

    DECLARE_MESSAGE_MAP()
};

// Opens a help or web page with the shell's "open" verb.
void OpenPageOfString(UINT stringId);
// The path without its closing backslashes (a drive root keeps its own).
CString WithoutTrailingBackslash(CString path);
// A Vista-style open-file dialog for every file over the owner, starting at
// the path's folder and name; FALSE when it was cancelled.
BOOL ChooseFile(CWnd* owner, CString& path, const wchar_t* defaultExtension, DWORD flags);
