#include "ui/mainwindow/RightSection.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/OptionTable.h"
#include "platform/ResourceText.h"
#include "resources/MainWindowIds.h"
#include "resources/StringIds.h"

BOOL RightSection::Create(CWnd* parent)
{
    return CDialog::Create(IDD_RIGHT_SECTION, parent);
}

BOOL RightSection::OnInitDialog()
{
    CDialog::OnInitDialog();
    list_.SubclassDlgItem(IDC_RS_LIST, this);
    list_.SetExtendedStyle(LVS_EX_DOUBLEBUFFER | LVS_EX_HEADERDRAGDROP | LVS_EX_FULLROWSELECT);
    SetupColumns();
    list_.AttachImageLists();
    return TRUE;
}

void RightSection::SetupColumns()
{
    struct Column {
        UINT heading;
        int format;
        int width;
    };
    static const Column columns[] = {{IDS_COLUMN_FILENAME, LVCFMT_LEFT, 220},
        {IDS_COLUMN_PACKED_SIZE, LVCFMT_RIGHT, 90}, {IDS_COLUMN_ORIGINAL_SIZE, LVCFMT_RIGHT, 90},
        {IDS_COLUMN_RATIO, LVCFMT_RIGHT, 60}, {IDS_COLUMN_FILE_TYPE, LVCFMT_LEFT, 120},
        {IDS_COLUMN_MODIFIED, LVCFMT_LEFT, 150}, {IDS_COLUMN_VOLUME, LVCFMT_LEFT, 150},
        {IDS_COLUMN_LOCATION, LVCFMT_LEFT, 200}, {IDS_COLUMN_METHOD, LVCFMT_LEFT, 70},
        {IDS_COLUMN_ATTRIBUTES, LVCFMT_LEFT, 70}, {IDS_COLUMN_CRC, LVCFMT_LEFT, 70},
        {IDS_COLUMN_COMMENT, LVCFMT_LEFT, 160}};
    const Mediator* mediator = Mediator::GetInstance();
    const EnvironmentManager* settings = mediator ? mediator->GetEnvironmentManager() : nullptr;
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen)
        ::ReleaseDC(nullptr, screen);
    list_.SuspendColumnUpdates();
    for (std::uint32_t index = 0; index < 12; ++index) {
        const bool shown = index == 0 || !settings || settings->GetBool(Option::FirstColumnSwitch + index - 1);
        if (shown)
            list_.AddColumn(-1, Base::LoadResourceText(columns[index].heading).c_str(), columns[index].format,
                            ::MulDiv(columns[index].width, dpi, 96));
    }
    list_.ResumeColumnUpdates();
}

LRESULT RightSection::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SIZE && list_.m_hWnd)
        list_.MoveWindow(0, 0, LOWORD(lParam), HIWORD(lParam));
    return CDialog::WindowProc(message, wParam, lParam);
}

int RightSection::GetSelectedListItems(std::vector<int>* rows, HWND list)
{
    if (!rows)
        return 0;
    if (!list || !::IsWindow(list))
        return 1;
    for (int row = ListView_GetNextItem(list, -1, LVNI_SELECTED); row >= 0;
         row = ListView_GetNextItem(list, row, LVNI_SELECTED))
        rows->push_back(row);
    return 1;
}
