#include "ui/dialogs/FileAssociationDialogs.h"

#include "app/DefaultPrograms.h"
#include "app/Mediator.h"
#include "app/VySTS.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"
#include "ui/dialogs/DialogSupport.h"

using DialogSupport::LoadText;

namespace {

constexpr UINT kProgramIconId = 10;
constexpr int kTitlePoints = 11;
constexpr int kButtonPoints = 13;

void RecordEventText(const char* code, const char* text)
{
    if (Mediator* mediator = Mediator::GetInstance())
        mediator->GetVySTS().RecordEventText(text, code);
}

} // namespace

FileAssociationPrompt::FileAssociationPrompt(UINT templateId) : BaseDialog(templateId, nullptr)
{
}

void FileAssociationPrompt::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Check(dx, IDC_FAS_DONT_ASK, dontAsk);
}

void FileAssociationPrompt::InitControls()
{
    if (HICON icon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(kProgramIconId)))
        SetIcon(icon, TRUE);
}

void FileAssociationPrompt::OnDiscard(BOOL*)
{
    UpdateData(TRUE);
}

// --- the picture prompt --------------------------------------------------------------

BEGIN_MESSAGE_MAP(FileAssocHelpDlg, FileAssociationPrompt)
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

FileAssocHelpDlg::FileAssocHelpDlg() : FileAssociationPrompt(IDD_FILE_ASSOC_HELP)
{
    m_titleFont.SetPointSize(kTitlePoints);
    m_titleFont.Recreate();
    FontEx bold;
    bold.SetPointSize(kButtonPoints);
    LOGFONTW description = bold.Description();
    description.lfWeight = FW_BOLD;
    m_buttonFont.CreateFontIndirect(&description);
    m_white.CreateSolidBrush(RGB(255, 255, 255));
}

void FileAssocHelpDlg::DoDataExchange(CDataExchange* dx)
{
    FileAssociationPrompt::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_button);
    DDX_Control(dx, IDC_FAS_PICTURE, m_picture);
}

void FileAssocHelpDlg::InitControls()
{
    FileAssociationPrompt::InitControls();
    GetDlgItem(IDC_FAS_TITLE)->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_titleFont.Handle()), TRUE);

    static const UINT states[4] = {IDB_ASSOC_BUTTON_NORMAL, IDB_ASSOC_BUTTON_HOT, IDB_ASSOC_BUTTON_DISABLED,
        IDB_ASSOC_BUTTON_PRESSED};
    m_button.m_imageKind = MektoImageButton::kBitmaps;
    for (int i = 0; i < 4; ++i) {
        m_button.m_bitmaps[i].DeleteObject();
        m_button.m_bitmaps[i].Attach(::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(states[i])));
    }
    m_button.m_style = 4;
    m_button.m_nativeSize = FALSE;
    m_button.m_drawFocus = FALSE;
    m_button.m_textColor = RGB(255, 255, 255);
    m_button.m_font = &m_buttonFont;
    m_button.Invalidate();

    if (m_picture.LoadGifResource())
        m_picture.Display();
    CenterWindow();
}

BOOL FileAssocHelpDlg::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    ::FillRect(dc->m_hDC, &client, static_cast<HBRUSH>(m_white.GetSafeHandle()));
    return TRUE;
}

HBRUSH FileAssocHelpDlg::OnCtlColor(CDC* dc, CWnd* window, UINT kind)
{
    if (kind == CTLCOLOR_STATIC || kind == CTLCOLOR_BTN) {
        dc->SetBkColor(RGB(255, 255, 255));
        return static_cast<HBRUSH>(m_white.GetSafeHandle());
    }
    return FileAssociationPrompt::OnCtlColor(dc, window, kind);
}

void FileAssocHelpDlg::OnApply(BOOL* keepOpen)
{
    CString caption;
    m_button.GetWindowText(caption);
    if (caption == LoadText(IDS_CLOSE).c_str()) {
        RecordEventText("107", "001");
        return;
    }
    RecordEventText("106", "007");
    RecordEventText("106", "002");
    m_button.SetWindowText(LoadText(IDS_CLOSE).c_str());
    ShowDefaultProgramsControlPanel(m_hWnd);
    *keepOpen = TRUE;
}

void FileAssocHelpDlg::OnDiscard(BOOL* keepOpen)
{
    FileAssociationPrompt::OnDiscard(keepOpen);
    RecordEventText("106", "008");
}

// --- the Yes/No questions ----------------------------------------------------------------

FileAssociationDlg::FileAssociationDlg() : FileAssociationPrompt(IDD_FILE_ASSOCIATION)
{
}

FileAssociationDlgEx::FileAssociationDlgEx() : FileAssociationPrompt(IDD_FILE_ASSOCIATION_EX)
{
}

void FileAssociationDlgEx::SetExtensions(const std::vector<std::wstring>& list)
{
    extensions.Empty();
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            extensions += L", ";
        extensions += list[i].c_str();
    }
}

void FileAssociationDlgEx::DoDataExchange(CDataExchange* dx)
{
    FileAssociationPrompt::DoDataExchange(dx);
    DDX_Text(dx, IDC_FAS_EXTENSIONS, extensions);
}
