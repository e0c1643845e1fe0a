// The overwrite question over real files and a stand-in archive item: its
// texts, the preselection for every policy, the translation of every answer,
// and the shortening of long names.

#include "kestrix/frontend/ConflictDialog.h"

#include "platform/tests/DialogDriver.h"
#include "platform/tests/DialogTestSetup.h"
#include "kestrix/frontend/KestrixStringIds.h"
#include "kestrix/frontend/ApplicationText.h"
#include "platform/tests/ScratchFolder.h"
#include "resources/kestrix/DialogIds.h"

#include <gtest/gtest.h>

namespace {

using namespace MektoTest;

// Both objects live at namespace scope and are constructed in the order written, so the
// application object exists before the environment and is destroyed after it.
CDialogTestApp theApp;
DialogEnvironment environment;

constexpr wchar_t kCaption[] = L"Duplicate Files";

// The fixture owns this item, not its reference count: AddRef and Release return fixed numbers and
// delete nothing, so the dialog can take and drop references freely. Size and time each have a
// result code of their own, so a test can fail one, both or neither.
class FakeItem : public NKestrix::IFileItem {
public:
    HRESULT sizeResult = S_OK;
    HRESULT timeResult = S_OK;
    // ShowsBothFilesAndOffersTheFreeName writes a file of exactly this size and expects two equal
    // size texts, so the two numbers have to change together.
    std::uint64_t size = 2048;
    // FILETIME holds its low half first, so the date is in the second number.
    FILETIME time {0xD53E8000, 0x01D9A2B1};

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetPath(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPackSize(std::uint64_t*) override { return E_NOTIMPL; }
    // The value is written even when the result is a failure, so a caller has to go by the result
    // code and not by the number it finds. GetMTime works the same way.
    HRESULT STDMETHODCALLTYPE GetSize(std::uint64_t* out) override
    {
        *out = size;
        return sizeResult;
    }
    HRESULT STDMETHODCALLTYPE GetMTime(FILETIME* out) override
    {
        *out = time;
        return timeResult;
    }
    HRESULT STDMETHODCALLTYPE GetAttrib(std::uint32_t*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsDir(bool*) override { return E_NOTIMPL; }
};

// googletest builds a new fixture for each test, so failure codes set on item_ in one test do not
// reach the next.
class ConflictDialogTest : public ::testing::Test {
protected:
    MektoTest::ScratchFolder folder_;
    FakeItem item_;
};

// Turns the radio buttons into a number: 0 for the first, 1 for the overwrite choice, 2 for the
// third. This needs the three control ids to be consecutive, starting at IDC_KX_ACTION_SKIP. With
// none checked the result is -1, which matches no expected action.
int CheckedAction(HWND dialog)
{
    for (int action = 0; action < 3; ++action)
        if (IsChecked(dialog, IDC_KX_ACTION_SKIP + action))
            return action;
    return -1;
}

// Opens the dialog once per policy and reads the controls inside the driver callback, while the
// window still exists. Policies 2, 3 and 4 share the overwrite button and differ only in the combo
// box: policy 4 gives action 1 with kind 2. Policy 0 looks the same as policy 2.
TEST_F(ConflictDialogTest, PreselectsTheAnswerOfTheCurrentPolicy)
{
    const std::wstring path = folder_.WriteFile(L"report.txt", "twelve bytes");
    struct Case {
        int policy;
        int action;
        int kind;
    };
    for (const Case& c : {Case {0, 1, 0}, Case {1, 0, 0}, Case {2, 1, 0}, Case {3, 1, 1}, Case {4, 1, 2},
                          Case {5, 2, 0}}) {
        SCOPED_TRACE(c.policy);
        CConfictDlg dialog(path, &item_, 2, c.policy);
        // Starts at a value no case expects, so a driver callback that never ran fails the
        // comparisons below.
        int action = -1;
        LRESULT kind = -1;
        const INT_PTR result = RunDriven(kCaption, [&] { return dialog.DoModal(); }, [&](HWND window) {
            action = CheckedAction(window);
            kind = ::SendDlgItemMessageW(window, IDC_KX_OVERWRITE_KIND, CB_GETCURSEL, 0, 0);
            Click(window, IDCANCEL);
        });
        EXPECT_EQ(IDCANCEL, result);
        EXPECT_EQ(c.action, action);
        EXPECT_EQ(c.kind, kind);
    }
}

// The way back from controls to policy: skip is 1, rename is 5, and overwrite is 2 plus the combo
// index, so action 1 with kind 2 yields 4. Each dialog opens with policy 0, which is no expected
// answer, so the result has to come from the clicks.
TEST_F(ConflictDialogTest, EveryChoiceBecomesAPolicyWithTheApplyToAllFlag)
{
    const std::wstring path = folder_.WriteFile(L"report.txt", "twelve bytes");
    struct Case {
        int action;
        int kind; // -1: the combo box is left alone
        bool applyToAll;
        int policy;
    };
    for (const Case& c : {Case {0, -1, false, 1}, Case {1, 0, true, 2}, Case {1, 1, false, 3}, Case {1, 2, true, 4},
                          Case {2, -1, true, 5}}) {
        SCOPED_TRACE(c.policy);
        CConfictDlg dialog(path, &item_, 2, 0);
        const INT_PTR result = RunDriven(kCaption, [&] { return dialog.DoModal(); }, [&](HWND window) {
            ClickButton(window, IDC_KX_ACTION_SKIP + c.action);
            if (c.kind >= 0) {
                // CB_SETCURSEL changes the selection without sending a notification. The
                // CBN_SELCHANGE that a user's choice would cause is therefore sent by hand, or the
                // dialog would not hear of the change.
                const HWND combo = ::GetDlgItem(window, IDC_KX_OVERWRITE_KIND);
                ::SendMessageW(combo, CB_SETCURSEL, c.kind, 0);
                ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_KX_OVERWRITE_KIND, CBN_SELCHANGE),
                               reinterpret_cast<LPARAM>(combo));
            }
            if (c.applyToAll)
                ClickButton(window, IDC_KX_APPLY_TO_ALL);
            Hold();
            Click(window, IDOK);
        });
        ASSERT_EQ(IDOK, result);
        EXPECT_EQ(c.policy, dialog.GetPolicy());
        EXPECT_EQ(c.applyToAll ? 1 : 0, dialog.m_applyToAll);
    }
}

TEST_F(ConflictDialogTest, ShowsBothFilesAndOffersTheFreeName)
{
    // The same 2048 bytes as the fake item's size, which lets the test compare the two texts
    // without knowing how the shell words them.
    const std::wstring path = folder_.WriteFile(L"report.txt", std::string(2048, 'x'));
    CConfictDlg dialog(path, &item_, 2, 0);
    std::wstring rename, link, folderText, existingSize, itemSize, itemTime;
    HANDLE icon = nullptr;
    RunDriven(kCaption, [&] { return dialog.DoModal(); }, [&](HWND window) {
        rename = ItemText(window, IDC_KX_ACTION_RENAME);
        link = ItemText(window, IDC_KX_CONFLICT_NAME);
        folderText = ItemText(window, IDC_KX_CONFLICT_FOLDER);
        existingSize = ItemText(window, IDC_KX_EXISTING_SIZE);
        itemSize = ItemText(window, IDC_KX_ITEM_SIZE);
        itemTime = ItemText(window, IDC_KX_ITEM_TIME);
        icon = reinterpret_cast<HANDLE>(::SendDlgItemMessageW(window, IDC_KX_ICON, STM_GETICON, 0, 0));
        Hold();
        Click(window, IDOK);
    });
    // The 2 passed to the constructor returns as the number in the offered name.
    EXPECT_EQ(L"&Rename to \"report (2).txt\"", rename);
    EXPECT_EQ(L"<a>report.txt</a>", link);
    EXPECT_FALSE(folderText.empty());
    EXPECT_EQ(existingSize, itemSize); // both 2048 bytes, as the shell writes sizes
    EXPECT_EQ(existingSize, std::wstring(dialog.m_existingSize));
    EXPECT_FALSE(itemTime.empty());
    EXPECT_NE(nullptr, icon);
}

TEST_F(ConflictDialogTest, FailuresShowTheirCodesAndTheDialogStillAnswers)
{
    const std::wstring path = folder_.WriteFile(L"locked.bin", "locked");
    // Share mode 0 refuses any other open of the file. The handle is closed again before DoModal,
    // so the error text expected below can only come from the constructor's attempt.
    HANDLE lock = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    item_.sizeResult = E_FAIL;
    item_.timeResult = HRESULT(0x8007000D);
    CConfictDlg dialog(path, &item_, 3, 1);
    ::CloseHandle(lock);

    std::wstring existingSize, existingTime;
    const INT_PTR result = RunDriven(kCaption, [&] { return dialog.DoModal(); }, [&](HWND window) {
        existingSize = ItemText(window, IDC_KX_EXISTING_SIZE);
        existingTime = ItemText(window, IDC_KX_EXISTING_TIME);
        Click(window, IDOK);
    });
    EXPECT_EQ(L"File open error : 32", existingSize); // a sharing violation
    EXPECT_EQ(existingSize, existingTime);
    // Errors of the archive item appear as eight hexadecimal digits, while the error for the
    // existing file above is decimal.
    EXPECT_EQ(L"Size error : 80004005", std::wstring(dialog.m_itemSize));
    EXPECT_EQ(L"Time error : 8007000D", std::wstring(dialog.m_itemTime));
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(1, dialog.GetPolicy());
}

TEST_F(ConflictDialogTest, LongNamesAreShortenedToFitKeepingTheExtension)
{
    const std::wstring longBase(150, L'a');
    const std::wstring withExtension = folder_.WriteFile(longBase + L".txt", "x");
    const std::wstring withoutExtension = folder_.WriteFile(std::wstring(150, L'b'), "x");
    for (const auto& path : {withExtension, withoutExtension}) {
        CConfictDlg dialog(path, &item_, 2, 0);
        std::wstring link, rename;
        int linkWidth = 0, textWidth = 0;
        RunDriven(kCaption, [&] { return dialog.DoModal(); }, [&](HWND window) {
            link = ItemText(window, IDC_KX_CONFLICT_NAME);
            const HWND control = ::GetDlgItem(window, IDC_KX_CONFLICT_NAME);
            RECT rect {};
            ::GetClientRect(control, &rect);
            linkWidth = rect.right;
            // The link text is the name between "<a>" and "</a>", 3 and 4 characters.
            // "<a>report.txt</a>" has 17, so 10 are taken from position 3. The size test keeps the
            // unsigned subtraction from wrapping on a shorter text.
            const std::wstring shown = link.size() > 7 ? link.substr(3, link.size() - 7) : link;
            HDC dc = ::GetDC(control);
            // The text has to be measured in the control's own font; a fresh device context would
            // use its default font and give a width that says nothing about the control.
            const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
            SIZE size {};
            ::GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
            ::SelectObject(dc, old);
            ::ReleaseDC(control, dc);
            textWidth = size.cx;
            rename = ItemText(window, IDC_KX_ACTION_RENAME);
            Hold();
            Click(window, IDCANCEL);
        });
        ASSERT_GT(link.size(), 7u);
        const std::wstring name = link.substr(3, link.size() - 7);
        EXPECT_LT(name.size(), 150u);
        EXPECT_NE(std::wstring::npos, name.find(L"...")) << name;
        EXPECT_LE(textWidth, linkWidth) << "the shortened name is all in view";
        // With an extension the dots stand before ".txt", in the link and in the rename text;
        // without one they end the name.
        if (path == withExtension) {
            EXPECT_EQ(L".txt", name.substr(name.size() - 4)) << name;
            EXPECT_NE(std::wstring::npos, rename.find(L" (2).txt\"")) << rename;
            EXPECT_LT(rename.size(), 150u);
        } else {
            EXPECT_EQ(L"...", name.substr(name.size() - 3)) << name;
        }
    }
}

TEST(ConflictNameFitting, KeepsTheExtensionOnlyWhenItLeavesRoom)
{
    EXPECT_EQ(L"short.txt", FitNameKeepingExtension(L"short.txt", L"short", L".txt", 20));
    const std::wstring kept = FitNameKeepingExtension(L"abcdefghijklmnopqrstuvwxyz.txt", L"abcdefghijklmnopqrstuvwxyz",
                                                      L".txt", 12);
    EXPECT_EQ(12u, kept.size()) << kept;
    // Of 12 characters the extension takes 4, so it begins at position 8.
    EXPECT_EQ(L".txt", kept.substr(8));
    // An extension as long as the room: the whole name is shortened.
    const std::wstring whole = FitNameKeepingExtension(L"ab.longextension", L"ab", L".longextension", 10);
    EXPECT_LE(whole.size(), 10u);
    EXPECT_EQ(L"ab.", whole.substr(0, 3));
}

} // namespace
