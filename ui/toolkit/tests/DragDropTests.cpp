// Drag and drop driven through the interfaces with data objects the test
// makes, and one real drag over a list of the program.

#include "ui/toolkit/DragDrop.h"
#include "ui/toolkit/VirtualList.h"

#include "platform/tests/DialogTestSetup.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

using namespace MektoTest;

CDialogTestApp theApp;
DialogEnvironment environment;

// A target whose hooks record what they saw and accept.
class RecordingTarget : public DropTarget {
public:
    // The order of hook calls is kept as text, so one comparison at the end of a test shows both
    // which hooks ran and in what sequence.
    std::vector<std::string> calls;
    std::vector<std::wstring> namesSeen;
    void OnDragEnter(IDataObject*, DWORD, int, int, DWORD* effect, HRESULT* result) override
    {
        calls.push_back("enter");
        // DroppedNames is read inside the hook, so the test also shows that the names are already
        // collected when the hook runs, not only after the interface call has returned.
        namesSeen = DroppedNames();
        *effect = DROPEFFECT_COPY;
        *result = S_OK;
    }
    void OnDrop(IDataObject*, DWORD, int, int, DWORD* effect, HRESULT* result) override
    {
        calls.push_back("drop");
        namesSeen = DroppedNames();
        *effect = DROPEFFECT_COPY;
        *result = S_OK;
    }
};

// Builds a path of exactly 300 characters, longer than MAX_PATH (260), so a reader with a fixed
// buffer of that size would cut it. The start has 8 characters and each folder adds 19, so the
// loop stops after sixteen folders at 312. The cut to 296 leaves room for the four characters of
// the extension.
std::wstring LongName()
{
    std::wstring name = L"C:\\drop\\";
    while (name.size() < 300)
        name += L"a-long-folder-name\\";
    name.resize(296);
    return name + L".txt";
}

// Copies the text with its terminator into a movable global block, the kind that clipboard formats
// and TYMED_HGLOBAL expect. "lent" takes (4 + 1) * 2 = 10 bytes. The caller owns the block until
// it hands it to a data object or releases it.
HGLOBAL GlobalText(const wchar_t* text)
{
    const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    HGLOBAL global = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    memcpy(::GlobalLock(global), text, bytes);
    ::GlobalUnlock(global);
    return global;
}

TEST(DropTargetTest, AFileDropGivesEveryNameWholeAndTextGivesNone)
{
    const std::vector<std::wstring> names {L"C:\\drop\\one.txt", LongName(), L"C:\\drop\\three"};
    ASSERT_EQ(300u, names[1].size());
    DataSource data;
    data.CacheFileDrop(names);
    RecordingTarget* target = new RecordingTarget;
    target->AddRef();
    // Two effects go in, so getting back COPY alone shows that the hook's answer reached the
    // caller and the value was not merely left as it was.
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(S_OK, target->DragEnter(data.GetDataObject(), 0, POINTL {10, 10}, &effect));
    EXPECT_EQ(names, target->namesSeen);
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), effect);
    EXPECT_EQ(S_OK, target->Drop(data.GetDataObject(), 0, POINTL {10, 10}, &effect));
    EXPECT_EQ(names, target->DroppedNames());

    COleDataSource text;
    text.CacheGlobalData(CF_UNICODETEXT, GlobalText(L"just some text"));
    // The same target now gets an object without CF_HDROP. Its names must become empty; names left
    // over from the file drop before would fail the next check.
    EXPECT_EQ(S_OK, target->DragEnter(text.GetDataObject(), 0, POINTL {10, 10}, &effect));
    EXPECT_TRUE(target->namesSeen.empty());
    EXPECT_EQ((std::vector<std::string> {"enter", "drop", "enter"}), target->calls) << "the hooks still run";
    target->Release();
}

TEST(DropTargetTest, TheDefaultHooksAnswerNotImplementedAndTheListsAccept)
{
    DropTarget* plain = new DropTarget;
    plain->AddRef();
    DataSource data;
    data.CacheFileDrop({L"C:\\a"});
    // COPY goes in and NONE must come out: a target that implements nothing has to withdraw the
    // effect the source offered, besides returning E_NOTIMPL.
    DWORD effect = DROPEFFECT_COPY;
    EXPECT_EQ(E_NOTIMPL, plain->DragEnter(data.GetDataObject(), 0, POINTL {}, &effect));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), effect);
    EXPECT_EQ(E_NOTIMPL, plain->DragOver(0, POINTL {}, &effect));
    EXPECT_EQ(E_NOTIMPL, plain->DragLeave());
    EXPECT_EQ(E_NOTIMPL, plain->Drop(data.GetDataObject(), 0, POINTL {}, &effect));
    IDropSource* wrong = nullptr;
    // Asks for an interface that belongs to the source side of a drag, which a target must refuse.
    EXPECT_EQ(E_NOINTERFACE, plain->QueryInterface(IID_IDropSource, reinterpret_cast<void**>(&wrong)));
    plain->Release();

    MektoVirtualListCtrl list;
    // The list is driven through its IDropTarget base, as OLE would do it. Drop after DragLeave is
    // not a sequence of one real drag; the test checks the answer of each call and the names left
    // at the end.
    IDropTarget* target = &list;
    EXPECT_EQ(S_OK, target->DragEnter(data.GetDataObject(), 0, POINTL {}, &effect));
    EXPECT_EQ(S_OK, target->DragOver(0, POINTL {}, &effect));
    EXPECT_EQ(S_OK, target->DragLeave());
    EXPECT_EQ(S_OK, target->Drop(data.GetDataObject(), 0, POINTL {}, &effect));
    EXPECT_EQ(std::vector<std::wstring> {L"C:\\a"}, list.DroppedNames());
}

TEST(DataSourceTest, FileDropBlocksAndFormatsTheFrameworkDoesNotTake)
{
    DataSource data;
    IDataObject* object = data.GetDataObject();
    // The same request serves GetData in the loop and QueryGetData at the end. The index -1 asks
    // for the whole content, as CF_HDROP is not split into pages.
    FORMATETC drop {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    struct Case {
        std::vector<std::wstring> names;
        SIZE_T size;
    };
    // A block is the 20-byte DROPFILES header, each name in wide characters with its terminator,
    // and one more terminator for the list. The first name has 16 characters: 20 + 17 * 2 + 2 =
    // 56. Without names, 20 + 2 = 22 remain. In the third case the names add 5 * 2 = 10 and 6 * 2
    // = 12.
    for (const Case& c : {Case {{L"C:\\out\\files.txt"}, 56}, Case {{}, 22},
             Case {{L"C:\\a", L"C:\\bb"}, 22 + 10 + 12}}) {
        SCOPED_TRACE(c.size);
        data.CacheFileDrop(c.names);
        // One DataSource serves the three rounds, so a count that stays at 1 shows that a new file
        // drop replaces the one before instead of being added to it.
        EXPECT_EQ(1, data.CachedFormatCount());
        STGMEDIUM medium {};
        ASSERT_EQ(S_OK, object->GetData(&drop, &medium));
        EXPECT_EQ(c.size, ::GlobalSize(medium.hGlobal));
        const auto* header = static_cast<const DROPFILES*>(::GlobalLock(medium.hGlobal));
        // The offset of the first name equals the size of the header, so the names follow it
        // directly.
        EXPECT_EQ(20u, header->pFiles);
        EXPECT_TRUE(header->fWide);
        EXPECT_FALSE(header->fNC);
        ::GlobalUnlock(medium.hGlobal);
        EXPECT_EQ(c.names, ReadFileDropNames(static_cast<HDROP>(medium.hGlobal)));
        ::ReleaseStgMedium(&medium);
    }

    // The drag-image object's private formats, given away or lent.
    const CLIPFORMAT privateFormat = static_cast<CLIPFORMAT>(::RegisterClipboardFormatW(L"MektoTestDragPrivate"));
    FORMATETC format {privateFormat, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    for (const BOOL release : {TRUE, FALSE}) {
        SCOPED_TRACE(release);
        STGMEDIUM given {};
        given.tymed = TYMED_HGLOBAL;
        given.hGlobal = GlobalText(release ? L"given" : L"lent");
        // With TRUE the object takes over the block, and the test must not free it. With FALSE the
        // block stays the test's, which frees it before reading back; "lent" can then come only
        // from a copy the object made. The second round also has to replace the "given" of the
        // first.
        EXPECT_EQ(S_OK, object->SetData(&format, &given, release));
        if (!release)
            ::ReleaseStgMedium(&given);
        STGMEDIUM read {};
        ASSERT_EQ(S_OK, object->GetData(&format, &read));
        EXPECT_STREQ(release ? L"given" : L"lent", static_cast<const wchar_t*>(::GlobalLock(read.hGlobal)));
        ::GlobalUnlock(read.hGlobal);
        ::ReleaseStgMedium(&read);
    }
    EXPECT_EQ(S_OK, object->QueryGetData(&drop)) << "the file drop stays beside them";
}

// A drop source whose hooks the tests steer.
class SteeredSource : public DropSource {
public:
    BOOL fill = TRUE;
    BOOL refuseOnDropping = FALSE;
    int droppings = 0;
    BOOL flagWhileDropping = FALSE;
    std::vector<std::wstring> names {L"C:\\drag\\one.txt"};

    // Puts the source into the state of a running drag without entering OLE's modal loop, so that
    // GiveFeedback and QueryContinueDrag can be called directly.
    void StartAsIfDragging()
    {
        m_allowedEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        m_dropAllowed = TRUE;
    }
    BOOL FillData(DataSource* data) override
    {
        if (fill)
            data->CacheFileDrop(names);
        return fill;
    }
    void OnDropping(DataSource*) override
    {
        // Counted before the refusal, so a refused drop still counts as one call of the hook.
        ++droppings;
        // The flag has to be sampled here, during the drag; once DoDragDrop has returned it is off
        // again.
        flagWhileDropping = IsDragInProgress();
        if (refuseOnDropping)
            m_dropAllowed = FALSE;
    }
};

TEST(DropSourceTest, QueryContinueDragAnswersByKeysFeedbackAndTheDroppingHook)
{
    struct Case {
        const char* name;
        BOOL escape;
        DWORD keys;
        DWORD feedback;
        BOOL refuse;
        HRESULT answer;
        int droppings;
    };
    const Case cases[] = {
        {"escape", TRUE, MK_LBUTTON, DROPEFFECT_COPY, FALSE, DRAGDROP_S_CANCEL, 0},
        {"left button down", FALSE, MK_LBUTTON, DROPEFFECT_COPY, FALSE, S_OK, 0},
        {"right button down", FALSE, MK_RBUTTON, DROPEFFECT_NONE, FALSE, S_OK, 0},
        {"released over a drop", FALSE, 0, DROPEFFECT_MOVE, FALSE, DRAGDROP_S_DROP, 1},
        {"released where nothing drops", FALSE, 0, DROPEFFECT_NONE, FALSE, DRAGDROP_S_CANCEL, 0},
        {"released, the hook refuses", FALSE, 0, DROPEFFECT_COPY, TRUE, DRAGDROP_S_CANCEL, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new source for each case keeps the count and the last feedback of one case out of the
        // next.
        SteeredSource source;
        source.AddRef();
        source.StartAsIfDragging();
        source.refuseOnDropping = c.refuse;
        // QueryContinueDrag is told only about Escape and the keys, so the effect under the
        // pointer has to arrive through GiveFeedback first. Released after MOVE gives a drop and
        // one hook call; released after NONE cancels without asking the hook.
        EXPECT_EQ(DRAGDROP_S_USEDEFAULTCURSORS, source.GiveFeedback(c.feedback));
        EXPECT_EQ(c.answer, source.QueryContinueDrag(c.escape, c.keys));
        EXPECT_EQ(c.droppings, source.droppings);
    }
}

TEST(DropSourceTest, NoDataStartsNoDrag)
{
    SteeredSource source;
    source.AddRef();
    source.fill = FALSE;
    // With FillData returning FALSE the result is 0, the value of DROPEFFECT_NONE, and the
    // in-progress flag must not stay set.
    EXPECT_EQ(0u, source.DoDragDrop());
    EXPECT_FALSE(DropSource::IsDragInProgress());
    EXPECT_EQ(0, source.droppings);
}

// The program's own list, recording what its drop target saw.
class WatchedList : public MektoVirtualListCtrl {
public:
    // Both vectors grow by one entry in each hook call, so the same index in both belongs to the
    // same call.
    std::vector<BOOL> flagsSeen;
    std::vector<DWORD> effectsGiven;
    void OnDragEnter(IDataObject* data, DWORD keys, int x, int y, DWORD* effect, HRESULT* result) override
    {
        *effect = DROPEFFECT_COPY;
        // The effect is set to COPY just before the base class runs, so a NONE recorded afterwards
        // is the list's own decision.
        MektoVirtualListCtrl::OnDragEnter(data, keys, x, y, effect, result);
        flagsSeen.push_back(DropSource::IsDragInProgress());
        effectsGiven.push_back(*effect);
    }
    void OnDrop(IDataObject* data, DWORD keys, int x, int y, DWORD* effect, HRESULT* result) override
    {
        *effect = DROPEFFECT_COPY;
        MektoVirtualListCtrl::OnDrop(data, keys, x, y, effect, result);
        flagsSeen.push_back(DropSource::IsDragInProgress());
        effectsGiven.push_back(*effect);
    }
};

TEST(DropSourceTest, ARealDragOverTheProgramsOwnListEndsAtOnceAndIsRefused)
{
    CWnd parent;
    // The popup covers 100..500 by 100..400 on the screen and the list fills it. The pointer is
    // then put at (300, 250), which is (200, 150) in the list, its centre.
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"drag", WS_POPUP | WS_VISIBLE, CRect(100, 100, 500, 400), nullptr, 0));
    WatchedList list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, CRect(0, 0, 400, 300), &parent, 10));
    parent.UpdateWindow();
    ::SetCursorPos(300, 250);

    SteeredSource source;
    source.AddRef();
    // No mouse button is held down, so OLE's drag loop finds the buttons released and ends without
    // any user input.
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), source.DoDragDrop());
    EXPECT_EQ(1, source.droppings) << "the released buttons end the drag through the dropping hook";
    EXPECT_TRUE(source.flagWhileDropping);
    EXPECT_FALSE(DropSource::IsDragInProgress());
    // How often the list is visited is left open; each visit that was recorded must have seen the
    // flag set and answered NONE.
    for (size_t i = 0; i < list.flagsSeen.size(); ++i) {
        EXPECT_TRUE(list.flagsSeen[i]);
        EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), list.effectsGiven[i]) << "the list refuses its own program's drag";
    }
    // Wine has no drag-image object; where one exists the drag had images.
    list.DestroyWindow();
    parent.DestroyWindow();
}

} // namespace
