#pragma once

// The comment editor of an archive or of one entry: the comment is limited
// to a number of bytes in the code page the archive stores it in, counted
// while the user types, and can be loaded from a text or RTF document.

#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/EditControls.h"
#include "ui/toolkit/LabelControls.h"

#include <string>

class CommentDlg : public BaseDialog {
public:
    CommentDlg(const CString& currentComment, BOOL archiveComment, int limitBytes);

    // In: the current comment; out: the edited one.
    CString comment;
    BOOL isArchiveComment;
    int maxBytes;
    CString heading;
    int codePage = CP_ACP;

    // Cuts `comment` before the first character that would take it past
    // `maxBytes` in `codePage`; TRUE when it cut. `bytes` receives what the
    // kept text takes. A surrogate pair is one character.
    BOOL TruncateToLimit(int* bytes);
    // The bytes the text takes in the code page, a surrogate pair encoded
    // as one character.
    static int EncodedBytes(const wchar_t* text, int length, int codePage);
    // The code page the text is stored in: `codePage` when it holds every
    // character exactly, else UTF-8, which archive writers fall back to.
    static int StoredCodePage(const wchar_t* text, int length, int codePage);

    // The document encodings ReadTextUnit knows.
    enum class TextEncoding { Narrow, Utf16LittleEndian, Utf16BigEndian };

    // Asks for a document and loads it into the comment.
    void LoadDocument();
    // The open-file dialog's filter: "Text File (*.txt;...)|...||".
    static CString DocumentFilter();
    // Loads the file as LoadDocument does once a file was chosen.
    void LoadDocumentFrom(const CString& path);

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    void SetupAnchors() override;
    void OnApply(BOOL* keepOpen) override;

    // The text-changed rule; `announce` shows the message when the text was cut.
    void ApplyLimitToControls(BOOL announce);
    void ShowCounter(int bytes);
    void ShowTooLong();
    // The next piece of the document: a line of 8-bit text or one UTF-16
    // character; empty at its end (and at a UTF-16 character 0).
    std::wstring ReadTextUnit(HANDLE file, TextEncoding encoding);
    // Streams an RTF file into the hidden rich-edit control; its plain text.
    BOOL ReadRtf(HANDLE file, CString& text);

    // The open-file dialog over this one; FALSE when it was cancelled.
    virtual BOOL ChooseDocument(CString& path);

    afx_msg void OnLoadDocument();
    afx_msg void OnTextUpdate();
    afx_msg void OnTextLimit();
    afx_msg LRESULT OnShowTooLong(WPARAM, LPARAM);

    // The comment's box: a multi-line edit tells its parent of no text set
    // with WM_SETTEXT, so this one reports such a text as a change.
    class TextEdit : public AutoVerticalScrollEdit {
    protected:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    };

    TitleGroup m_heading;
    TextEdit m_edit;
    CRichEditCtrl m_richEdit;
    BOOL m_ready = FALSE;
    BOOL m_updating = FALSE;
    // The read-ahead of ReadTextUnit.
    std::string m_buffer;
    size_t m_bufferPosition = 0;
    BOOL m_endOfFile = FALSE;

    DECLARE_MESSAGE_MAP()
};
