// The OLE data source's cache and data object, the header and extended combo
// classes, and the tool-tip hook: hit testing on mouse messages and the
// routing of the tool-tip control's notifications to the window.

#include "compat/afx/Afx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class CTestApp : public CWinApp {
public:
    CTestApp() : CWinApp(L"FrameworkOleTests") {}
};
// Built during static initialisation, so it exists before the first test runs.
// PreTranslateMouseMove feeds its messages through this object.
CTestApp theApp;

// Copies the text into a movable block, terminating null included: "first" takes 6 *
// sizeof(wchar_t) bytes. The caller must hand the handle on or free it. The tests never free a
// block once it is given to CacheGlobalData.
HGLOBAL GlobalText(const wchar_t* text)
{
    const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    HGLOBAL global = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    std::memcpy(::GlobalLock(global), text, bytes);
    ::GlobalUnlock(global);
    return global;
}

// The string is built while the block is locked, so it stays valid after the medium is released.
// The medium must hold a global handle to null-terminated wide text, and it still belongs to the
// caller.
std::wstring TextOf(const STGMEDIUM& medium)
{
    std::wstring text(static_cast<const wchar_t*>(::GlobalLock(medium.hGlobal)));
    ::GlobalUnlock(medium.hGlobal);
    return text;
}

// A data object that stands in for the framework's, counting its calls.
class ReplacementObject : public IDataObject {
public:
    explicit ReplacementObject(COleDataSource& source) : m_source(source) {}
    int calls = 0;
    // Answers any interface id with the same pointer, which is enough for callers that ask for
    // IDataObject or IUnknown.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = this;
        return S_OK;
    }
    // Both counts are constants because the object lives on the test's stack: no Release may
    // delete it, and its scope decides its lifetime.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* m) override
    {
        // Counted before forwarding, so the test can tell that the read came through here and not
        // straight from the cache. The framework's own object has to be asked by name, since
        // GetDataObject(TRUE) would return this replacement and recurse without end.
        ++calls;
        return m_source.GetFrameworkDataObject()->GetData(f, m);
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    COleDataSource& m_source;
};

TEST(OleDataSource, CachedFormatsAreReadAsCopiesAndUnknownOnesRefused)
{
    COleDataSource source;
    source.CacheGlobalData(CF_UNICODETEXT, GlobalText(L"first"));
    source.CacheGlobalData(CF_UNICODETEXT, GlobalText(L"second"));
    EXPECT_EQ(1, source.CachedFormatCount()) << "a format cached again replaces the earlier medium";

    IDataObject* object = source.GetDataObject();
    // Asks for the whole content (index -1) as a global memory handle, the form in which the text
    // was cached.
    FORMATETC text {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(S_OK, object->QueryGetData(&text));
    STGMEDIUM medium {};
    ASSERT_EQ(S_OK, object->GetData(&text, &medium));
    EXPECT_EQ(L"second", TextOf(medium));
    ::ReleaseStgMedium(&medium);
    // The copy was the reader's: the cache still answers.
    ASSERT_EQ(S_OK, object->GetData(&text, &medium));
    ::ReleaseStgMedium(&medium);

    // This format was never cached, so both the query and the read must fail with the same code.
    FORMATETC bitmap {CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    EXPECT_EQ(DV_E_FORMATETC, object->QueryGetData(&bitmap));
    EXPECT_EQ(DV_E_FORMATETC, object->GetData(&bitmap, &medium));
    // SetData is called with its release flag TRUE, but ownership passes only when the call
    // succeeds. As a refusal is expected, the test still owns the block and releases it itself.
    STGMEDIUM offered {TYMED_HGLOBAL, {nullptr}, nullptr};
    offered.hGlobal = GlobalText(L"offered");
    EXPECT_EQ(DV_E_FORMATETC, object->SetData(&text, &offered, TRUE)) << "the framework renders no format";
    ::ReleaseStgMedium(&offered);

    IEnumFORMATETC* formats = nullptr;
    ASSERT_EQ(S_OK, object->EnumFormatEtc(DATADIR_GET, &formats));
    // Room for four entries although one is expected, so a duplicate left by the second caching
    // would show up in the count. Next may report S_FALSE when it returns fewer than asked, hence
    // the check on count and not on its result.
    FORMATETC listed[4] {};
    ULONG count = 0;
    formats->Next(4, listed, &count);
    formats->Release();
    ASSERT_EQ(1u, count);
    EXPECT_EQ(CF_UNICODETEXT, listed[0].cfFormat);

    source.Empty();
    // The interface pointer was fetched before Empty, so this shows that it reads the live cache
    // and not a snapshot.
    EXPECT_EQ(DV_E_FORMATETC, object->QueryGetData(&text));
}

TEST(OleDataSource, AReplacementInterfaceIsWhatOleIsGiven)
{
    COleDataSource source;
    ReplacementObject replacement(source);
    source.SetDataObjectInterface(&replacement);
    source.CacheGlobalData(CF_UNICODETEXT, GlobalText(L"through the replacement"));
    IDataObject* object = source.GetDataObject(TRUE);
    EXPECT_EQ(static_cast<IDataObject*>(&replacement), object);
    FORMATETC text {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium {};
    ASSERT_EQ(S_OK, object->GetData(&text, &medium));
    EXPECT_EQ(L"through the replacement", TextOf(medium));
    ::ReleaseStgMedium(&medium);
    // Exactly one call: the GetData above passed through the replacement, and the forwarded read
    // did not come back to it.
    EXPECT_EQ(1, replacement.calls);
}

// A window with one tool over its top-left quarter whose text it supplies.
class TipWindow : public CWnd {
public:
    std::vector<UINT_PTR> askedFor;
    // Follows the hit-test contract: -1 for no tool, otherwise the tool's id with info filled in.
    // PtInRect leaves out the right and bottom edges, so (99, 49) hits and (100, 50) misses.
    INT_PTR OnToolHitTest(CPoint point, TOOLINFOW* info) const override
    {
        CRect quarter(0, 0, 100, 50);
        if (!quarter.PtInRect(point))
            return -1;
        info->hwnd = m_hWnd;
        info->uId = 77;
        info->rect = quarter;
        // The callback marker stores no text in the tool. The control asks for it with
        // TTN_NEEDTEXT, which is what brings OnNeedText into play.
        info->lpszText = LPSTR_TEXTCALLBACK;
        return 77;
    }

protected:
    afx_msg BOOL OnNeedText(UINT id, NMHDR* header, LRESULT* result)
    {
        askedFor.push_back(id);
        // The literal has static storage, so the pointer is still good when the sender reads it
        // after the handler returns.
        reinterpret_cast<NMTTDISPINFOW*>(header)->lpszText = const_cast<wchar_t*>(L"the quarter");
        *result = 0;
        // TRUE marks the notification as handled and stops further routing. FALSE would let the
        // search for a handler go on.
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TipWindow, CWnd)
    ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTW, 0, 0xFFFF, &TipWindow::OnNeedText)
END_MESSAGE_MAP()

int ToolCount(const CWnd& window)
{
    // A window without a tip control counts as having no tools, so 0 alone can't tell the two
    // states apart. The test therefore checks the control pointer separately.
    return window.GetToolTipCtrl() ? window.GetToolTipCtrl()->GetToolCount() : 0;
}

// Imitates a mouse move as the message loop would see it, but passes it just to
// PreTranslateMessage. Nothing is dispatched to the window procedure, so any effect comes from the
// tool-tip hook.
void PreTranslateMouseMove(CWnd& window, CPoint client)
{
    MSG msg {};
    msg.hwnd = window.m_hWnd;
    msg.message = WM_MOUSEMOVE;
    msg.lParam = MAKELPARAM(client.x, client.y);
    // A real message carries client coordinates in lParam and screen coordinates in pt. The point
    // is stored first and then converted in place: for the borderless window at (50, 50), client
    // (10, 10) becomes (60, 60).
    msg.pt = client;
    window.ClientToScreen(&msg.pt);
    theApp.PreTranslateMessage(&msg);
}

TEST(ToolTipHook, MouseMovesHandTheHitToolToTheControlAndItsRequestsReachTheWindow)
{
    TipWindow window;
    // The popup has no border, so its client area is 200 by 100 and the tool's 100 by 50 rectangle
    // is its top-left quarter.
    ASSERT_TRUE(window.CreateEx(0, nullptr, L"tips", WS_POPUP | WS_VISIBLE, CRect(50, 50, 250, 150), nullptr, 0));
    PreTranslateMouseMove(window, CPoint(10, 10));
    EXPECT_EQ(0, ToolCount(window)) << "tool tips are off until enabled";

    window.EnableToolTips(TRUE);
    PreTranslateMouseMove(window, CPoint(10, 10));
    ASSERT_NE(nullptr, window.GetToolTipCtrl());
    EXPECT_EQ(1, ToolCount(window));
    PreTranslateMouseMove(window, CPoint(20, 20));
    EXPECT_EQ(1, ToolCount(window)) << "the same tool is not added twice";
    // Lies in the client area but beyond the quarter, so OnToolHitTest returns -1.
    PreTranslateMouseMove(window, CPoint(150, 80));
    EXPECT_EQ(0, ToolCount(window)) << "outside every tool the last one is taken away";

    // The request is built by hand and sent as WM_NOTIFY, so the test need not wait for the hover
    // delay or for a tip to appear. The sender is the real tip control, and 77 matches the id that
    // OnToolHitTest gave the tool.
    NMTTDISPINFOW request {};
    request.hdr.hwndFrom = window.GetToolTipCtrl()->m_hWnd;
    request.hdr.idFrom = 77;
    request.hdr.code = TTN_NEEDTEXTW;
    window.SendMessage(WM_NOTIFY, 77, reinterpret_cast<LPARAM>(&request));
    // Comparing the whole vector also proves that the handler ran once and that the earlier mouse
    // moves asked for no text.
    EXPECT_EQ(std::vector<UINT_PTR> {77}, window.askedFor);
    EXPECT_STREQ(L"the quarter", request.lpszText);
    window.DestroyWindow();
}

TEST(CommonControlClasses, HeaderAndExtendedCombo)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"parent", WS_POPUP, CRect(0, 0, 300, 200), nullptr, 0));
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | LVS_REPORT, CRect(0, 0, 300, 100), &parent, 1));
    list.InsertColumn(0, L"Name", LVCFMT_LEFT, 80);
    list.InsertColumn(1, L"Size", LVCFMT_RIGHT, 60);
    CHeaderCtrl header;
    // The header window belongs to the list, and this object just borrows the handle. It must be
    // detached before it goes out of scope, or the CWnd destructor would destroy the list's
    // header.
    header.Attach(list.GetHeaderCtrl());
    EXPECT_EQ(2, header.GetItemCount());
    HDITEMW item {};
    item.mask = HDI_WIDTH | HDI_FORMAT;
    ASSERT_TRUE(header.GetItem(1, &item));
    EXPECT_EQ(60, item.cxy);
    // Order and index agree as long as no column has been moved.
    EXPECT_EQ(1, header.OrderToIndex(1));
    header.Detach();

    CComboBoxEx combo;
    // For a combo box the height includes the dropped list, so the 190 pixels leave room for the
    // items.
    ASSERT_TRUE(combo.Create(WS_CHILD | CBS_DROPDOWNLIST, CRect(0, 110, 200, 300), &parent, 2));
    for (int i = 0; i < 2; ++i) {
        COMBOBOXEXITEMW entry {};
        entry.mask = CBEIF_TEXT | CBEIF_INDENT;
        entry.iItem = i;
        entry.pszText = const_cast<wchar_t*>(i ? L"Two" : L"One");
        // The first entry gets indent 0 and the second indent 1. InsertItem returns the position
        // used, which must equal the one requested.
        entry.iIndent = i;
        EXPECT_EQ(i, combo.InsertItem(&entry));
    }
    EXPECT_EQ(2, combo.GetCount());
    combo.SetCurSel(1);
    EXPECT_EQ(1, combo.GetCurSel());
    EXPECT_NE(nullptr, combo.GetComboBoxCtrl());
    combo.ResetContent();
    EXPECT_EQ(0, combo.GetCount());
    // Destroys the child windows too, while the list and combo objects that wrap them are still
    // alive.
    parent.DestroyWindow();
}

} // namespace

TEST(OleMessageFilter, ExistsOnceOleIsInitialisedAndKeepsItsTwoSwitches)
{
    // Has to come first: the filter is fetched only after OLE has been initialised.
    ASSERT_TRUE(AfxOleInit());
    COleMessageFilter* filter = AfxOleGetMessageFilter();
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter, AfxOleGetMessageFilter());
    EXPECT_TRUE(filter->IsBusyDialogEnabled());
    EXPECT_TRUE(filter->IsNotRespondingDialogEnabled());
    filter->EnableBusyDialog(FALSE);
    filter->EnableNotRespondingDialog(FALSE);
    EXPECT_FALSE(AfxOleGetMessageFilter()->IsBusyDialogEnabled());
    EXPECT_FALSE(AfxOleGetMessageFilter()->IsNotRespondingDialogEnabled());
    // The filter is one shared object, so both switches go back to the state in which the test
    // found them.
    filter->EnableBusyDialog(TRUE);
    filter->EnableNotRespondingDialog(TRUE);
}
