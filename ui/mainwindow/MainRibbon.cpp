/*
 * Builds the main window's ribbon from static tables: each tab lists its groups, each group its
 * controls, and each control its popup items by command id. BuildMainRibbon works out the frame's
 * DPI percentage, scales the shared metrics on its first call, adds the bar, and then lets helpers
 * set the look, the File menu, the tabs and the tab row buttons. The metrics have to be scaled
 * before the helpers run, because they read controlWidth and iconSize directly. Each icon set
 * names its commands in the order of the pictures in its strips, so tables and bitmaps must be
 * changed together.
 */
#include "ui/mainwindow/MainRibbon.h"

#include "resources/MainCommandIds.h"

#include <initializer_list>
#include <vector>

namespace MainRibbon {

namespace {

// Holds the 96 DPI value until the first BuildMainRibbon call overwrites it with the scaled one,
// so a caller that asks earlier gets the unscaled number. iconSize behaves the same way.
int controlWidth = kControlWidth96;
int iconSize = kIconSize96;
// Guards the in-place scaling. Without it a second ribbon at 125 percent would take the control
// width from 64 to 80 and then on to 100.
bool metricsScaled = false;

// The tab row's height and the height of the groups' control area at 96 DPI.
constexpr int kTabsHeight96 = 24;
// Kept as a constant, like the tab row's height, and scaled afresh on each build. Both heights
// therefore follow the current frame's DPI, while controlWidth and iconSize stay at the first
// frame's.
constexpr int kGroupsHeight96 = 80;

} // namespace

// 120 DPI gives 125 and 144 DPI gives 150. A value between the usual steps is cut, not rounded:
// 110 DPI is 114.58 and gives 114.
int DpiPercent(int dpi)
{
    return static_cast<int>(dpi / 96.0 * 100.0);
}

// Multiplies before it divides, so the integer division loses only the final fraction: 24 at 125
// percent is 3000 / 100 = 30, and 80 at 114 percent is 9120 / 100 = 91.
int ScaleByPercent(int value, int percent)
{
    return value * percent / 100;
}

int ControlWidth()
{
    return controlWidth;
}

int IconSize()
{
    return iconSize;
}

namespace {

// An item of a control's popup.
struct Item {
    UINT id;
    XTPControlType type;
};

// One control of a group. AddControl turns it into a toolkit control and fills its popup from the
// items.
struct Control {
    UINT id;
    XTPControlType type;
    // Empty for plain buttons, and also for a popup whose content is not set from this table, such
    // as ID_ENCODING; AddControl leaves such a control's popup untouched.
    std::vector<Item> items;
    // The items keep the tooltips of their strings (all others show none).
    bool itemTooltips = false;
};

struct Group {
    UINT id;
    // Centred in the group's height: the groups of two or three buttons.
    bool centred;
    std::vector<Control> controls;
};

// The three lists belong together: strips[i] holds the pictures of sizes[i], and the n-th picture
// of each strip belongs to commands[n]. RegisterIcons walks sizes and indexes strips with it, so
// strips must not be shorter than sizes.
struct IconSet {
    std::vector<UINT> commands;  // in strip order
    std::vector<int> sizes;
    std::vector<UINT> strips;    // one resource per size
};

// A tab's icons are listed apart from its groups. They cover the controls placed directly in the
// groups, not the items of their popups.
struct Tab {
    UINT id;
    std::vector<Group> groups;
    IconSet icons;
};

// The 32 pixel icon at 100, 125, 150, 175, 200, 225, 250, 300 and 350 percent. The application
// menu and the five tabs share this list, so a size added here needs a new strip at the same
// position in each of those sets.
const std::vector<int> kLargeSizes { 32, 40, 48, 56, 64, 72, 80, 96, 112 };

// Shorthand for a popup that holds nothing but plain buttons, kept in the order given. Popups with
// radio buttons or check boxes spell out their items instead.
std::vector<Item> Buttons(std::initializer_list<UINT> ids)
{
    std::vector<Item> items;
    for (UINT id : ids)
        items.push_back({ id, xtpControlButton });
    return items;
}

const IconSet& ApplicationMenuIcons()
{
    static const IconSet icons {
        { ID_NEW_ARCHIVE, ID_OPEN_ARCHIVE, ID_SAVE_AS, ID_MAIL_TO, ID_CLOSE_ARCHIVE, ID_PROPERTIES, ID_UPDATE,
            ID_PREFERENCES, ID_EXIT },
        kLargeSizes,
        { IDB_RIBBON_MENU_32, IDB_RIBBON_MENU_40, IDB_RIBBON_MENU_48, IDB_RIBBON_MENU_56, IDB_RIBBON_MENU_64,
            IDB_RIBBON_MENU_72, IDB_RIBBON_MENU_80, IDB_RIBBON_MENU_96, IDB_RIBBON_MENU_112 },
    };
    return icons;
}

// The sizes are half of those in kLargeSizes, entry by entry, because AddTabRowButtons sets the
// ribbon's own icon size to iconSize / 2.
const IconSet& TabRowIcons()
{
    static const IconSet icons {
        { ID_RIBBON_EXPAND, ID_RIBBON_COLLAPSE },
        { 16, 20, 24, 28, 32, 36, 40, 48, 56 },
        { IDB_RIBBON_TAB_ROW_16, IDB_RIBBON_TAB_ROW_20, IDB_RIBBON_TAB_ROW_24, IDB_RIBBON_TAB_ROW_28,
            IDB_RIBBON_TAB_ROW_32, IDB_RIBBON_TAB_ROW_36, IDB_RIBBON_TAB_ROW_40, IDB_RIBBON_TAB_ROW_48,
            IDB_RIBBON_TAB_ROW_56 },
    };
    return icons;
}

// The tabs in the order of the tab row.
const std::vector<Tab>& Tabs()
{
    // Built on the first call and kept. A new button needs two edits: its entry in a group, and
    // its id in the tab's command list at the position of its picture in the strips. An id put in
    // the wrong place there shifts the icons of the commands after it.
    static const std::vector<Tab> tabs {
        { IDS_TAB_HOME,
            {
                { IDS_GROUP_EXTRACT, false,
                    {
                        { ID_EXTRACT, xtpControlSplitButtonPopup,
                            Buttons({ ID_EXTRACT_DESKTOP, ID_EXTRACT_DOWNLOAD, ID_EXTRACT_SOURCE_PATH,
                                ID_EXTRACT_SAFE_FOLDER, ID_EXTRACT_DEFAULT_FOLDER }) },
                        { ID_OPEN_ARCHIVE, xtpControlSplitButtonPopup, Buttons({ ID_FIND_ARCHIVE }) },
                    } },
                { IDS_GROUP_COMPRESS, false, { { ID_NEW_ARCHIVE, xtpControlButton, {} } } },
                { IDS_GROUP_FILE, true,
                    { { ID_ADD_FILES, xtpControlButton, {} }, { ID_DELETE_FILES, xtpControlButton, {} } } },
                { IDS_GROUP_INVESTIGATE, true,
                    {
                        { ID_VIRUS_SCAN, xtpControlButton, {} },
                        { ID_TEST_ARCHIVE, xtpControlSplitButtonPopup, Buttons({ ID_RESTORE_ARCHIVE }) },
                    } },
            },
            { { ID_EXTRACT, ID_OPEN_ARCHIVE, ID_NEW_ARCHIVE, ID_ADD_FILES, ID_DELETE_FILES, ID_VIRUS_SCAN,
                  ID_TEST_ARCHIVE },
                kLargeSizes,
                { IDB_RIBBON_HOME_32, IDB_RIBBON_HOME_40, IDB_RIBBON_HOME_48, IDB_RIBBON_HOME_56, IDB_RIBBON_HOME_64,
                    IDB_RIBBON_HOME_72, IDB_RIBBON_HOME_80, IDB_RIBBON_HOME_96, IDB_RIBBON_HOME_112 } } },
        { IDS_TAB_EDIT,
            {
                { IDS_GROUP_SELECT, true,
                    { { ID_SELECT_ALL, xtpControlButton, {} }, { ID_INVERT_SELECTION, xtpControlButton, {} } } },
                { IDS_GROUP_SET_PASSWORD, false, { { ID_SET_PASSWORD, xtpControlButton, {} } } },
                { IDS_GROUP_COMMENT, true,
                    { { ID_ARCHIVE_COMMENT, xtpControlButton, {} }, { ID_FILE_COMMENT, xtpControlButton, {} } } },
                // The popup shows the Encoding menu's items.
                { IDS_GROUP_ENCODING, false, { { ID_ENCODING, xtpControlPopup, {} } } },
            },
            { { ID_SELECT_ALL, ID_INVERT_SELECTION, ID_SET_PASSWORD, ID_ARCHIVE_COMMENT, ID_FILE_COMMENT,
                  ID_ENCODING },
                kLargeSizes,
                { IDB_RIBBON_EDIT_32, IDB_RIBBON_EDIT_40, IDB_RIBBON_EDIT_48, IDB_RIBBON_EDIT_56, IDB_RIBBON_EDIT_64,
                    IDB_RIBBON_EDIT_72, IDB_RIBBON_EDIT_80, IDB_RIBBON_EDIT_96, IDB_RIBBON_EDIT_112 } } },
        { IDS_TAB_TOOL,
            {
                { IDS_GROUP_EXECUTE_FILE, true,
                    { { ID_TEMP_RUN, xtpControlSplitButtonPopup,
                        Buttons({ ID_TEMP_RUN_RUN, ID_TEMP_RUN_WITH, ID_TEMP_RUN_SETUP }), true } } },
                { IDS_GROUP_SPLIT_ARCHIVE, true,
                    { { ID_SPLIT_ARCHIVE, xtpControlButton, {} }, { ID_MERGE_ARCHIVES, xtpControlButton, {} } } },
                { IDS_GROUP_CREATE, true,
                    { { ID_MAKE_EXE, xtpControlButton, {} }, { ID_MOUNT, xtpControlButton, {} } } },
                { IDS_GROUP_SEARCH, true, { { ID_SEARCH, xtpControlButton, {} } } },
            },
            { { ID_TEMP_RUN, ID_SPLIT_ARCHIVE, ID_MERGE_ARCHIVES, ID_MAKE_EXE, ID_MOUNT, ID_SEARCH },
                kLargeSizes,
                { IDB_RIBBON_TOOL_32, IDB_RIBBON_TOOL_40, IDB_RIBBON_TOOL_48, IDB_RIBBON_TOOL_56, IDB_RIBBON_TOOL_64,
                    IDB_RIBBON_TOOL_72, IDB_RIBBON_TOOL_80, IDB_RIBBON_TOOL_96, IDB_RIBBON_TOOL_112 } } },
        { IDS_TAB_VIEW,
            {
                { IDS_GROUP_SORT, false,
                    { { ID_SORT, xtpControlButtonPopup,
                        {
                            { ID_SORT_NAME, xtpControlRadioButton },
                            { ID_SORT_PACKED_SIZE, xtpControlRadioButton },
                            { ID_SORT_SIZE, xtpControlRadioButton },
                            { ID_SORT_RATIO, xtpControlRadioButton },
                            { ID_SORT_TYPE, xtpControlRadioButton },
                            { ID_SORT_MODIFIED, xtpControlRadioButton },
                            { ID_SORT_VOLUME, xtpControlRadioButton },
                            { ID_SORT_LOCATION, xtpControlRadioButton },
                            { ID_SORT_METHOD, xtpControlRadioButton },
                            { ID_SORT_ATTRIBUTES, xtpControlRadioButton },
                            { ID_SORT_CRC, xtpControlRadioButton },
                            { ID_SORT_COMMENT, xtpControlRadioButton },
                            { ID_SORT_ORIGINAL, xtpControlRadioButton },
                        } } } },
                { IDS_GROUP_VIEW_HIDE, false,
                    { { ID_VIEW_STYLE, xtpControlPopup,
                        {
                            { ID_VIEW_ICON, xtpControlRadioButton },
                            { ID_VIEW_SIMPLE, xtpControlRadioButton },
                            { ID_VIEW_DETAIL, xtpControlRadioButton },
                            { ID_VIEW_LEFT_EXPLORER, xtpControlCheckBox },
                            { ID_VIEW_STATUSBAR, xtpControlCheckBox },
                            { ID_VIEW_ARCHIVE_COMMENT, xtpControlCheckBox },
                        } } } },
                { IDS_GROUP_ADVANCED, true,
                    { { ID_HISTORY, xtpControlButton, {} }, { ID_RECENT_RESULTS, xtpControlButton, {} } } },
            },
            { { ID_SORT, ID_VIEW_STYLE, ID_HISTORY, ID_RECENT_RESULTS },
                kLargeSizes,
                { IDB_RIBBON_VIEW_32, IDB_RIBBON_VIEW_40, IDB_RIBBON_VIEW_48, IDB_RIBBON_VIEW_56, IDB_RIBBON_VIEW_64,
                    IDB_RIBBON_VIEW_72, IDB_RIBBON_VIEW_80, IDB_RIBBON_VIEW_96, IDB_RIBBON_VIEW_112 } } },
        { IDS_TAB_HELP,
            {
                { IDS_GROUP_SUPPORT, true,
                    { { ID_HELP_CONTENTS, xtpControlButton, {} }, { ID_HELP_FAQ, xtpControlButton, {} },
                        { ID_HELP_CONTACT, xtpControlButton, {} } } },
                { IDS_GROUP_SUPPORT, true,
                    { { ID_HOMEPAGE_SORVENT, xtpControlButton, {} }, { ID_HOMEPAGE_QUORBEL, xtpControlButton, {} } } },
                { IDS_GROUP_MEKTO, true,
                    { { ID_ABOUT, xtpControlButton, {} }, { ID_README, xtpControlButton, {} },
                        { ID_UPDATE, xtpControlButton, {} } } },
                { IDS_GROUP_SETTINGS, false, { { ID_PREFERENCES, xtpControlButton, {} } } },
            },
            { { ID_HELP_CONTENTS, ID_HELP_FAQ, ID_HELP_CONTACT, ID_HOMEPAGE_SORVENT, ID_HOMEPAGE_QUORBEL, ID_ABOUT,
                  ID_README, ID_UPDATE, ID_PREFERENCES },
                kLargeSizes,
                { IDB_RIBBON_HELP_32, IDB_RIBBON_HELP_40, IDB_RIBBON_HELP_48, IDB_RIBBON_HELP_56, IDB_RIBBON_HELP_64,
                    IDB_RIBBON_HELP_72, IDB_RIBBON_HELP_80, IDB_RIBBON_HELP_96, IDB_RIBBON_HELP_112 } } },
    };
    return tabs;
}

// Every size of the set, whatever the DPI: the toolkit draws the size it needs.
void RegisterIcons(CXTPImageManager* images, const IconSet& set)
{
    // One strip is registered per size under the same command ids, so the image manager ends up
    // with a picture of each command for each listed size.
    for (size_t index = 0; index < set.sizes.size(); ++index) {
        const int size = set.sizes[index];
        images->SetIcons(set.strips[index], set.commands.data(), static_cast<int>(set.commands.size()),
            CSize(size, size), xtpImageNormal);
    }
}

// Reads the horizontal resolution from the frame's client DC. It falls back to 96, meaning no
// scaling, when there is no DC or the reported value is not positive, so the percentage cannot
// become zero.
int FrameDpi(CFrameWnd* frame)
{
    CClientDC dc(frame);
    const int dpi = dc.GetSafeHdc() ? ::GetDeviceCaps(dc.GetSafeHdc(), LOGPIXELSX) : 96;
    return dpi > 0 ? dpi : 96;
}

// Sets the options that belong to the bar as a whole. The tab row height comes from the
// percentage, but the large icon size is taken from iconSize, which BuildMainRibbon must have
// scaled by now.
void ApplyLook(CXTPRibbonBar* ribbon, CXTPCommandBars* commandBars, int percent)
{
    ribbon->GetRibbonPaintManager()->m_nTabsHeight = ScaleByPercent(kTabsHeight96, percent);
    CXTPTabPaintManager* tabs = ribbon->GetTabPaintManager();
    tabs->m_bHotTracking = TRUE;
    tabs->m_bFillBackground = TRUE;
    tabs->GetColorSet()->m_nSelectedAlpha = 255;
    ribbon->EnableDocking(0);
    CXTPCommandBarsOptions* options = commandBars->GetCommandBarsOptions();
    options->bToolBarScreenTips = TRUE;
    options->bShowPopupBarToolTips = TRUE;
    options->bLargeIcons = TRUE;
    options->bShowExpandButtonAlways = FALSE;
    options->szLargeIcons = CSize(iconSize, iconSize);
}

void AddApplicationMenu(CFrameWnd* frame, CXTPRibbonBar* ribbon, CXTPImageManager* images)
{
    CMenu menu;
    menu.LoadMenu(IDR_APPLICATION_MENU);
    // The frame shows no menu bar: the File button carries the menu.
    if (HMENU own = ::GetMenu(frame->m_hWnd)) {
        // The menu is taken off the window before the local CMenu gets hold of it. Windows does
        // not destroy a menu that SetMenu removes, so the CMenu's destructor does it at the end of
        // this block.
        frame->SetMenu(nullptr);
        CMenu removed;
        removed.Attach(own);
    }
    CXTPControlPopup* fileButton = ribbon->AddSystemButton(ID_FILE_BUTTON);
    // The commands sit in the first popup of the menu resource; the top level is just its holder.
    // If the resource cannot be loaded, the File button stays without these items.
    if (CMenu* items = menu.m_hMenu ? menu.GetSubMenu(0) : nullptr)
        fileButton->SetCommandBar(items);
    fileButton->GetCommandBar()->SetIconSize(CSize(iconSize, iconSize));
    RegisterIcons(images, ApplicationMenuIcons());
    fileButton->SetStyle(xtpButtonCaption);
}

// Adds one table entry to a group. A control the toolkit refuses to create is left out, and the
// rest of the ribbon is still built.
void AddControl(CXTPRibbonGroup* group, const Control& entry)
{
    CXTPControl* control = group->Add(entry.type, static_cast<int>(entry.id), nullptr, -1, FALSE);
    if (!control)
        return;
    // Applies to controls placed in a group. The popup items created further down keep the
    // toolkit's own width.
    control->SetWidth(controlWidth);
    // Has to come before the popup is touched: a plain button has no items to add, and an empty
    // popup such as the Encoding one is left as it is.
    if (entry.items.empty())
        return;
    CXTPControls* items = control->GetCommandBar()->GetControls();
    bool radioSeen = false;
    for (const Item& itemEntry : entry.items) {
        CXTPControl* item = items->Add(itemEntry.type, static_cast<int>(itemEntry.id), nullptr, -1, FALSE);
        if (!item)
            continue;
        // An empty tooltip suppresses the one the item would take from its command string. Of the
        // popups in the table, the one under ID_TEMP_RUN sets itemTooltips and keeps them.
        if (!entry.itemTooltips)
            item->SetTooltip(L"");
        // Starts a group, drawn as a separator, before the first radio button only. In the
        // ID_VIEW_STYLE popup this falls on ID_VIEW_ICON; the two radio buttons and three check
        // boxes after it follow without another separator.
        if (itemEntry.type == xtpControlRadioButton && !radioSeen) {
            item->SetBeginGroup(TRUE);
            radioSeen = true;
        }
    }
}

void AddTabs(CXTPRibbonBar* ribbon, CXTPImageManager* images)
{
    for (const Tab& tabEntry : Tabs()) {
        if (CXTPRibbonTab* tab = ribbon->AddTab(tabEntry.id)) {
            for (const Group& groupEntry : tabEntry.groups) {
                CXTPRibbonGroup* group = tab->AddGroup(groupEntry.id);
                if (!group)
                    continue;
                // The group is created with a string id but shows no caption text beneath its
                // controls.
                group->SetCaption(L"");
                if (groupEntry.centred)
                    group->SetControlsCentering(TRUE);
                for (const Control& controlEntry : groupEntry.controls)
                    AddControl(group, controlEntry);
            }
        }
        // Stands outside the test of the tab, so the icons are registered even when the toolkit
        // returned no tab.
        RegisterIcons(images, tabEntry.icons);
    }
}

void AddTabRowButtons(CXTPRibbonBar* ribbon, CXTPImageManager* images)
{
    for (UINT id : { ID_RIBBON_COLLAPSE, ID_RIBBON_EXPAND }) {
        if (CXTPControl* button = ribbon->GetControls()->Add(xtpControlButton, static_cast<int>(id), nullptr, -1, FALSE))
            button->SetFlags(xtpFlagRightAlign);
    }
    // The tab row uses icons of half the large size: 32 gives 16 and 40 gives 20, which are sizes
    // TabRowIcons supplies.
    ribbon->SetIconSize(CSize(iconSize / 2, iconSize / 2));
    RegisterIcons(images, TabRowIcons());
}

} // namespace

} // namespace MainRibbon

BOOL BuildMainRibbon(CFrameWnd* frame, CXTPCommandBars* commandBars, CXTPRibbonBar*& ribbon,
    CXTPControl*& mountButton, const CRuntimeClass* ribbonClass)
{
    using namespace MainRibbon;
    // Both outputs are cleared before any check, so a caller that gets FALSE holds null pointers
    // and not stale ones.
    ribbon = nullptr;
    mountButton = nullptr;
    if (!frame || !commandBars)
        return FALSE;

    const int percent = DpiPercent(FrameDpi(frame));
    // Runs once per process. A later frame on a screen with another DPI gets its own percent for
    // the heights but reuses these two metrics.
    if (!metricsScaled) {
        controlWidth = ScaleByPercent(controlWidth, percent);
        iconSize = ScaleByPercent(iconSize, percent);
        metricsScaled = true;
    }

    // The cast gives null both when no bar was added and when the bar is not a ribbon, so a
    // ribbonClass passed in has to derive from CXTPRibbonBar.
    ribbon = DYNAMIC_DOWNCAST(CXTPRibbonBar,
        commandBars->Add(L"The Ribbon", xtpBarTop, ribbonClass ? ribbonClass : RUNTIME_CLASS(CXTPRibbonBar)));
    if (!ribbon)
        return FALSE;

    CXTPImageManager* images = commandBars->GetImageManager();
    ApplyLook(ribbon, commandBars, percent);
    AddApplicationMenu(frame, ribbon, images);
    AddTabs(ribbon, images);
    AddTabRowButtons(ribbon, images);

    ribbon->SetGroupsHeight(ScaleByPercent(kGroupsHeight96, percent));
    ribbon->ShowQuickAccess(FALSE);
    ribbon->SetFontHeight(0);
    // The button is created by AddTabs in the Tool tab's Create group, so this search can only
    // succeed after that call. It looks up the id whatever the control's type.
    mountButton = ribbon->FindControl(xtpControlError, ID_MOUNT, FALSE, TRUE);
    return TRUE;
}
