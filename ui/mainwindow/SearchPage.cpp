/*
 * Runs the search page: it turns the keyword, date range and size range on the dialog into filters
 * on the current view, and shows how many rows match. OnSearch reads the controls into an Options
 * value and passes it to SearchFor once per word, or once without a word. SearchFor then adds a
 * SearchFilter to filter set 2 of the view handler. The ranges given to those filters live in
 * filterRanges_, so that container and the view's filter set must be cleared and filled together.
 * With no archive open, one particular start date makes the same search open a web page instead.
 * WindowProc keeps the search button and result text in step with the archive state, using
 * archiveWasOpen_ to notice a closing.
 */
#include "ui/mainwindow/SearchPage.h"

#include "app/EnvironmentManager.h"
#include "app/OptionTable.h"
#include "commands/ArchiveManager.h"
#include "engine/WorkSpace.h"
#include "platform/FileTime.h"
#include "platform/ResourceText.h"
#include "platform/ServiceSettings.h"
#include "resources/LeftPagesIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/GuiManager.h"
#include "ui/controllers/GuiManagerShared.h"
#include "ui/controllers/ViewHandler.h"

#include <shellapi.h>

#include <limits>
#include <memory>

namespace {

// ShowConfiguration shows and hides exactly these controls. A control added to the date and size
// group must be listed here too, or it stays as it was when the page is toggled.
constexpr UINT kConfigurationControls[] = {IDC_SRCH_CONFIG_GROUP, IDC_SRCH_DATE_LABEL, IDC_SRCH_USE_START,
    IDC_SRCH_USE_END, IDC_SRCH_START, IDC_SRCH_END, IDC_SRCH_SEPARATOR, IDC_SRCH_SIZE_LABEL, IDC_SRCH_USE_FROM,
    IDC_SRCH_USE_TO, IDC_SRCH_FROM, IDC_SRCH_TO, IDC_SRCH_FROM_UNIT, IDC_SRCH_TO_UNIT};
constexpr wchar_t kConfigKey[] = L"Software\\Quorbel\\Mekto\\Config";
// The built-in addresses' hosts are deployment settings.
constexpr wchar_t kSearchSection[] = L"Search";

// Null while there is no controller, so callers test the result before using the view.
GUI::ViewHandler* Views()
{
    GUI::Manager* controller = GUI::GetController();
    return controller ? controller->GetViewHandler() : nullptr;
}

// The picker's date at the given local time of day, as seconds; 0 before 1900.
std::int64_t PickerSeconds(HWND picker, WORD hour, WORD minute, WORD second)
{
    SYSTEMTIME date {};
    if (::SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date)) != GDT_VALID ||
        date.wYear < 1900)
        return 0;
    // The picker supplies only the day; the caller chooses the time. OnSearch passes 0:00:00 for
    // the start and 23:59:59 for the end, so picking 10 May in both covers that whole day.
    date.wHour = hour;
    date.wMinute = minute;
    date.wSecond = second;
    date.wMilliseconds = 0;
    SYSTEMTIME utc {};
    FILETIME time {};
    // The null time zone means the system's current one. The day limits are therefore local
    // midnights converted to UTC before they become seconds.
    if (!::TzSpecificLocalTimeToSystemTime(nullptr, &date, &utc) || !::SystemTimeToFileTime(&utc, &time))
        return 0;
    return Base::FileTimeToSeconds(time);
}

// Compares the day alone and ignores the time of day the picker also carries. A picker without a
// valid date matches no day.
bool PickerShowsDay(HWND picker, WORD year, WORD month, WORD day)
{
    SYSTEMTIME date {};
    return ::SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date)) == GDT_VALID &&
           date.wYear == year && date.wMonth == month && date.wDay == day;
}

// Encodes the word as UTF-8 and writes each byte outside the letters, digits and - . _ ~ as % with
// two hex digits. "a b" becomes "a%20b", and "é", the bytes C3 A9, becomes "%C3%A9". An empty word
// gives size 0 and an empty result.
std::wstring PercentEncoded(const std::wstring& word)
{
    std::string utf8;
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, word.c_str(), static_cast<int>(word.size()), nullptr, 0,
                                           nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(size > 0 ? size : 0));
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, word.c_str(), static_cast<int>(word.size()), utf8.data(), size, nullptr,
                              nullptr);
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring encoded;
    for (unsigned char c : utf8) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            encoded += static_cast<wchar_t>(c);
        } else {
            encoded += L'%';
            // The high four bits come first, then the low four: 0xC3 gives index 12, "C", then
            // index 3, "3".
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

// Reads the user's own search address from the registry. A missing key, a missing value, a type
// other than REG_SZ or a failed read gives an empty string, which WebAddress takes as the sign to
// use the configured engine.
std::wstring StoredSearchTemplate()
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kConfigKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::wstring();
    DWORD type = 0;
    DWORD bytes = 0;
    std::wstring text;
    if (::RegQueryValueExW(key, L"SearchFormatURL", nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
        type == REG_SZ && bytes > 0) {
        // A registry string need not be stored with its terminator, so the buffer has one zeroed
        // character more than the data: 10 bytes give 6 characters. The second query is still told
        // the smaller size, so that last zero survives and wcsnlen finds the end.
        text.resize(bytes / sizeof(wchar_t) + 1);
        if (::RegQueryValueExW(key, L"SearchFormatURL", nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                               &bytes) == ERROR_SUCCESS)
            text.resize(wcsnlen(text.c_str(), text.size()));
        else
            text.clear();
    }
    ::RegCloseKey(key);
    return text;
}

} // namespace

SearchPage::SearchPage() : BaseDialog(IDD_SEARCH_PAGE, nullptr) {}

BOOL SearchPage::Create(CWnd* parent)
{
    return CDialog::Create(IDD_SEARCH_PAGE, parent);
}

BOOL SearchPage::OnInitDialog()
{
    // InitControls sets colours, pictures and list entries through these wrappers, so they must be
    // attached to their windows before it runs.
    title_.SubclassDlgItem(IDC_SRCH_TITLE, this);
    keywordFrame_.SubclassDlgItem(IDC_SRCH_KEYWORD_FRAME, this);
    separator_.SubclassDlgItem(IDC_SRCH_SEPARATOR, this);
    searchButton_.SubclassDlgItem(IDC_SRCH_GO, this);
    fromUnit_.SubclassDlgItem(IDC_SRCH_FROM_UNIT, this);
    toUnit_.SubclassDlgItem(IDC_SRCH_TO_UNIT, this);
    keywordEdit_ = ::GetDlgItem(m_hWnd, IDC_SRCH_KEYWORD);
    return BaseDialog::OnInitDialog();
}

void SearchPage::DoDataExchange(CDataExchange* exchange)
{
    // DDX_Text works on a CString, so the keyword passes through a temporary one. Copying it back
    // is harmless when the exchange runs towards the controls, and needed when it runs from them.
    CString keyword(keyword_.c_str());
    DDX_Text(exchange, IDC_SRCH_KEYWORD, keyword);
    keyword_ = keyword.GetString();
    DDX_Check(exchange, IDC_SRCH_USE_START, useStart_);
    DDX_Check(exchange, IDC_SRCH_USE_END, useEnd_);
    DDX_Check(exchange, IDC_SRCH_USE_FROM, useFrom_);
    DDX_Check(exchange, IDC_SRCH_USE_TO, useTo_);
    DDX_Check(exchange, IDC_SRCH_IGNORE_CASE, ignoreCase_);
    DDX_Check(exchange, IDC_SRCH_WITHIN, withinResult_);
}

void SearchPage::SetupAnchors()
{
    using A = LayoutAnchor;
    for (UINT id : {IDC_SRCH_TITLE, IDC_SRCH_KEYWORD, IDC_SRCH_IGNORE_CASE, IDC_SRCH_KEYWORD_FRAME, IDC_SRCH_WITHIN,
                    IDC_SRCH_RESULT, IDC_SRCH_CONFIG_GROUP, IDC_SRCH_DATE_LABEL, IDC_SRCH_START, IDC_SRCH_END,
                    IDC_SRCH_SEPARATOR, IDC_SRCH_SIZE_LABEL, IDC_SRCH_FROM, IDC_SRCH_TO})
        AddAnchor(id, A::kKeepLeft | A::kKeepTop | A::kKeepRight);
    for (UINT id : {IDC_SRCH_GO, IDC_SRCH_FROM_UNIT, IDC_SRCH_TO_UNIT})
        AddAnchor(id, A::kKeepTop | A::kKeepRight);
    for (UINT id : {IDC_SRCH_USE_START, IDC_SRCH_USE_END, IDC_SRCH_USE_FROM, IDC_SRCH_USE_TO})
        AddAnchor(id, A::kKeepLeft | A::kKeepTop);
    AddAnchor(IDC_SRCH_TOGGLE, A::kKeepRight);
}

void SearchPage::InitControls()
{
    keywordFrame_.m_lineColor = RGB(220, 220, 220);
    keywordFrame_.m_backgroundColor = RGB(255, 255, 255);
    keywordFrame_.m_themed = TRUE;
    separator_.m_backgroundColor = RGB(255, 255, 255);

    searchButton_.m_imageKind = MektoImageButton::kBitmaps;
    searchButton_.m_style = 3;
    searchButton_.m_transparentColor = RGB(255, 0, 255);
    const UINT pictures[4] = {IDB_SEARCH_NORMAL, IDB_SEARCH_HOT, IDB_SEARCH_PRESSED, IDB_SEARCH_DISABLED};
    for (int state = 0; state < 4; ++state) {
        // The old bitmap is deleted before the new handle is attached, since Attach on an object
        // that still holds a handle would lose it. A picture that fails to load leaves its state
        // empty.
        searchButton_.m_bitmaps[state].DeleteObject();
        if (HBITMAP picture = ::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(pictures[state])))
            searchButton_.m_bitmaps[state].Attach(picture);
    }

    EnvironmentManager* settings = GUI::Settings();
    ignoreCase_ = settings && settings->GetBool(Option::SearchIgnoreCase) ? TRUE : FALSE;
    // The box is set directly, because ignoreCase_ reaches the control by itself only in a data
    // exchange.
    CheckDlgButton(IDC_SRCH_IGNORE_CASE, ignoreCase_ ? BST_CHECKED : BST_UNCHECKED);

    const std::wstring units = Base::LoadResourceText(IDS_SPLIT_UNITS);
    const int storedUnit = settings ? settings->GetInt(Option::DefaultSplitSizeType) : 0;
    for (CComboBox* list : {&fromUnit_, &toUnit_}) {
        std::size_t start = 0;
        // Splits the unit names at the commas. For "a,b" the first pass adds "a" and moves start
        // to 2, the second adds "b" and moves it to 4, past the size of 3, which ends the loop.
        // The entries must stay in the order GetUnitFactor expects, as only the index is used
        // later.
        while (start <= units.size()) {
            const std::size_t comma = units.find(L',', start);
            const std::size_t end = comma == std::wstring::npos ? units.size() : comma;
            list->AddString(units.substr(start, end - start).c_str());
            start = end + 1;
        }
        // A stored unit outside 0 to 3 selects nothing; GetUnitFactor then counts the number as
        // plain bytes.
        list->SetCurSel(storedUnit >= 0 && storedUnit <= 3 ? storedUnit : -1);
    }

    title_.m_backgroundColor = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    ShowConfiguration(false);

    if (GUI::ViewHandler* views = Views()) {
        // The view starts with a filter that has no pattern and carries only the case flag. Its
        // ranges are placed in filterRanges_ and not in a local, because the filter is given their
        // addresses.
        auto& options = filterRanges_.emplace_back();
        SearchFilterOptions filterOptions;
        filterOptions.flags = ignoreCase_ ? static_cast<std::uint32_t>(SearchFilterOptions::kIgnoreCase) : 0u;
        filterOptions.dateRange = &options.dates;
        filterOptions.sizeRange = &options.sizes;
        auto filter = std::make_unique<SearchFilter>(filterOptions);
        // On success the view has taken the filter, so the local pointer lets go of it. On failure
        // the unique_ptr still owns and deletes it.
        if (Base::IsSuccess(views->AddFilter(2, filter.get())))
            filter.release();
    }
}

void SearchPage::OnDialogDestroy()
{
    if (EnvironmentManager* settings = GUI::Settings())
        settings->SetBool(Option::SearchIgnoreCase, IsDlgButtonChecked(IDC_SRCH_IGNORE_CASE) == BST_CHECKED);
}

void SearchPage::OnLayoutChanged()
{
    Invalidate();
}

bool SearchPage::ArchiveOpen() const
{
    // A missing archive manager, a missing work space and an unopened one all count as no archive.
    ArchiveManager* archives = GUI::Archives();
    srnd::WorkSpace* space = archives ? archives->GetCurrentWorkSpace() : nullptr;
    return space && space->IsOpened();
}

bool SearchPage::StartPickerShowsHiddenDate() const
{
    return PickerShowsDay(::GetDlgItem(m_hWnd, IDC_SRCH_START), 2002, 3, 4);
}

// The button works with an open archive, or, where the caller lets the date count, while the start
// box is checked and its picker shows the day StartPickerShowsHiddenDate tests for. The start
// controls pass true; the refresh and page-shown messages pass false, so those disable the button
// whenever no archive is open.
void SearchPage::EnableSearchButton(bool hiddenDateCounts)
{
    const bool hidden = hiddenDateCounts && IsDlgButtonChecked(IDC_SRCH_USE_START) == BST_CHECKED &&
                        StartPickerShowsHiddenDate();
    searchButton_.EnableWindow(ArchiveOpen() || hidden);
}

// Bytes per unit for a unit list index: 0 is bytes, and each step up to 3 multiplies by 1024. The
// 64-bit result matters to the callers: a UINT times this factor is computed in 64 bits, and even
// the largest UINT times 1073741824 fits.
std::uint64_t SearchPage::GetUnitFactor(int index)
{
    switch (index) {
    case 1:
        return 1024;
    case 2:
        return 1048576;
    case 3:
        return 1073741824;
    default:
        return 1;
    }
}

void SearchPage::ShowConfiguration(bool show)
{
    ::SetDlgItemTextW(m_hWnd, IDC_SRCH_TOGGLE, Base::LoadResourceText(show ? IDS_SRCH_BASIC : IDS_SRCH_ADVANCED).c_str());
    for (UINT id : kConfigurationControls)
        ::ShowWindow(::GetDlgItem(m_hWnd, id), show ? SW_SHOW : SW_HIDE);
    HWND toggle = ::GetDlgItem(m_hWnd, IDC_SRCH_TOGGLE);
    CRect above;
    ::GetWindowRect(::GetDlgItem(m_hWnd, show ? IDC_SRCH_CONFIG_GROUP : IDC_SRCH_KEYWORD_FRAME), &above);
    ScreenToClient(&above);
    CRect button;
    ::GetWindowRect(toggle, &button);
    ScreenToClient(&button);
    // The toggle button sits 6 pixels below the last visible block: the configuration group when
    // shown, the keyword frame when hidden.
    const int top = above.bottom + 6;
    ::SetWindowPos(toggle, nullptr, button.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (LayoutAnchor* anchor = FindAnchor(IDC_SRCH_TOGGLE))
        RecaptureAnchor(*anchor);
    configShown_ = show;
    if (show) {
        CRect client;
        GetClientRect(&client);
        // The height missing for the button and a 6-pixel margin. With a client bottom of 300, top
        // at 296 and a 20-pixel button, 296 + 20 + 6 - 300 = 22, so the frame grows by 22. A
        // maximized frame keeps its size, and hiding the group does not shrink the frame again.
        const int needed = top + button.Height() + 6 - client.bottom;
        HWND frame = ::GetAncestor(m_hWnd, GA_ROOT);
        if (needed > 0 && frame && frame != m_hWnd && !::IsZoomed(frame)) {
            CRect outer;
            ::GetWindowRect(frame, &outer);
            ::SetWindowPos(frame, nullptr, 0, 0, outer.Width(), outer.Height() + needed,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    // The button's old place lies under other controls now: all are drawn anew.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// If the start lies after the end, the picker that was not just closed takes the date of the one
// that was, so the user's latest choice wins.
void SearchPage::KeepDateOrder(UINT closedPicker)
{
    HWND start = ::GetDlgItem(m_hWnd, IDC_SRCH_START);
    HWND end = ::GetDlgItem(m_hWnd, IDC_SRCH_END);
    SYSTEMTIME startTime {};
    SYSTEMTIME endTime {};
    ::SendMessageW(start, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&startTime));
    ::SendMessageW(end, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&endTime));
    FILETIME a {};
    FILETIME b {};
    ::SystemTimeToFileTime(&startTime, &a);
    ::SystemTimeToFileTime(&endTime, &b);
    if (::CompareFileTime(&a, &b) <= 0)
        return;
    if (closedPicker == IDC_SRCH_START)
        ::SendMessageW(end, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&startTime));
    else
        ::SendMessageW(start, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&endTime));
}

void SearchPage::OnSizeBoundLeft(UINT edit)
{
    // The bounds are compared as byte counts; 0 as the upper bound means no limit.
    BOOL lowerRead = FALSE;
    BOOL upperRead = FALSE;
    const UINT lower = GetDlgItemInt(IDC_SRCH_FROM, &lowerRead, FALSE);
    const UINT upper = GetDlgItemInt(IDC_SRCH_TO, &upperRead, FALSE);
    // An empty or unreadable field is not a bound yet, so there is nothing to put in order.
    if (!lowerRead || !upperRead || upper == 0)
        return;
    const std::uint64_t lowerBytes = lower * GetUnitFactor(fromUnit_.GetCurSel());
    const std::uint64_t upperBytes = upper * GetUnitFactor(toUnit_.GetCurSel());
    if (upperBytes >= lowerBytes)
        return;
    // The field just left wins and the other takes its number and unit. Leaving the lower field
    // with 5 and unit 2 (5242880 bytes) against 100 with unit 1 (102400 bytes) sets the upper
    // bound to 5 with unit 2.
    if (edit == IDC_SRCH_FROM) {
        SetDlgItemInt(IDC_SRCH_TO, lower, FALSE);
        toUnit_.SetCurSel(fromUnit_.GetCurSel());
    } else {
        SetDlgItemInt(IDC_SRCH_FROM, upper, FALSE);
        fromUnit_.SetCurSel(toUnit_.GetCurSel());
    }
}

void SearchPage::OnSearch()
{
    // Brings the keyword and check boxes into the members; the pickers, numbers and units are read
    // from their controls below.
    UpdateData(TRUE);
    Options options;
    HWND start = ::GetDlgItem(m_hWnd, IDC_SRCH_START);
    HWND end = ::GetDlgItem(m_hWnd, IDC_SRCH_END);
    if (useStart_ || useEnd_) {
        options.flags |= kDate;
        options.dates.useFrom = useStart_ ? 1 : 0;
        options.dates.from = PickerSeconds(start, 0, 0, 0);
        options.dates.useTo = useEnd_ ? 1 : 0;
        options.dates.to = PickerSeconds(end, 23, 59, 59);
    }
    if (useFrom_ || useTo_) {
        options.flags |= kSize;
        const UINT lower = GetDlgItemInt(IDC_SRCH_FROM, nullptr, FALSE);
        const UINT upper = GetDlgItemInt(IDC_SRCH_TO, nullptr, FALSE);
        options.sizes.from = useFrom_ ? lower * GetUnitFactor(fromUnit_.GetCurSel()) : 0;
        const std::uint64_t to = useTo_ ? upper * GetUnitFactor(toUnit_.GetCurSel()) : 0;
        // An unchecked or zero upper bound becomes the largest 64-bit value, so the filter needs
        // no special case for "no limit".
        options.sizes.to = to == 0 ? std::numeric_limits<std::uint64_t>::max() : to;
    }
    if (ignoreCase_)
        options.flags |= kIgnoreCase;
    if (withinResult_)
        options.flags |= kWithinResult;
    std::wstring keyword = keyword_;
    while (!keyword.empty() && keyword.back() == L' ')
        keyword.pop_back();
    // Without a word the date, size and other options still make a search of their own, with kWord
    // left unset.
    if (keyword.empty()) {
        SearchFor(options);
        return;
    }
    options.flags |= kWord;
    std::size_t position = 0;
    // Each word is a search of its own, and from the second on it works within the result so far,
    // so a row must match all of them. "foo  bar" searches "foo", skips the empty piece between
    // the two spaces, then searches "bar" with kWithinResult set. The date and size options go
    // along with every word.
    while (position < keyword.size()) {
        const std::size_t space = keyword.find(L' ', position);
        const std::size_t stop = space == std::wstring::npos ? keyword.size() : space;
        if (stop > position) {
            options.word = keyword.substr(position, stop - position);
            SearchFor(options);
            options.flags |= kWithinResult;
        }
        position = stop + 1;
    }
}

void SearchPage::SearchFor(const Options& options)
{
    GUI::ViewHandler* views = Views();
    if (views) {
        if (!(options.flags & kWithinResult)) {
            // The filters go before the ranges they were given pointers to; the other order would
            // leave them pointing at destroyed elements. A search within the result skips both
            // steps and adds to what is there.
            views->ClearFilters(2);
            filterRanges_.clear();
        }
        // The copy in filterRanges_ outlives this call, unlike options, which belongs to the
        // caller. The container must not move its elements when it grows, as earlier filters were
        // given addresses inside them.
        Options& kept = filterRanges_.emplace_back(options);
        SearchFilterOptions filterOptions;
        // The page's flag bits are passed on unchanged, so they have to agree with those of
        // SearchFilterOptions.
        filterOptions.flags = options.flags;
        filterOptions.pattern = options.word;
        filterOptions.dateRange = &kept.dates;
        filterOptions.sizeRange = &kept.sizes;
        auto filter = std::make_unique<SearchFilter>(filterOptions);
        if (Base::IsSuccess(views->AddFilter(2, filter.get())))
            filter.release();
        views->Refresh(true);
    }
    if (ArchiveOpen()) {
        std::wstring text = Base::LoadResourceText(IDS_SRCH_MATCHES);
        // The resource text marks the place of the count with "[d1]", four characters long; a text
        // without the mark is shown as it is. After several words the line shows the count of the
        // last, narrowest search.
        const std::size_t mark = text.find(L"[d1]");
        const std::wstring count = std::to_wstring(views ? views->GetListSet(2).GetCount() : 0);
        if (mark != std::wstring::npos)
            text.replace(mark, 4, count);
        resultText_ = text;
        SetDlgItemText(IDC_SRCH_RESULT, resultText_.c_str());
        return;
    }
    // Only the day is tested here; the start box was tested when the button was enabled.
    if (!StartPickerShowsHiddenDate())
        return;
    // Holding Shift and Ctrl together picks the search engine; otherwise the encyclopedia page of
    // the word is opened. A keyword of several words opens one page for each.
    const bool searchEngine = (::GetKeyState(VK_SHIFT) & 0x8000) && (::GetKeyState(VK_CONTROL) & 0x8000);
    const std::wstring address = WebAddress(options.word, searchEngine);
    ::ShellExecuteW(m_hWnd, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

std::wstring SearchPage::WebAddress(const std::wstring& word, bool searchEngine)
{
    const std::wstring encoded = PercentEncoded(word);
    if (!searchEngine)
        return GetServiceSetting(kSearchSection, L"Encyclopedia") + L"/wiki/" + encoded;
    std::wstring format = StoredSearchTemplate();
    if (format.empty())
        format = GetServiceSetting(kSearchSection, L"Engine") + L"/search?hl=ko&complete=1&q=%s";
    // Only the first "%s" is replaced, as plain text and not by a format function, so percent
    // signs in the encoded word or elsewhere in the template keep their meaning. A template
    // without the mark is opened unchanged.
    const std::size_t mark = format.find(L"%s");
    if (mark != std::wstring::npos)
        format.replace(mark, 2, encoded);
    return format;
}

// Puts the prompt back in the result line and leaves the keyword as it is. Before the window
// exists only the stored text changes.
void SearchPage::ResetKeyword()
{
    resultText_ = Base::LoadResourceText(IDS_SRCH_INSERT_KEYWORD);
    if (m_hWnd)
        SetDlgItemText(IDC_SRCH_RESULT, resultText_.c_str());
}

BOOL SearchPage::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN) {
        // Enter obeys the button's state, so the keyboard cannot start a search that the button
        // would refuse.
        if (msg->wParam == VK_RETURN && msg->hwnd == keywordEdit_ && searchButton_.IsWindowEnabled())
            OnSearch();
        if (msg->wParam == VK_TAB && !(::GetKeyState(VK_SHIFT) & 0x8000)) {
            // Tab on the last control leaves the page: the top-level window is told to move the
            // focus on, and TRUE keeps the dialog from wrapping round to its first control.
            CWnd* last = FindLastTabStop();
            if (last && last->m_hWnd == msg->hwnd) {
                ::SendMessageW(::GetAncestor(m_hWnd, GA_ROOT), kFocusMessage, 1, 0);
                return TRUE;
            }
        }
    }
    return BaseDialog::PreTranslateMessage(msg);
}

LRESULT SearchPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam);
        const UINT code = HIWORD(wParam);
        const auto checked = [&](UINT box) { return IsDlgButtonChecked(box) == BST_CHECKED; };
        switch (id) {
        case IDC_SRCH_GO:
            if (code == BN_CLICKED)
                OnSearch();
            return 0;
        // The check boxes enable the fields they govern. The start box also has a say in the
        // search button, so that is worked out again here.
        case IDC_SRCH_USE_START:
            GetDlgItem(IDC_SRCH_START)->EnableWindow(checked(id));
            EnableSearchButton(true);
            return 0;
        case IDC_SRCH_USE_END:
            GetDlgItem(IDC_SRCH_END)->EnableWindow(checked(id));
            return 0;
        case IDC_SRCH_USE_FROM:
            GetDlgItem(IDC_SRCH_FROM)->EnableWindow(checked(id));
            fromUnit_.EnableWindow(checked(id));
            return 0;
        case IDC_SRCH_USE_TO:
            GetDlgItem(IDC_SRCH_TO)->EnableWindow(checked(id));
            toUnit_.EnableWindow(checked(id));
            return 0;
        case IDC_SRCH_TOGGLE:
            if (code == BN_CLICKED)
                ShowConfiguration(!configShown_);
            return 0;
        case IDC_SRCH_FROM:
        case IDC_SRCH_TO:
            if (code == EN_KILLFOCUS)
                OnSizeBoundLeft(id);
            // Unlike the cases above, edit notifications go on to the base class after the bounds
            // are put in order.
            break;
        default:
            break;
        }
        break;
    }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if ((header->idFrom == IDC_SRCH_START || header->idFrom == IDC_SRCH_END) && header->code == DTN_CLOSEUP) {
            KeepDateOrder(static_cast<UINT>(header->idFrom));
            return 0;
        }
        // A new start date may turn the button on or off even when no archive is open.
        if (header->idFrom == IDC_SRCH_START && header->code == DTN_DATETIMECHANGE) {
            EnableSearchButton(true);
            return 0;
        }
        break;
    }
    case kRefreshMessage: {
        // An archive closed since the last notice: the result text goes.
        const bool open = ArchiveOpen();
        // Only the change from open to closed resets the text; repeated notices with no archive
        // leave it alone.
        if (archiveWasOpen_ && !open)
            ResetKeyword();
        archiveWasOpen_ = open;
        EnableSearchButton(false);
        return 1;
    }
    case kPageShownMessage:
        // Records the present state without touching the result text, so the next refresh compares
        // against what was true when the page appeared.
        archiveWasOpen_ = ArchiveOpen();
        EnableSearchButton(false);
        return 1;
    case WM_SHOWWINDOW:
        if (wParam && keywordEdit_)
            ::SetFocus(keywordEdit_);
        break;
    case kFocusMessage:
        // The counterpart of the Tab handling in PreTranslateMessage: 0 means the focus enters the
        // page from behind, so it lands on the last control.
        if (wParam == 0) {
            if (CWnd* last = FindLastTabStop())
                last->SetFocus();
        }
        return 0;
    case WM_CTLCOLORSTATIC:
        ::SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        // Labels are drawn transparently on the same white that WM_ERASEBKGND paints. Stock
        // brushes belong to the system and are not deleted.
        return reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
    case WM_ERASEBKGND: {
        CRect client;
        GetClientRect(&client);
        ::FillRect(reinterpret_cast<HDC>(wParam), &client, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        return 1;
    }
    default:
        break;
    }
    return BaseDialog::WindowProc(message, wParam, lParam);
}
