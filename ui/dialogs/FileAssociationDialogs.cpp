/*
 * Drives the start-up prompts about file associations: a white picture dialog whose OK button
 * serves two stages, and two plain questions, one of them listing extensions. A shared base sets
 * the icon and transfers the check box, so dontAsk is current after OK and Cancel alike.
 * DoDataExchange ties members to controls, and InitControls then dresses controls that must
 * already be attached. The picture prompt also reports its steps as event codes through the
 * Mediator.
 */
#include "ui/dialogs/FileAssociationDialogs.h"

#include "app/DefaultPrograms.h"
#include "app/Mediator.h"
#include "app/VySTS.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"
#include "ui/dialogs/DialogSupport.h"

#include <algorithm>

using DialogSupport::LoadText;

namespace {

constexpr UINT kProgramIconId = 10;
constexpr int kTitlePoints = 11;
constexpr int kButtonPoints = 13;

// Passes the pair on with the text first, the reverse of this helper's own order. Without a
// Mediator instance the event is dropped and the dialog carries on.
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

// UpdateData runs the exchange of the actual dialog class, not just the check box line here.
// Repeating the picture prompt's DDX_Control calls changes nothing, because MFC subclasses a
// control only while its member has no window.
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
    // This font serves only to obtain a description at the wanted size. The description is a copy,
    // so the bold font made from it outlives the local object.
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

    // The order is the slot order of m_bitmaps: normal, hot, disabled, pressed. Reordering the
    // list would show the wrong face for a state.
    static const UINT states[4] = {IDB_ASSOC_BUTTON_NORMAL, IDB_ASSOC_BUTTON_HOT, IDB_ASSOC_BUTTON_DISABLED,
        IDB_ASSOC_BUTTON_PRESSED};
    m_button.m_imageKind = MektoImageButton::kBitmaps;
    for (int i = 0; i < 4; ++i) {
        // Frees whatever the slot holds first, since Attach would otherwise replace a handle that
        // nothing could delete any more.
        m_button.m_bitmaps[i].DeleteObject();
        m_button.m_bitmaps[i].Attach(::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(states[i])));
    }
    m_button.m_style = 4;
    m_button.m_nativeSize = FALSE;
    m_button.m_drawFocus = FALSE;
    m_button.m_textColor = RGB(255, 255, 255);
    // The button keeps a pointer, not a font of its own. m_buttonFont is declared before m_button
    // and so is destroyed after it.
    m_button.m_font = &m_buttonFont;
    m_button.Invalidate();

    // The picture is drawn for the control's size at 96 DPI and the control
    // takes the picture's size: at other DPIs it stays centred in the room
    // the template gives it.
    CRect room;
    // The room has to be measured before the GIF loads, because afterwards the control has the
    // picture's size and the template's space is lost.
    m_picture.GetWindowRect(&room);
    ScreenToClient(&room);
    if (m_picture.LoadGifResource()) {
        const SIZE size = m_picture.PictureSize();
        // Half the spare space goes on each side: a room 300 wide with a picture 200 wide gives an
        // offset of 50. A picture larger than the room gives a negative value, which max turns
        // into 0, so it starts at the room's top left corner.
        m_picture.SetWindowPos(nullptr, room.left + std::max(0, (room.Width() - static_cast<int>(size.cx)) / 2),
            room.top + std::max(0, (room.Height() - static_cast<int>(size.cy)) / 2), 0, 0,
            SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        m_picture.Display();
    }
    CenterWindow();
}

BOOL FileAssocHelpDlg::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    ::FillRect(dc->m_hDC, &client, static_cast<HBRUSH>(m_white.GetSafeHandle()));
    // TRUE tells Windows the background is done, so it does not erase again in the dialog colour.
    return TRUE;
}

HBRUSH FileAssocHelpDlg::OnCtlColor(CDC* dc, CWnd* window, UINT kind)
{
    // Text background and brush must both be white, or the labels and the check box would show as
    // patches on the white dialog. The brush stays owned by m_white; Windows does not free it.
    if (kind == CTLCOLOR_STATIC || kind == CTLCOLOR_BTN) {
        dc->SetBkColor(RGB(255, 255, 255));
        return static_cast<HBRUSH>(m_white.GetSafeHandle());
    }
    return FileAssociationPrompt::OnCtlColor(dc, window, kind);
}

// The button's caption is the only record of the stage. The first press records two events, turns
// the caption into Close, opens the system page and keeps the dialog open; the next press finds
// Close and lets the dialog end. Any other code that sets this caption changes what a press does.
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

// Call this before the dialog is shown: the text reaches the control through the data exchange and
// is measured once in InitControls. The separator goes before each item but the first, so {"zip",
// "rar"} gives "zip, rar" and an empty list gives an empty string.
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

void FileAssociationDlgEx::InitControls()
{
    FileAssociationPrompt::InitControls();
    FitExtensionList();
}

void FileAssociationDlgEx::FitExtensionList()
{
    CWnd* list = GetDlgItem(IDC_FAS_EXTENSIONS);
    if (!list || extensions.IsEmpty())
        return;
    CRect box;
    list->GetWindowRect(&box);
    ScreenToClient(&box);
    CClientDC dc(list);
    // Measuring needs the control's own font, as a fresh device context holds the system font; a
    // null answer means the control uses that one anyway.
    const HFONT font = reinterpret_cast<HFONT>(list->SendMessage(WM_GETFONT));
    const HGDIOBJ previous = font ? ::SelectObject(dc.m_hDC, font) : nullptr;
    CRect needed(0, 0, box.Width(), 0);
    // DT_CALCRECT draws nothing: it keeps the given width and extends the height to fit the
    // wrapped text. DT_NOPREFIX makes an ampersand count as a plain character.
    dc.DrawText(extensions, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
    if (previous)
        ::SelectObject(dc.m_hDC, previous);
    // A box 30 high whose text needs 45 gives a growth of 15; zero or less means the text fits and
    // the template's layout stays.
    const int growth = needed.Height() - box.Height();
    if (growth <= 0)
        return;
    list->SetWindowPos(nullptr, 0, 0, box.Width(), needed.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // box still holds the old rectangle, so its bottom separates what must move from what stays,
    // the list included. SWP_NOZORDER keeps the sibling chain unchanged while the loop walks it.
    for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
        CRect place;
        child->GetWindowRect(&place);
        ScreenToClient(&place);
        if (place.top >= box.bottom)
            child->SetWindowPos(nullptr, place.left, place.top + growth, 0, 0,
                SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    CRect window;
    GetWindowRect(&window);
    SetWindowPos(nullptr, 0, 0, window.Width(), window.Height() + growth, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
