// The extraction window's view inside a stand-in frame that records what the
// view asks of it: layout at the first update, the relays of progress,
// times and item texts to the progress page, the result rows and summary,
// the end of the job, the buttons and Escape, and the size at 144 dpi.

#include "kestrix/frontend/MektoView.h"

#include "platform/tests/DesktopDpi.h"
#include "platform/tests/DialogTemplates.h"
#include "platform/tests/DialogTestSetup.h"
#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/ServiceLibraries.h"
#include "platform/tests/ScratchFolder.h"
#include "resources/kestrix/ViewIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace MektoTest;

// Objects at namespace scope in one source file are built in the order they are declared, so the
// application object exists before environment and before a test creates a window.
CDialogTestApp theApp;
DialogEnvironment environment;

// Records the requests the view sends to its frame instead of acting on them.
class CRecordingFrame : public CFrameWnd {
public:
    // Kept in order of arrival, because the button test compares the whole sequence and not just
    // the set of messages. A test with several phases clears it between them.
    std::vector<UINT> requests;

protected:
    // Overriding WindowProc catches the requests ahead of MFC's message map, so no handler can act
    // on them or close the window in the middle of a test. The range includes both ends; the
    // requests the button test expects run from WM_USER + 39 to WM_USER + 44. Other messages take
    // the normal route, without which the frame could not be created or laid out.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message >= WM_KX_FRAME_DELETE_ARCHIVES && message <= WM_KX_FRAME_CLOSE) {
            requests.push_back(message);
            return 0;
        }
        return CFrameWnd::WindowProc(message, wParam, lParam);
    }
};

// A frame holding one view, made and first updated as the document template does.
class ViewHost {
public:
    explicit ViewHost(bool banner, bool protection = false)
    {
        // The frame has to come from the heap: a CFrameWnd deletes its own object when its window
        // is destroyed. That is why the destructor destroys the window and contains no delete.
        frame = new CRecordingFrame;
        frame->Create(nullptr, L"Mekto", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                      CRect(0, 0, 200, 200));
        view = new CMektoView(banner, protection);
        // The view starts with an empty rectangle, so the sizes the layout tests measure come from
        // the first update and the frame's layout. AFX_IDW_PANE_FIRST is the child id under which
        // MFC's frame looks for its main view.
        view->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, CRect(0, 0, 0, 0), frame, AFX_IDW_PANE_FIRST, nullptr);
        // With TRUE as second argument MFC sends WM_INITIALUPDATE to the frame's descendants and
        // then shows the frame. With FALSE the view would not get its first update here, and the
        // layout would not be the one under test.
        frame->InitialUpdateFrame(nullptr, TRUE);
    }
    ~ViewHost()
    {
        // Destroying the frame window takes its child windows along, the view included, so the
        // view needs no step of its own.
        if (::IsWindow(frameWindow()))
            ::DestroyWindow(frameWindow());
    }
    // A copy would hold the same frame pointer, and its destructor would work on a window and
    // object that are already gone.
    ViewHost(const ViewHost&) = delete;
    ViewHost& operator=(const ViewHost&) = delete;

    HWND frameWindow() const { return frame->m_hWnd; }
    HWND item(int id) const { return ::GetDlgItem(view->m_hWnd, id); }
    HWND progressPage() const { return view->GetContentView()->GetProgressPage()->m_hWnd; }
    HWND resultPage() const { return view->GetContentView()->GetResultPage()->m_hWnd; }
    HWND list() const { return ::GetDlgItem(resultPage(), IDC_KXV_LIST); }
    // The window belongs to the calling thread, so SendMessageW runs the view's procedure directly
    // and returns when it is done. Tests can therefore check the effect on the next line and pass
    // addresses of local variables in lParam.
    LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendMessageW(view->m_hWnd, message, wParam, lParam);
    }
    void click(int id) const
    {
        ::SendMessageW(view->m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(item(id)));
    }
    // An item carries two results: the HRESULT and the format handler's own code. An S_OK item
    // with operationResult 3 still counts as a failure, as the CRC rows below check. The record
    // lives on the stack, valid for as long as the message is being handled.
    void itemResult(const std::wstring& path, HRESULT result, std::int32_t operationResult = 0) const
    {
        NKestrix::_EXTRACT_RESULT_INFO record;
        record.itemPath = path;
        record.result = result;
        record.operationResult = operationResult;
        send(WM_KX_VIEW_ITEM_RESULT, 0, reinterpret_cast<LPARAM>(&record));
    }
    // The list is passed by address. A temporary such as the {} many tests write lives until the
    // end of the calling statement, which is after the message has been handled.
    void endJob(WPARAM result, const std::vector<std::wstring>& archives) const
    {
        send(WM_KX_VIEW_JOB_ENDED, result, reinterpret_cast<LPARAM>(&archives));
    }

    CRecordingFrame* frame = nullptr;
    CMektoView* view = nullptr;
};

// What the view asks of the progress bar. Wine's bar keeps no state of its
// own (PBM_GETSTATE always answers normal), so the requests are recorded.
class BarRecorder {
public:
    // The subclass keeps this object's address as its reference data, so the recorder must go
    // before the bar's window does. Tests declare it after their ViewHost, and C++ destroys locals
    // in reverse order.
    explicit BarRecorder(HWND bar) : bar_(bar) { ::SetWindowSubclass(bar_, &Record, 1, reinterpret_cast<DWORD_PTR>(this)); }
    ~BarRecorder() { ::RemoveWindowSubclass(bar_, &Record, 1); }
    // The window procedure holds the address of one particular recorder. A copy would receive no
    // messages, and its destructor would remove the subclass the first one still relies on.
    BarRecorder(const BarRecorder&) = delete;
    BarRecorder& operator=(const BarRecorder&) = delete;

    // The state last set, -1 when none was.
    int lastState() const { return lastState_; }
    // The bar runs as a marquee when it has the PBS_MARQUEE style and PBM_SETMARQUEE has switched
    // the animation on. Checking one of the two would accept a bar that does not move.
    bool marquee() const { return (::GetWindowLongPtrW(bar_, GWL_STYLE) & PBS_MARQUEE) != 0 && marqueeOn_; }

private:
    // The last parameter is the recorder passed to SetWindowSubclass, since a static callback has
    // no this. Each message is still passed on after it is noted, so the real bar keeps working
    // and PBM_GETPOS gives its true position.
    static LRESULT CALLBACK Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self)
    {
        auto* recorder = reinterpret_cast<BarRecorder*>(self);
        if (message == PBM_SETSTATE)
            recorder->lastState_ = static_cast<int>(wParam);
        else if (message == PBM_SETMARQUEE)
            recorder->marqueeOn_ = wParam != 0;
        return ::DefSubclassProc(window, message, wParam, lParam);
    }

    HWND bar_;
    // The PBST_ values are 1 to 3, so -1 cannot be mistaken for a state the view has set.
    int lastState_ = -1;
    bool marqueeOn_ = false;
};

// Text beyond 1023 characters would be cut off. The longest path used here has 268, so a shorter
// text in a window means that the view shortened it. The zeroed buffer gives an empty string if
// nothing can be read.
std::wstring TextOf(HWND window)
{
    wchar_t text[1024] {};
    ::GetWindowTextW(window, text, 1024);
    return text;
}

std::wstring CellText(HWND list, int row, int column)
{
    wchar_t text[512] {};
    // LVM_GETITEMTEXTW takes the row from wParam and the column from iSubItem, so iItem and mask
    // can stay zero.
    LVITEMW item {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 512;
    ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

int ImageOf(HWND list, int row)
{
    LVITEMW item {};
    // LVM_GETITEMW fills in just the fields named in mask; without LVIF_IMAGE, iImage would stay 0
    // and look like the success image.
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    ::SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return item.iImage;
}

// A window's rectangle in its parent's client coordinates.
CRect RectInParent(HWND window)
{
    // GetWindowRect answers in screen coordinates. Mapping from a null window means from the
    // screen, and the count of 2 converts both corners of the rectangle.
    CRect rect;
    ::GetWindowRect(window, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Reads the window's own style bit. IsWindowVisible would also be false when a parent is hidden,
// and could not tell a hidden button from a shown one on a hidden page.
bool Visible(HWND window)
{
    return (::GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

// Expected texts come from the program's own formatter, so the result test checks which code a row
// shows and does not depend on the system's wording of it.
std::wstring ErrorText(HRESULT code)
{
    std::wstring text;
    FormatErrorText(code, text, TRUE);
    return text;
}

TEST(MektoViewLayout, TheFirstUpdateSizesTheFrameAndPlacesEveryPart)
{
    // The sizes are for 96 dpi. The frame with a banner is 312 pixels wider: 300 for the banner
    // and 12 for its margin.
    struct Case {
        bool banner;
        int frameWidth;
        UINT picture;
    };
    for (const Case& c : {Case {false, 418, IDP_KXV_TOP_RUNNING}, Case {true, 730, IDP_KXV_BANNER_RUNNING}}) {
        SCOPED_TRACE(c.banner ? "with banner" : "without banner");
        ViewHost host(c.banner);
        CRect frame;
        ::GetWindowRect(host.frameWindow(), &frame);
        EXPECT_EQ(c.frameWidth, frame.Width());
        EXPECT_EQ(438, frame.Height());
        // A client edge would take a border off the view's client area, and the exact rectangles
        // below would no longer fit.
        EXPECT_FALSE(::GetWindowLongPtrW(host.view->m_hWnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);

        CRect client;
        ::GetClientRect(host.view->m_hWnd, &client);
        EXPECT_EQ(CRect(0, 0, client.Width(), 80), RectInParent(host.view->GetTopView()->m_hWnd));
        EXPECT_EQ(c.picture, host.view->GetTopView()->GetPictureId());
        // The content area starts where the 80-pixel band ends and is 377 by 271 in both cases.
        // The banner widens the frame to the right without moving or stretching this part.
        EXPECT_EQ(CRect(12, 80, 389, 351), RectInParent(host.view->GetContentView()->m_hWnd));
        EXPECT_TRUE(Visible(host.progressPage()));
        EXPECT_FALSE(Visible(host.resultPage()));

        const CRect cancel = RectInParent(host.item(IDCANCEL));
        EXPECT_EQ(389, cancel.right);
        EXPECT_EQ(client.bottom - 12, cancel.bottom);
        // These three buttons share one place, 8 pixels to the left of Cancel, and take turns in
        // it. If two were visible at once, one would cover the other.
        for (int id : {IDC_KXV_PAUSE, IDC_KXV_RESTART, IDC_KXV_OPEN_FOLDER}) {
            EXPECT_EQ(cancel.left - 8, RectInParent(host.item(id)).right) << id;
            EXPECT_EQ(cancel.bottom, RectInParent(host.item(id)).bottom) << id;
        }
        EXPECT_EQ(12, RectInParent(host.item(IDC_KXV_DELETE)).left);
        EXPECT_TRUE(Visible(host.item(IDC_KXV_PAUSE)));
        for (int id : {IDC_KXV_DELETE, IDC_KXV_RESTART, IDC_KXV_OPEN_FOLDER})
            EXPECT_FALSE(Visible(host.item(id))) << id;

        // The banner is placed from the right edge: from width - 312 to width - 12 is 300 pixels,
        // from 136 to 386 is 250. Without a banner the control must not exist at all; being hidden
        // is not enough.
        if (c.banner)
            EXPECT_EQ(CRect(client.Width() - 312, 136, client.Width() - 12, 386), RectInParent(host.item(IDC_KXV_BANNER)));
        else
            EXPECT_EQ(nullptr, host.item(IDC_KXV_BANNER));

        // The Delete button's tip comes on demand from the view.
        ASSERT_NE(nullptr, host.view->GetToolTip());
        EXPECT_EQ(1, ::SendMessageW(host.view->GetToolTip(), TTM_GETTOOLCOUNT, 0, 0));
        // The request is built by hand, as the tooltip control would send it when it is about to
        // appear. idFrom holds the button's window handle instead of a control id, the form used
        // for a tool that is a whole window.
        NMTTDISPINFOW tip {};
        tip.hdr.hwndFrom = host.view->GetToolTip();
        tip.hdr.idFrom = reinterpret_cast<UINT_PTR>(host.item(IDC_KXV_DELETE));
        tip.hdr.code = TTN_GETDISPINFOW;
        host.send(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
        // Has to stop the test here, because building a std::wstring from a null pointer is
        // undefined.
        ASSERT_NE(nullptr, tip.lpszText);
        EXPECT_EQ(L"Deletes the original compressed file. You can restore deleted files from the Recycle Bin.",
                  std::wstring(tip.lpszText));
    }
}

TEST(MektoViewLayout, TheTopPictureFollowsBannerProtectionAndState)
{
    // The four ids of a row are consecutive, but not in the order of these fields: done is running
    // + 1, failed is + 2 and partial is + 3. The first row gives 1039, 1040, 1041 for failed and
    // 1042 for partial.
    struct Case {
        bool banner;
        bool protection;
        UINT running, done, partial, failed;
    };
    for (const Case& c : {Case {true, false, 1039, 1040, 1042, 1041}, Case {true, true, 1048, 1049, 1051, 1050},
                          Case {false, false, 1031, 1032, 1034, 1033}, Case {false, true, 1044, 1045, 1047, 1046}}) {
        SCOPED_TRACE(c.running);
        for (WPARAM state : {0, 1})
            EXPECT_EQ(c.running, CMektoTopView::PictureForState(c.banner, c.protection, state));
        EXPECT_EQ(c.done, CMektoTopView::PictureForState(c.banner, c.protection, 2));
        EXPECT_EQ(c.partial, CMektoTopView::PictureForState(c.banner, c.protection, 3));
        for (WPARAM state : {4, 5, 6})
            EXPECT_EQ(c.failed, CMektoTopView::PictureForState(c.banner, c.protection, state));
        // Every picture is in the program's resources and loads.
        for (UINT id : {c.running, c.done, c.partial, c.failed})
            EXPECT_NE(nullptr, ::FindResourceW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), L"PNG")) << id;
    }
    // The loop above checks the static choice alone. This part checks that a real view passes on
    // its protection flag and the job's result: without a banner, protected and partial gives
    // 1047.
    ViewHost host(false, true);
    host.endJob(3, {});
    EXPECT_EQ(1047u, host.view->GetTopView()->GetPictureId());
}

TEST(MektoViewProgress, PercentTimesAndItemTextReachTheProgressPage)
{
    ViewHost host(false);
    const HWND page = host.progressPage();
    const HWND bar = ::GetDlgItem(page, IDC_KXV_PROGRESS);

    host.send(WM_KX_VIEW_PERCENT, 42);
    EXPECT_EQ(L"Total (42%)", TextOf(::GetDlgItem(page, IDC_KXV_TOTAL)));
    EXPECT_EQ(42, ::SendMessageW(bar, PBM_GETPOS, 0, 0));

    // Whole hours past a day are not wrapped.
    const MektoTimes times {3723000, 90061001};
    // 3723000 ms are 3723 s, or 1 h 2 min 3 s. 90061001 ms are 25 h 1 min 1 s, and the odd
    // millisecond is dropped.
    host.send(WM_KX_VIEW_TIMES, 0, reinterpret_cast<LPARAM>(&times));
    EXPECT_EQ(L"[01:02:03 / 25:01:01]", TextOf(::GetDlgItem(page, IDC_KXV_TIME)));

    const HWND current = ::GetDlgItem(page, IDC_KXV_CURRENT_FILE);
    host.send(WM_KX_VIEW_ITEM_TEXT, 0, reinterpret_cast<LPARAM>(L"docs\\a.txt"));
    EXPECT_EQ(L"docs\\a.txt", TextOf(current));
    std::wstring longPath;
    // Ten names of 8 characters and twenty of 9, backslash included, make 260. With the file name
    // the path has 268 characters, too many for the text field.
    for (int i = 0; i < 30; ++i)
        longPath += L"folder" + std::to_wstring(i) + L"\\";
    longPath += L"last.txt";
    host.send(WM_KX_VIEW_ITEM_TEXT, 0, reinterpret_cast<LPARAM>(longPath.c_str()));
    const std::wstring shown = TextOf(current);
    EXPECT_LT(shown.size(), longPath.size());
    EXPECT_NE(std::wstring::npos, shown.find(L"...")) << "shortened in the middle";
    // The file name must survive in full, since it tells the user most. An ellipsis at the end of
    // the text would pass the two checks above and fail here.
    EXPECT_EQ(L"last.txt", shown.substr(shown.size() - 8));
}

TEST(MektoViewProgress, TheBarFollowsBusyErrorPausedAndNormal)
{
    ViewHost host(false);
    const HWND bar = ::GetDlgItem(host.progressPage(), IDC_KXV_PROGRESS);
    BarRecorder recorder(bar);

    // State 1 is busy, when there is no percentage to show and the bar runs as a marquee.
    host.send(WM_KX_VIEW_PROGRESS_STATE, 1);
    EXPECT_TRUE(recorder.marquee());
    // The first percent shows the bar's position again.
    host.send(WM_KX_VIEW_PERCENT, 10);
    EXPECT_FALSE(recorder.marquee());
    EXPECT_EQ(10, ::SendMessageW(bar, PBM_GETPOS, 0, 0));

    struct Case {
        WPARAM state;
        int barState;
    };
    // Each state is reached from busy, so the test also sees that it ends the marquee. Normal
    // comes last: the bar was paused just before, so PBST_NORMAL must really have been requested.
    for (const Case& c : {Case {2, PBST_ERROR}, Case {3, PBST_PAUSED}, Case {0, PBST_NORMAL}}) {
        host.send(WM_KX_VIEW_PROGRESS_STATE, 1);
        host.send(WM_KX_VIEW_PROGRESS_STATE, c.state);
        EXPECT_FALSE(recorder.marquee()) << c.state;
        EXPECT_EQ(c.barState, recorder.lastState()) << c.state;
    }
    // Unknown states change nothing.
    host.send(WM_KX_VIEW_PROGRESS_STATE, 3);
    // Paused is set first on purpose. A view that treated an unknown state as normal would change
    // the bar, and the next check would notice.
    host.send(WM_KX_VIEW_PROGRESS_STATE, 9);
    EXPECT_EQ(PBST_PAUSED, recorder.lastState());
}

TEST(MektoViewResult, FailuresGatherAtTheTopNewestFirst)
{
    ViewHost host(false);
    host.itemResult(L"first.txt", E_ACCESSDENIED);
    host.itemResult(L"second.txt", KX_E_WRONG_PASSWORD);
    host.itemResult(L"third.txt", S_OK);
    // A CRC error reported by the format handler alone is a failure too.
    host.itemResult(L"crc.bin", S_OK, 3);
    host.endJob(3, {});

    const HWND list = host.list();
    // Stops the test if the count is wrong, because the checks below read rows 0 to 3.
    ASSERT_EQ(4, ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    const std::vector<std::wstring> paths {CellText(list, 0, 0), CellText(list, 1, 0), CellText(list, 2, 0),
                                           CellText(list, 3, 0)};
    // Failures come first, the latest on top, then the success: crc.bin, second.txt, first.txt,
    // third.txt. The extra parentheses keep the preprocessor from splitting the braced list into
    // macro arguments at its commas.
    EXPECT_EQ((std::vector<std::wstring> {L"crc.bin", L"second.txt", L"first.txt", L"third.txt"}), paths);
    EXPECT_EQ(ErrorText(KX_E_WRONG_PASSWORD), CellText(list, 1, 1));
    EXPECT_NE(std::wstring::npos, CellText(list, 1, 1).find(L"(A053008E)"));
    EXPECT_EQ(ErrorText(E_ACCESSDENIED), CellText(list, 2, 1));
    // The HRESULT of this item was S_OK, so the text has to be derived from the handler's code 3,
    // which is shown as the system's CRC error.
    EXPECT_EQ(ErrorText(HRESULT_FROM_WIN32(ERROR_CRC)), CellText(list, 0, 1));
    EXPECT_EQ(L"Succeeded", CellText(list, 3, 1));
    // Image 1 marks a failure and image 0 a success; the order matches the rows above.
    EXPECT_EQ((std::vector<int> {1, 1, 1, 0}),
              (std::vector<int> {ImageOf(list, 0), ImageOf(list, 1), ImageOf(list, 2), ImageOf(list, 3)}));

    // Failures: the summary alone, without time and size.
    EXPECT_EQ(L"Total 4 (1 success / 3 failed)", TextOf(::GetDlgItem(host.resultPage(), IDC_KXV_SUMMARY)));
    EXPECT_EQ(L"", TextOf(::GetDlgItem(host.resultPage(), IDC_KXV_TIME)));

    wchar_t heading[64] {};
    HDITEMW column {};
    column.mask = HDI_TEXT;
    column.pszText = heading;
    column.cchTextMax = 64;
    const auto header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
    ::SendMessageW(header, HDM_GETITEMW, 0, reinterpret_cast<LPARAM>(&column));
    EXPECT_EQ(L"Path", std::wstring(heading));
    ::SendMessageW(header, HDM_GETITEMW, 1, reinterpret_cast<LPARAM>(&column));
    EXPECT_EQ(L"Result", std::wstring(heading));
    // The columns share the list's final width; the Result column is as wide
    // as its longest failure text, so each reason can be read, and the path
    // keeps at least 40 %.
    CRect listClient;
    ::GetClientRect(list, &listClient);
    // Checked together with the path column: the result column may grow with its texts, but not so
    // far that the path drops below 40 % of the list, and it keeps at least 25 % itself.
    const LRESULT resultWidth = ::SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0);
    EXPECT_GE(::SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), listClient.Width() * 40 / 100);
    EXPECT_GE(resultWidth, listClient.Width() * 25 / 100);
    // Rows 0 to 2 are the failures. Their texts set the width of the column; the success in row 3
    // is left out.
    for (int row = 0; row < 3; ++row) {
        const std::wstring reason = CellText(list, row, 1);
        // LVM_GETSTRINGWIDTHW measures the bare text without the cell's padding. The column has to
        // be strictly wider, or the list would cut the text off with an ellipsis.
        EXPECT_GT(resultWidth, ::SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(reason.c_str())))
            << row;
    }
}

TEST(MektoViewResult, AFullySuccessfulJobShowsTimeAndSizeOfItsArchives)
{
    struct Case {
        const char* name;
        int successes;
        std::vector<MektoArchiveTotals> totals;
        const wchar_t* summary;
        std::uint64_t bytes;
        const wchar_t* clock;
    };
    // Totals of several archives are added before they are formatted: 61000 + 1500 = 62500 ms,
    // shown as 00:01:02 with the half second dropped, and 2048 + 1024 = 3072 bytes.
    const std::vector<Case> cases {
        {"two archives", 2, {{61000, 2048}, {1500, 1024}}, L"Total 2 (2 success / 0 failed)", 3072, L"00:01:02"},
        // Cancelled before the first item: nothing failed, so zeros are shown.
        {"cancelled at once", 0, {}, L"Total 0 (0 success / 0 failed)", 0, L"00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewHost host(false);
        for (int i = 0; i < c.successes; ++i)
            host.itemResult(L"item" + std::to_wstring(i), S_OK);
        // Unlike the other messages, this one carries a heap copy that the test does not delete:
        // ownership goes to the view with the message. The address of a local variable must not be
        // sent here.
        for (const MektoArchiveTotals& totals : c.totals)
            host.send(WM_KX_VIEW_ARCHIVE_TOTALS, 0, reinterpret_cast<LPARAM>(new MektoArchiveTotals(totals)));
        // Result 2 is a fully successful job. 5 stands in for the cancelled one, which has no rows
        // and therefore no failures either.
        host.endJob(c.successes ? 2 : 5, {});
        EXPECT_EQ(c.summary, TextOf(::GetDlgItem(host.resultPage(), IDC_KXV_SUMMARY)));
        std::wstring size;
        FormatByteSize(static_cast<std::int64_t>(c.bytes), size);
        EXPECT_EQ(std::wstring(c.clock) + L" / " + size, TextOf(::GetDlgItem(host.resultPage(), IDC_KXV_TIME)));
    }
}

TEST(MektoViewResult, TheEndOfTheJobTurnsTheButtonsAndOffersDeletionOnlyForRealArchives)
{
    // The files are really created, because the offer depends on what is on the disk and not just
    // on the names.
    MektoTest::ScratchFolder folder;
    const std::wstring zip = folder.WriteFile(L"x.zip", "data");
    const std::wstring sevenZip = folder.WriteFile(L"x.7z", "data");
    const std::wstring tarGz = folder.WriteFile(L"x.tar.gz", "data");
    const std::wstring tar = folder.WriteFile(L"x.TAR", "data");
    const std::wstring noDot = folder.WriteFile(L"archive", "data");
    const std::wstring missing = folder / L"gone.zip";
    // A folder with an archive's extension: it exists and its name fits, so the case fails unless
    // files and folders are told apart.
    const std::wstring dottedFolder = folder / L"dir.zip";
    ::CreateDirectoryW(dottedFolder.c_str(), nullptr);

    struct Case {
        const char* name;
        WPARAM result;
        std::vector<std::wstring> archives;
        bool offered;
    };
    // A tar is refused when it is the single archive, whatever the case of its extension. In a
    // list of several, one existing file is enough, even a tar: {tar, missing} is offered, while
    // {missing, dottedFolder} has no file left and is not.
    const std::vector<Case> cases {
        {"one zip", 2, {zip}, true},
        {"one 7z", 2, {sevenZip}, true},
        {"one tar.gz", 2, {tarGz}, true},
        {"one tar, any case", 2, {tar}, false},
        {"no extension", 2, {noDot}, true},
        {"a partial job", 3, {zip}, false},
        {"a missing archive", 2, {missing}, false},
        {"a folder", 2, {dottedFolder}, false},
        {"no archive", 2, {}, false},
        {"a tar among others", 2, {tar, missing}, true},
        {"none left", 2, {missing, dottedFolder}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The function judges just the files; the job's result and an empty list are ruled out
        // before it is called. The line repeats that condition, so the expectation is tested once
        // against the function and once against the view's button.
        EXPECT_EQ(c.offered, c.result == 2 && !c.archives.empty() && ShouldOfferArchiveDeletion(c.archives));
        ViewHost host(false);
        host.endJob(c.result, c.archives);
        EXPECT_EQ(c.offered, Visible(host.item(IDC_KXV_DELETE)));
        // Offered for a 7z or a tar.gz as well: the button names no format.
        EXPECT_EQ(L"Delete archive", TextOf(host.item(IDC_KXV_DELETE)));
        EXPECT_FALSE(Visible(host.item(IDC_KXV_PAUSE)));
        EXPECT_FALSE(Visible(host.item(IDC_KXV_RESTART)));
        EXPECT_TRUE(Visible(host.item(IDC_KXV_OPEN_FOLDER)));
        EXPECT_EQ(L"Close", TextOf(host.item(IDCANCEL)));
        EXPECT_FALSE(Visible(host.progressPage()));
        EXPECT_TRUE(Visible(host.resultPage()));
        EXPECT_TRUE(host.view->IsFinished());
    }

    ViewHost host(false);
    host.endJob(2, {zip});
    // After the deletion the button is expected to be disabled, so a second request for the same
    // archives cannot be clicked.
    host.send(WM_KX_VIEW_ARCHIVES_DELETED);
    EXPECT_FALSE(::IsWindowEnabled(host.item(IDC_KXV_DELETE)));

    // A failed row keeps the archive even when the job was reported whole.
    ViewHost damaged(false);
    // The job's result says success and the zip exists, so this row is the one reason not to offer
    // the deletion. It guards the user's only intact copy of data that came out damaged.
    damaged.itemResult(L"crc.bin", S_OK, 3);
    damaged.endJob(2, {zip});
    EXPECT_FALSE(Visible(damaged.item(IDC_KXV_DELETE)));
}

TEST(MektoViewButtons, EachButtonAsksTheFrameAndPauseAndRestartTakeTurns)
{
    ViewHost host(false);
    BarRecorder recorder(::GetDlgItem(host.progressPage(), IDC_KXV_PROGRESS));

    host.click(IDC_KXV_PAUSE);
    EXPECT_FALSE(Visible(host.item(IDC_KXV_PAUSE)));
    EXPECT_TRUE(Visible(host.item(IDC_KXV_RESTART)));
    EXPECT_EQ(PBST_PAUSED, recorder.lastState());
    host.click(IDC_KXV_RESTART);
    EXPECT_TRUE(Visible(host.item(IDC_KXV_PAUSE)));
    EXPECT_FALSE(Visible(host.item(IDC_KXV_RESTART)));
    EXPECT_EQ(PBST_NORMAL, recorder.lastState());
    host.click(IDCANCEL);

    // Escape as the message loop hands it round, from the window that has
    // the keyboard upwards: in the band or the content area it is Cancel, in
    // the result list it stays with its page.
    auto escape = [](HWND target) {
        // The target window is set in the message itself, so the keyboard focus plays no part. As
        // in MFC's loop, PreTranslateMessage comes first and climbs from the target through its
        // parents; the message is dispatched when none of them has taken it.
        MSG message {target, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
        if (!AfxGetThread()->PreTranslateMessage(&message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    };
    escape(host.view->GetTopView()->m_hWnd);
    escape(host.view->GetContentView()->m_hWnd);
    escape(host.list());
    escape(host.progressPage());
    // Five requests from seven actions: pause, restart, the Cancel click, and Escape in the band
    // and in the content area. Escape in the result list and on the progress page adds nothing.
    EXPECT_EQ((std::vector<UINT> {WM_USER + 40, WM_USER + 41, WM_USER + 43, WM_USER + 43, WM_USER + 43}),
              host.frame->requests);

    // Starts a new sequence, so the checks after the end of the job do not depend on the requests
    // before it.
    host.frame->requests.clear();
    host.endJob(2, {});
    host.click(IDC_KXV_OPEN_FOLDER);
    // The Delete button is hidden here because the job had no archives. click() sends WM_COMMAND
    // straight to the view, so the request goes out regardless of the button's visibility.
    host.click(IDC_KXV_DELETE);
    host.click(IDCANCEL);
    escape(host.view->GetTopView()->m_hWnd);
    escape(host.list());
    // Once the job has ended, Cancel and Escape ask for WM_USER + 44 instead of WM_USER + 43. The
    // four entries are open folder, delete, the Cancel click and Escape in the band; Escape in the
    // list again adds none.
    EXPECT_EQ((std::vector<UINT> {WM_USER + 42, WM_USER + 39, WM_USER + 44, WM_USER + 44}), host.frame->requests);
}

TEST(MektoViewTemplates, TheKoreanTemplatesHaveTheEnglishControls)
{
    const LANGID english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    const LANGID korean = MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN);
    for (const UINT id : {IDD_KXV_TOP_BANNER, IDD_KXV_CONTENT, IDD_KXV_PROGRESS, IDD_KXV_RESULT, IDD_KXV_VIEW_BANNER,
                          IDD_KXV_VIEW, IDD_KXV_TOP}) {
        SCOPED_TRACE(id);
        const std::vector<DWORD> englishIds = ControlIds(id, english);
        // Two empty lists would be equal, so without this check a template that cannot be found in
        // either language would pass.
        ASSERT_FALSE(englishIds.empty());
        // Vectors compare element by element, so the controls must also come in the same order,
        // which in a dialog template is the tab order.
        EXPECT_EQ(englishIds, ControlIds(id, korean));
    }
    EXPECT_NE(nullptr, ::FindResourceW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDP_KXV_MARK), L"PNG"));
    // Path shares its block of sixteen strings with texts of other resource
    // files: the linker keeps all of them.
    EXPECT_EQ(L"Name", LoadKestrixString(101));
    // Windows stores strings in blocks of sixteen consecutive ids; the one with 101 and 103 spans
    // 96 to 111. The neighbours are checked along with Path because a lost block entry would show
    // up as an empty text.
    EXPECT_EQ(L"Path", LoadKestrixString(IDS_KXV_PATH));
    EXPECT_EQ(L"Size", LoadKestrixString(103));
}

// The mean colour of an icon's opaque pixels at 16 x 16.
RGBQUAD MeanIconColour(UINT id)
{
    // Stays black if the icon cannot be loaded or has no opaque pixel. The colour comparisons in
    // the test then fail, so an absent icon is not taken for a good one.
    RGBQUAD mean {};
    auto icon = static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, 0));
    // GetIconInfo creates copies of the colour and mask bitmaps. They belong to the caller and are
    // deleted below, apart from the icon itself.
    ICONINFO info {};
    if (!icon || !::GetIconInfo(icon, &info))
        return mean;
    BITMAPINFO format {};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = 16;
    // A negative height asks for rows from top to bottom. With 32 bits per pixel a row needs no
    // padding, so 16 x 16 pixels fill the 256 elements exactly.
    format.bmiHeader.biHeight = -16;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    std::vector<RGBQUAD> pixels(256);
    HDC dc = ::GetDC(nullptr);
    ::GetDIBits(dc, info.hbmColor, 0, 16, pixels.data(), &format, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, dc);
    unsigned sums[3] {}, count = 0;
    for (const RGBQUAD& pixel : pixels) {
        // For 32-bit pixels the fourth byte holds the alpha value. Pixels below 200, the
        // transparent background and the soft edges, would pull the mean away from the icon's own
        // colour.
        if (pixel.rgbReserved < 200)
            continue;
        sums[0] += pixel.rgbRed;
        sums[1] += pixel.rgbGreen;
        sums[2] += pixel.rgbBlue;
        ++count;
    }
    // Avoids a division by zero when no pixel was opaque enough.
    if (count) {
        mean.rgbRed = static_cast<BYTE>(sums[0] / count);
        mean.rgbGreen = static_cast<BYTE>(sums[1] / count);
        mean.rgbBlue = static_cast<BYTE>(sums[2] / count);
    }
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    ::DestroyIcon(icon);
    return mean;
}

// Icon images are numbered per resource file; the result icons must show
// their own images, not those of another file's icons (the program's orange one).
TEST(MektoViewTemplates, TheResultIconsShowTheirOwnImages)
{
    const RGBQUAD failure = MeanIconColour(IDI_KXV_FAILURE);
    EXPECT_GT(failure.rgbRed, failure.rgbGreen + 40) << "red";
    // Red has about as much green as blue, while orange has clearly more green. Being red enough
    // alone would not tell the two apart. The bytes are promoted to int, so the difference can be
    // negative and abs works.
    EXPECT_LT(std::abs(failure.rgbGreen - failure.rgbBlue), 15) << "red, not orange";
    const RGBQUAD success = MeanIconColour(IDI_KXV_SUCCESS);
    EXPECT_GT(success.rgbGreen, success.rgbRed + 40) << "green";
    EXPECT_GT(success.rgbGreen, success.rgbBlue + 40) << "green";
}

// ---------------------------------------------------------------- services

std::vector<std::string> TakeCalls(const std::wstring& record)
{
    // Reading also empties the record: the file is deleted afterwards, so each check sees just the
    // calls made since the one before. If nothing was recorded there is no file, and the list is
    // empty.
    std::vector<std::string> lines;
    {
        // The inner block closes the stream before the file is deleted, as Windows would refuse to
        // delete it while it is open. The braces around the path are needed too: with parentheses
        // the line would declare a function.
        std::ifstream file {std::filesystem::path(record)};
        std::string line;
        while (std::getline(file, line))
            lines.push_back(line);
    }
    ::DeleteFileW(record.c_str());
    return lines;
}

TEST(MektoViewServices, TheViewRecordsUsageAndHostsTheBannerArea)
{
    MektoTest::ScratchFolder folder;
    const std::wstring record = folder / L"calls.txt";
    // Names under .invalid are reserved and do not resolve, so the test cannot reach a real
    // server.
    folder.WriteFile(L"Services.ini", "[Banner]\r\nCookie1=c1.invalid\r\nCookie2=c2.invalid\r\nCookie3=c3.invalid\r\n"
                                      "Cookie4=c4.invalid\r\nCookie5=c5.invalid\r\nCookie6=c6.invalid\r\n"
                                      "Link=https://link.invalid/\r\nAdEvent=https://event.invalid/\r\n");
    SetServiceSettingsPath(folder / L"Services.ini");
    ::SetEnvironmentVariableW(L"MEKTO_SERVICE_RECORD", record.c_str());
    const std::wstring services = std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\recording-services\\";
    ASSERT_TRUE(CVySTSLibrary::GetInstance().Load(services + L"VySTS.dll"));
    ASSERT_TRUE(CVyBannerLibrary::GetInstance().Load(services + L"VyAd.dll"));
    // Throws away what was recorded while the libraries were loading; the first comparison is to
    // contain just the calls made by the view.
    TakeCalls(record);

    const std::wstring program = GetProgramFilePath();
    std::string picture;
    // The recorded lines are narrow text, so the expected path beside the program is converted
    // before it is compared.
    WideToAnsiString(program.substr(0, program.find_last_of(L'\\')) + L"\\Banner\\300x250.png", picture);
    {
        ViewHost host(true);
        // The order counts as well: the usage record comes first, then the area of 300 by 250 is
        // created and then scaled. The scale of 100 is a percentage and fits a screen at 96 dpi.
        EXPECT_EQ((std::vector<std::string> {"VySTS_ExecuteAction|Qvt1217_002",
                                             "VyBanner_CreateAreaEx|1|300|250|https://link.invalid/|"
                                             "https://link.invalid/|https://link.invalid/|" + picture +
                                                 "|https://event.invalid/",
                                             "VyBanner_SetScale|1|100"}),
                  TakeCalls(record));
        // Must hold before front() is called below, which is undefined for an empty list.
        ASSERT_EQ(1u, CVyBannerLibrary::GetInstance().GetAreas().size());
        EXPECT_EQ(host.item(IDC_KXV_BANNER), CVyBannerLibrary::GetInstance().GetAreas().front());

        host.click(IDC_KXV_DELETE);
        host.click(IDC_KXV_OPEN_FOLDER);
        host.click(IDC_KXV_PAUSE);
        // Three clicks leave two records, so not every button is counted as usage.
        EXPECT_EQ((std::vector<std::string> {"VySTS_ExecuteAction|Qvt1124_001", "VySTS_ExecuteAction|Qvt80_080"}),
                  TakeCalls(record));
    }
    // The area goes with the window.
    EXPECT_EQ((std::vector<std::string> {"VyBanner_DeleteArea|1"}), TakeCalls(record));
    EXPECT_TRUE(CVyBannerLibrary::GetInstance().GetAreas().empty());
    ::SetEnvironmentVariableW(L"MEKTO_SERVICE_RECORD", nullptr);
    // The settings path and the variable apply to the whole process, so both are taken back for
    // tests that run later in it.
    SetServiceSettingsPath(L"");
}

// ---------------------------------------------------------------- 144 dpi

constexpr wchar_t kDpiChildVariable[] = L"MEKTO_VIEW_DPI_CHILD";

// Run by the test below in a process that starts with the prefix at 144 dpi.
TEST(MektoViewDpiChild, TheBannerWindowScales)
{
    // The variable is both switch and message: if it is set, the test runs, and its value names
    // the file that reports back. In an ordinary run it is absent and the test is skipped.
    wchar_t marker[MAX_PATH] {};
    if (!::GetEnvironmentVariableW(kDpiChildVariable, marker, MAX_PATH))
        GTEST_SKIP() << "run by MektoViewDpi in a process of its own";
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    // Ends the test if the process did not start at 144 dpi. The marker is then not written and
    // the measurements below are not tried.
    ASSERT_EQ(144, dpi);
    ViewHost host(true);
    CRect frame;
    ::GetWindowRect(host.frameWindow(), &frame);
    // All expected values are the 96 dpi ones times 1.5: 730 becomes 1095 and 438 becomes 657.
    EXPECT_EQ(1095, frame.Width());
    EXPECT_EQ(657, frame.Height());
    // Halves are rounded up: 389 x 1.5 = 583.5 gives 584 and 351 x 1.5 = 526.5 gives 527, while 12
    // and 80 become 18 and 120.
    EXPECT_EQ(CRect(18, 120, 584, 527), RectInParent(host.view->GetContentView()->m_hWnd));
    CRect client;
    ::GetClientRect(host.view->m_hWnd, &client);
    // 312, 136, 12 and 386 become 468, 204, 18 and 579, so the banner measures 450 by 375.
    EXPECT_EQ(CRect(client.Width() - 468, 204, client.Width() - 18, 579), RectInParent(host.item(IDC_KXV_BANNER)));
    // Tells the parent that the measuring ran (a skipped run ends with 0 too).
    ::CloseHandle(::CreateFileW(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
}

TEST(MektoViewDpi, At144DotsPerInchTheBannerWindowMeasures1095By657)
{
    wchar_t program[MAX_PATH] {};
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    // The program's path is quoted because it may contain spaces. The filter runs the measuring
    // test alone; otherwise the child would reach this test too and start a child of its own.
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\" --gtest_filter=MektoViewDpiChild.*";
    MektoTest::ScratchFolder folder;
    const std::wstring marker = folder / L"measured";
    // Starts as a failure, so an exit code that could not be read is not taken for success.
    DWORD exitCode = 1;
    {
        // The system reads the dpi when a process starts.
        DesktopDpi dpi(144);
        ::SetEnvironmentVariableW(kDpiChildVariable, marker.c_str());
        STARTUPINFOW startup {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process {};
        // The child gets a copy of this process's environment at the moment it is created, so the
        // variable is set before and can be cleared right after. The command line is passed
        // through data() because CreateProcessW may write to that buffer.
        ASSERT_TRUE(::CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                     &startup, &process));
        ::SetEnvironmentVariableW(kDpiChildVariable, nullptr);
        ::WaitForSingleObject(process.hProcess, 120000);
        ::GetExitCodeProcess(process.hProcess, &exitCode);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    // If the child is still running after the two minutes allowed, its exit code reads as
    // STILL_ACTIVE, 259, and this check fails as well.
    EXPECT_EQ(0u, exitCode) << "the 144 dpi run failed; its output is above";
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(marker.c_str())) << "the 144 dpi run did not measure";
}

// ---------------------------------------------------------------- pictures

// Leaves the window up for a screenshot when MEKTO_VIEW_SCREENSHOT names the
// page ("progress" or "result") and MEKTO_VIEW_HOLD_MS how long to show it.
TEST(MektoViewScreenshot, Hold)
{
    const char* page = std::getenv("MEKTO_VIEW_SCREENSHOT");
    const char* hold = std::getenv("MEKTO_VIEW_HOLD_MS");
    if (!page || !hold)
        GTEST_SKIP() << "only for taking screenshots";
    ViewHost host(std::getenv("MEKTO_VIEW_BANNER") != nullptr);
    ::SetWindowTextW(host.frameWindow(), L"42% sample.zip(1/3)- Mekto");
    host.send(WM_KX_VIEW_PERCENT, 42);
    const MektoTimes times {12000, 31000};
    host.send(WM_KX_VIEW_TIMES, 0, reinterpret_cast<LPARAM>(&times));
    host.send(WM_KX_VIEW_ITEM_TEXT, 0, reinterpret_cast<LPARAM>(L"sample\\docs\\2026\\reports\\quarterly-summary.txt"));
    host.itemResult(L"sample\\readme.txt", S_OK);
    host.itemResult(L"sample\\secret.doc", KX_E_WRONG_PASSWORD);
    host.itemResult(L"sample\\data.bin", S_OK, 3);
    host.itemResult(L"sample\\notes.txt", S_OK);
    // The rows are sent in either case but are seen just on the result page. Any other page name
    // leaves the job running and the progress page on view.
    if (std::string(page) == "result")
        host.endJob(3, {});
    const DWORD end = ::GetTickCount() + static_cast<DWORD>(std::atoi(hold));
    // The tick count starts again at zero after about 49.7 days. Taking the difference first and
    // reading it as signed keeps the comparison right across that point; comparing the two values
    // directly would end the wait at once or far too late.
    while (static_cast<LONG>(end - ::GetTickCount()) > 0) {
        MSG message;
        // Fetches whatever is waiting without blocking, so the window keeps painting and the time
        // limit is still checked. The short sleep outside this loop keeps the wait from using a
        // whole processor core.
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::Sleep(10);
    }
}

} // namespace
