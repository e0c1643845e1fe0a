/*
 * Edits a comment and keeps it within maxBytes, counted in the encoding it will be stored in. A
 * change in the text box is read into the comment, cut where needed, counted and, after a cut,
 * written back. Two flags steer this: m_ready holds back reports that come before the dialog is
 * set up, and m_updating stops the dialog's own writes from starting the same round again. A
 * loaded document replaces the comment and passes through the same cut, RTF by way of a hidden
 * rich-edit control and other files through a small buffered reader.
 */
#include "ui/dialogs/CommentDlg.h"

#include "platform/MessageFormatter.h"
#include "platform/TextFunctions.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"
#include "ui/dialogs/DialogSupport.h"

#include <richedit.h>

using DialogSupport::LoadText;

namespace {

constexpr UINT kProgramIconId = 10;
constexpr DWORD kReadPiece = 4096;
// Posted to itself: an initial comment was cut before the dialog showed.
constexpr UINT WM_COMMENT_CUT = WM_APP + 63;

bool IsHighSurrogate(wchar_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(wchar_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The characters of the character starting at text[i]: 2 for a whole
// surrogate pair, else 1.
int CharacterUnits(const wchar_t* text, int i, int length)
{
    // A high surrogate at the very end, or one without its partner, counts as a single unit.
    return IsHighSurrogate(text[i]) && i + 1 < length && IsLowSurrogate(text[i + 1]) ? 2 : 1;
}

int UnitBytes(const wchar_t* text, int units, int codePage)
{
    // Without an output buffer the call returns the size needed. An "é" takes 1 byte in code page
    // 1252 and 2 in UTF-8.
    return ::WideCharToMultiByte(static_cast<UINT>(codePage), 0, text, units, nullptr, 0, nullptr, nullptr);
}

// The rich edit calls this until it yields 0 bytes. A non-zero return stops the stream and shows
// up in dwError, which ReadRtf checks.
DWORD CALLBACK StreamFromFile(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* read)
{
    DWORD got = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(cookie), buffer, static_cast<DWORD>(size), &got, nullptr))
        return 1;
    *read = static_cast<LONG>(got);
    return 0;
}

} // namespace

BEGIN_MESSAGE_MAP(CommentDlg, BaseDialog)
    ON_BN_CLICKED(IDC_CMT_LOAD, &CommentDlg::OnLoadDocument)
    ON_EN_UPDATE(IDC_CMT_TEXT, &CommentDlg::OnTextUpdate)
    ON_EN_CHANGE(IDC_CMT_TEXT, &CommentDlg::OnTextUpdate)
    ON_EN_MAXTEXT(IDC_CMT_TEXT, &CommentDlg::OnTextLimit)
    ON_MESSAGE(WM_COMMENT_CUT, &CommentDlg::OnShowTooLong)
END_MESSAGE_MAP()

LRESULT CommentDlg::TextEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = AutoVerticalScrollEdit::WindowProc(message, wParam, lParam);
    // The base has stored the new text by now, so the parent reads the new one when EN_CHANGE
    // reaches OnTextUpdate.
    if (message == WM_SETTEXT && m_hWnd) {
        if (HWND parent = ::GetParent(m_hWnd))
            ::SendMessageW(parent, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(m_hWnd), EN_CHANGE),
                reinterpret_cast<LPARAM>(m_hWnd));
    }
    return result;
}

CommentDlg::CommentDlg(const CString& currentComment, BOOL archiveComment, int limitBytes)
    : BaseDialog(IDD_COMMENT, nullptr), comment(currentComment), isArchiveComment(archiveComment),
      maxBytes(limitBytes)
{
}

// The box is attached before its text is exchanged, so that the text passes through
// TextEdit::WindowProc.
void CommentDlg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_CMT_HEADING, m_heading);
    DDX_Control(dx, IDC_CMT_TEXT, m_edit);
    DDX_Text(dx, IDC_CMT_TEXT, comment);
}

// Adds up the bytes character by character, as TruncateToLimit does, so both reach the same count.
// In UTF-8, "a", "é" and an emoji give 1 + 2 + 4 = 7.
int CommentDlg::EncodedBytes(const wchar_t* text, int length, int codePage)
{
    int bytes = 0;
    for (int i = 0; i < length;) {
        const int units = CharacterUnits(text, i, length);
        bytes += UnitBytes(text + i, units, codePage);
        i += units;
    }
    return bytes;
}

// Converts the text to the code page and back and keeps the page only if nothing changed. With
// 1252, "é" keeps 1252, while a Chinese character gives CP_UTF8.
int CommentDlg::StoredCodePage(const wchar_t* text, int length, int codePage)
{
    // UTF-8 has to leave early: WideCharToMultiByte fails for it when given this flag or a
    // usedDefault pointer.
    if (codePage == CP_UTF8 || length <= 0)
        return codePage;
    bool ascii = true;
    for (int i = 0; i < length && ascii; ++i)
        ascii = text[i] < 0x80;
    if (ascii)
        return codePage;
    const UINT page = static_cast<UINT>(codePage);
    BOOL usedDefault = FALSE;
    // Without WC_NO_BEST_FIT_CHARS a character could turn into a similar one while usedDefault
    // stays FALSE.
    const int size = ::WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, text, length, nullptr, 0, nullptr,
        &usedDefault);
    if (size <= 0 || usedDefault)
        return CP_UTF8;
    std::string bytes(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, text, length, bytes.data(), size, nullptr, &usedDefault);
    // The way back catches changes that usedDefault does not report.
    const int back = ::MultiByteToWideChar(page, 0, bytes.data(), size, nullptr, 0);
    std::wstring readBack(static_cast<size_t>(back > 0 ? back : 0), L'\0');
    if (back > 0)
        ::MultiByteToWideChar(page, 0, bytes.data(), size, readBack.data(), back);
    return !usedDefault && readBack == std::wstring(text, static_cast<size_t>(length)) ? codePage : CP_UTF8;
}

BOOL CommentDlg::TruncateToLimit(int* bytes)
{
    const wchar_t* text = comment.GetString();
    const int length = comment.GetLength();
    // The page is chosen once from the uncut text and holds for the whole loop.
    const int codePage = StoredCodePage(text, length, this->codePage);
    int sum = 0;
    for (int i = 0; i < length;) {
        // A surrogate pair is encoded whole, so that an emoji counts as the
        // four bytes UTF-8 stores and is never cut in half.
        const int units = CharacterUnits(text, i, length);
        const int add = UnitBytes(text + i, units, codePage);
        // Text that exactly fills the limit passes. With a limit of 5 in UTF-8, "abé" takes 4
        // bytes and an emoji would make 8, so the cut falls at i = 3 and 4 is reported. The
        // assignment can invalidate `text`, which is why the function returns without another look
        // at it.
        if (sum + add > maxBytes) {
            comment = comment.Left(i);
            if (bytes)
                *bytes = sum;
            return TRUE;
        }
        sum += add;
        i += units;
    }
    if (bytes)
        *bytes = sum;
    return FALSE;
}

void CommentDlg::InitControls()
{
    SetWindowText(LoadText(isArchiveComment ? IDS_COMMENT_ARCHIVE : IDS_COMMENT_FILE).c_str());
    // This limit counts UTF-16 units, not bytes. A unit takes at least one byte, so it is a coarse
    // upper bound and the exact cut stays with TruncateToLimit. Zero means the edit's own maximum.
    m_edit.SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(maxBytes > 0 ? maxBytes : 0));
    m_heading.SetWindowText(heading);
    if (HICON icon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(kProgramIconId)))
        CWnd::SetIcon(icon, TRUE);
    m_ready = TRUE;
    // The message waits until the dialog shows, so that it has an owner
    // the user sees.
    int bytes = 0;
    if (TruncateToLimit(&bytes))
        PostMessage(WM_COMMENT_CUT);
    ShowCounter(bytes);
    // m_ready is already set, so without this flag the text put in here would run through
    // ApplyLimitToControls.
    m_updating = TRUE;
    UpdateData(FALSE);
    m_updating = FALSE;
    // Never shown, as it lacks WS_VISIBLE and has no size; it serves ReadRtf as a converter.
    if (!m_richEdit.GetSafeHwnd())
        m_richEdit.Create(WS_CHILD | ES_MULTILINE, CRect(0, 0, 0, 0), this, static_cast<UINT>(-1));
}

void CommentDlg::SetupAnchors()
{
    using A = LayoutAnchor;
    // The text box alone is bound to all four sides and takes up the change in height. Heading and
    // counter stay at the top, and the buttons follow the bottom edge.
    AddAnchor(IDC_CMT_HEADING, A::kKeepLeft | A::kKeepTop | A::kKeepRight);
    AddAnchor(IDC_CMT_COUNTER, A::kKeepTop | A::kKeepRight);
    AddAnchor(IDC_CMT_TEXT, A::kKeepLeft | A::kKeepTop | A::kKeepRight | A::kKeepBottom);
    AddAnchor(IDC_CMT_LOAD, A::kKeepLeft | A::kKeepBottom);
    AddAnchor(IDOK, A::kKeepRight | A::kKeepBottom);
    AddAnchor(IDCANCEL, A::kKeepRight | A::kKeepBottom);
}

void CommentDlg::ShowCounter(int bytes)
{
    const std::wstring counter = FormatMessageArgs(LoadText(IDS_COMMENT_BYTES).c_str(), bytes, maxBytes);
    SetDlgItemText(IDC_CMT_COUNTER, counter.c_str());
}

void CommentDlg::ShowTooLong()
{
    const std::wstring text = FormatMessageArgs(LoadText(IDS_COMMENT_TOO_LONG).c_str(), maxBytes);
    DialogSupport::ShowMessage(m_hWnd, text, MB_OK | MB_ICONERROR);
}

// One keystroke can bring both EN_UPDATE and EN_CHANGE. The second round finds the text already
// cut, so the message appears once.
void CommentDlg::ApplyLimitToControls(BOOL announce)
{
    if (m_updating)
        return;
    // Stays set while the message box is open and while the cut text is written back, since both
    // can bring further notifications.
    m_updating = TRUE;
    UpdateData(TRUE);
    int bytes = 0;
    const BOOL cut = TruncateToLimit(&bytes);
    ShowCounter(bytes);
    if (cut) {
        if (announce)
            ShowTooLong();
        m_edit.SetWindowText(comment);
        // Setting the text moves the caret to the start, so it is put back at the end.
        const int end = comment.GetLength();
        m_edit.SendMessage(EM_SETSEL, static_cast<WPARAM>(end), end);
        m_edit.SendMessage(EM_SCROLLCARET);
    }
    m_updating = FALSE;
}

LRESULT CommentDlg::OnShowTooLong(WPARAM, LPARAM)
{
    ShowTooLong();
    return 0;
}

void CommentDlg::OnTextUpdate()
{
    // The edit reports the text the dialog manager puts in before the
    // dialog is ready; only the user's changes count.
    if (m_ready)
        ApplyLimitToControls(TRUE);
}

// The edit sends EN_MAXTEXT when it refuses or shortens an input, which may leave no over-long
// text for ApplyLimitToControls to cut. The bytes are counted afresh, and the message appears only
// if they have reached the limit.
void CommentDlg::OnTextLimit()
{
    if (!m_ready || m_updating)
        return;
    UpdateData(TRUE);
    const int stored = StoredCodePage(comment.GetString(), comment.GetLength(), codePage);
    if (EncodedBytes(comment.GetString(), comment.GetLength(), stored) >= maxBytes)
        ShowTooLong();
}

BOOL CommentDlg::PreTranslateMessage(MSG* msg)
{
    // Selects the whole text on Ctrl+A; GetKeyState is negative while the key is down. TRUE keeps
    // the keystroke from being handled further.
    if (msg->message == WM_KEYDOWN && msg->wParam == 'A' && msg->hwnd == m_edit.GetSafeHwnd() &&
        ::GetKeyState(VK_CONTROL) < 0) {
        m_edit.SendMessage(EM_SETSEL, 0, -1);
        m_edit.SendMessage(EM_SCROLLCARET);
        return TRUE;
    }
    return BaseDialog::PreTranslateMessage(msg);
}

void CommentDlg::OnApply(BOOL*)
{
    // The controls were read by the base; Save closes with IDOK.
}

CString CommentDlg::DocumentFilter()
{
    CString filter;
    filter.Format(L"%s (*.txt;*.rtf;*.xml;*.html)|*.txt;*.rtf;*.xml;*.html||", LoadText(IDS_FILTER_TEXT_FILE).c_str());
    return filter;
}

// On cancel the path stays untouched, and LoadDocument then leaves the comment alone.
BOOL CommentDlg::ChooseDocument(CString& path)
{
    const CString filter = DocumentFilter();
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_ENABLESIZING, filter, this);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    path = dialog.GetPathName();
    return TRUE;
}

void CommentDlg::OnLoadDocument()
{
    LoadDocument();
}

void CommentDlg::LoadDocument()
{
    CString path;
    if (ChooseDocument(path))
        LoadDocumentFrom(path);
}

// Reads from the file's current position, so the caller must not have consumed any bytes. FALSE
// means that the control is missing or the stream failed; `text` is then unchanged.
BOOL CommentDlg::ReadRtf(HANDLE file, CString& text)
{
    if (!m_richEdit.GetSafeHwnd())
        return FALSE;
    m_richEdit.SetWindowText(L"");
    EDITSTREAM stream {};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(file);
    stream.pfnCallback = StreamFromFile;
    m_richEdit.SendMessage(EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
    const BOOL streamed = stream.dwError == 0;
    if (streamed)
        m_richEdit.GetWindowText(text);
    m_richEdit.SetWindowText(L"");
    return streamed;
}

void CommentDlg::LoadDocumentFrom(const CString& path)
{
    HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
        nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const std::wstring text = FormatMessageArgs(LoadText(IDS_FAILED_TO_OPEN_FILE).c_str(), path.GetString());
        DialogSupport::ShowMessage(m_hWnd, text, MB_OK | MB_ICONWARNING);
        return;
    }
    const int dot = path.ReverseFind(L'.');
    const int slash = path.ReverseFind(L'\\');
    // A dot in a folder name does not count: in "C:\a.b\note" the dot is at 4 and the last
    // backslash at 6, so the extension is empty and the file is read as text.
    const CString extension = dot > slash ? path.Mid(dot + 1) : CString();
    // An RTF file that cannot be read leaves the previous comment in place.
    if (extension.CompareNoCase(L"rtf") == 0) {
        CString text;
        if (ReadRtf(file, text))
            comment = text;
    } else {
        BYTE mark[3] {};
        DWORD got = 0;
        ::ReadFile(file, mark, 3, &got, nullptr);
        TextEncoding encoding = TextEncoding::Narrow;
        // Where reading resumes, because the probe has moved the file pointer. It stays 0 without
        // a mark, so the probed bytes are read again as text.
        LONG start = 0;
        if (got >= 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
            encoding = TextEncoding::Utf16LittleEndian;
            start = 2;
        } else if (got >= 2 && mark[0] == 0xFE && mark[1] == 0xFF) {
            encoding = TextEncoding::Utf16BigEndian;
            start = 2;
        } else if (got == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
            // The UTF-8 mark is merely skipped; the text stays Narrow and is converted by
            // ToWideString.
            start = 3;
        }
        ::SetFilePointer(file, start, nullptr, FILE_BEGIN);
        // Drops what an earlier load left in the read-ahead, including its end-of-file flag.
        m_buffer.clear();
        m_bufferPosition = 0;
        m_endOfFile = FALSE;
        std::wstring text;
        // Every character takes a byte at least: once the text holds more
        // characters than the limit has bytes, the rest would be cut anyway,
        // and a large file is not read whole.
        for (std::wstring unit; !(unit = ReadTextUnit(file, encoding)).empty();) {
            text += unit;
            // A negative limit is left out, as the cast would turn it into a huge number.
            if (maxBytes >= 0 && text.size() > static_cast<size_t>(maxBytes))
                break;
        }
        comment = text.c_str();
    }
    ::CloseHandle(file);
    int bytes = 0;
    TruncateToLimit(&bytes);
    // The text is already cut, so the change report from the box must not start another round.
    m_updating = TRUE;
    UpdateData(FALSE);
    m_updating = FALSE;
    ShowCounter(bytes);
}

std::wstring CommentDlg::ReadTextUnit(HANDLE file, TextEncoding encoding)
{
    // Makes at least `wanted` unread bytes available, or returns false at the end of the file.
    // Consumed bytes are erased before each piece is added, so the buffer does not grow with the
    // file.
    const auto fill = [&](size_t wanted) {
        while (!m_endOfFile && m_buffer.size() - m_bufferPosition < wanted) {
            char piece[kReadPiece];
            DWORD got = 0;
            // A failed read counts as the end of the file.
            if (!::ReadFile(file, piece, kReadPiece, &got, nullptr) || got == 0) {
                m_endOfFile = TRUE;
                break;
            }
            m_buffer.erase(0, m_bufferPosition);
            m_bufferPosition = 0;
            m_buffer.append(piece, got);
        }
        return m_buffer.size() - m_bufferPosition >= wanted;
    };
    if (encoding != TextEncoding::Narrow) {
        // An odd last byte is no character.
        if (!fill(2))
            return std::wstring();
        // A plain char may be signed, and a byte such as 0xE9 would then spoil the combined value
        // with its sign bits.
        const auto first = static_cast<unsigned char>(m_buffer[m_bufferPosition]);
        const auto second = static_cast<unsigned char>(m_buffer[m_bufferPosition + 1]);
        m_bufferPosition += 2;
        // The bytes 41 00 in little-endian order and 00 41 in big-endian order both give "A".
        const wchar_t character = encoding == TextEncoding::Utf16LittleEndian
            ? static_cast<wchar_t>(first | (second << 8))
            : static_cast<wchar_t>((first << 8) | second);
        return character == 0 ? std::wstring() : std::wstring(1, character);
    }
    // A line is gathered whole before conversion, so a multi-byte character is not split where one
    // piece ends and the next begins.
    std::string line;
    for (;;) {
        if (!fill(1))
            break;
        const size_t feed = m_buffer.find('\n', m_bufferPosition);
        if (feed != std::string::npos) {
            // The line feed is kept. A blank line is therefore not empty and does not end the
            // caller's loop.
            line.append(m_buffer, m_bufferPosition, feed + 1 - m_bufferPosition);
            m_bufferPosition = feed + 1;
            break;
        }
        line.append(m_buffer, m_bufferPosition, std::string::npos);
        // With everything consumed, the next fill has to read a new piece.
        m_bufferPosition = m_buffer.size();
    }
    std::wstring text;
    if (!line.empty())
        Base::ToWideString(text, line.data(), static_cast<int>(line.size()));
    return text;
}
