// The two warnings driven as a user would: the result of every button, Esc
// and Enter, the safe-folder button by option and offer, and the reason on a
// line of its own above the name.

#include "ui/dialogs/SuspicionWarnings.h"

#include "DialogTestSupport.h"

#include "app/OptionTable.h"
#include "platform/OsVersion.h"
#include "platform/ResourceText.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/WindowTexts.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

namespace {

using namespace MektoTest;
using DialogTest::PressKey;
using DialogTest::Settings;

const wchar_t kArchive[] = L"C:\\Users\\pat\\Downloads\\invoice.zip";

// How often the statistics library was sent the tag.
int EventCount(const MektoTest::ServiceRecord& record, const std::string& tag)
{
    // The whole line has to equal the call name, a bar and the tag, so a tag that only begins
    // another one is not counted.
    int count = 0;
    for (const std::string& line : record.Lines())
        count += line == "VySTS_ExecuteAction|" + tag ? 1 : 0;
    return count;
}

// One user action and the DoModal result it has to give. `press` runs while the dialog is up and
// must end it, or DoModal would not return; `what` only names the row in a failure message.
struct ButtonCase {
    const wchar_t* what;
    std::function<void(HWND)> press;
    INT_PTR result;
};

TEST(CSuspicionWarningDlg, EachButtonEscAndEnterEndWithTheirResults)
{
    // Esc and No are told apart: Esc ends with IDCANCEL, No with IDNO. Enter has to give the
    // result of No, so a user who just presses Enter has not agreed to the extraction.
    const ButtonCase cases[] = {
        {L"Yes", [](HWND w) { Click(w, IDYES); }, IDYES},
        {L"No", [](HWND w) { Click(w, IDNO); }, IDNO},
        {L"Extract to Safe Folder", [](HWND w) { Click(w, IDC_SUS_SAFE_FOLDER); }, kExtractToSafeFolder},
        {L"Esc", [](HWND w) { PressKey(w, VK_ESCAPE); }, IDCANCEL},
        {L"Enter", [](HWND w) { PressKey(w, VK_RETURN); }, IDNO},
    };
    Settings settings(L"SuspicionButtons");
    // The record is made once, outside the loop, so the counts below add up over all five rows.
    MektoTest::ServiceRecord record(L"suspicion");
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.what);
        CSuspicionWarningDlg warning;
        warning.SetFileName(kArchive);
        // The third row presses the safe-folder button, so every row makes the offer.
        warning.offerSafeFolder = TRUE;
        warning.shieldOnSafeFolder = TRUE;
        EXPECT_EQ(c.result, RunDriven(nullptr, [&] { return warning.DoModal(); }, c.press));
    }
    // Shown five times, Yes once and the safe folder once.
    EXPECT_EQ(5, EventCount(record, "Qvt110_016"));
    EXPECT_EQ(1, EventCount(record, "Qvt110_018"));
    EXPECT_EQ(1, EventCount(record, "Qvt110_017"));
}

TEST(CSuspicionWarningDlg, SafeFolderButtonNeedsTheOfferAndTheOption)
{
    struct Case {
        BOOL offer;
        BOOL option;
        bool shown;
    };
    // The button needs both conditions: either FALSE alone has to hide it. Yes and No must stay
    // visible in each row.
    const Case cases[] = {{TRUE, TRUE, true}, {FALSE, TRUE, false}, {TRUE, FALSE, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offer " << c.offer << ", option " << c.option);
        Settings settings(L"SuspicionSafeFolder");
        // The option is written before the dialog is made, and in every row, so no row relies on a
        // default or on the row before.
        settings.Manager().GetStorage().SetBool(Option::UseLinkToProtectionFolder, c.option);
        CSuspicionWarningDlg warning;
        warning.SetFileName(kArchive);
        warning.offerSafeFolder = c.offer;
        RunDriven(nullptr, [&] { return warning.DoModal(); }, [&](HWND window) {
            EXPECT_EQ(c.shown, ::IsWindowVisible(::GetDlgItem(window, IDC_SUS_SAFE_FOLDER)) != FALSE);
            EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(window, IDYES)));
            EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(window, IDNO)));
            Click(window, IDNO);
        });
    }
}

// Counts the shield requests its safe-folder button receives, and tells the
// dialog whether shields apply as the test says.
class ShieldWatch : public CSuspicionWarningDlg {
public:
    // -1: the system's own answer.
    explicit ShieldWatch(int shieldsApply) : shieldsApply_(shieldsApply) {}
    // The button is subclassed before the base handler runs, so a shield request sent during
    // initialisation is recorded as well. Hooking it afterwards would miss that request.
    BOOL OnInitDialog() override
    {
        ::SetWindowSubclass(::GetDlgItem(m_hWnd, IDC_SUS_SAFE_FOLDER), &CountShield, 1,
            reinterpret_cast<DWORD_PTR>(&shieldRequests));
        return CSuspicionWarningDlg::OnInitDialog();
    }
    // The lParam of each BCM_SETSHIELD in order of arrival: TRUE asks for the shield, FALSE takes
    // it away. The subclass keeps the address of this vector, so the object has to outlive the
    // button.
    std::vector<WPARAM> shieldRequests;

protected:
    // A negative value falls through to the base class; 0 and 1 are returned as they stand.
    BOOL ShieldsApply() const override
    {
        return shieldsApply_ < 0 ? CSuspicionWarningDlg::ShieldsApply() : shieldsApply_;
    }

private:
    static LRESULT CALLBACK CountShield(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR data)
    {
        // The message is noted and then passed on, so the button still handles it as usual.
        if (message == BCM_SETSHIELD)
            reinterpret_cast<std::vector<WPARAM>*>(data)->push_back(lParam);
        return ::DefSubclassProc(window, message, wParam, lParam);
    }
    int shieldsApply_;
};

TEST(CSuspicionWarningDlg, TheShieldFollowsTheCallerOnlyWhereShieldsApply)
{
    Settings settings(L"SuspicionShield");
    // Wine's processes run elevated, so the system's answer gives no shield.
    const bool wine = ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    struct Case {
        int applies;
        bool shielded;
    };
    // With -1 the expected result is worked out from the machine: a shield is due only outside
    // Wine, with UAC on and the process not elevated.
    const Case cases[] = {{TRUE, true}, {FALSE, false}, {-1, !wine && IsUacEnabled() && !IsProcessElevated()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.applies);
        ShieldWatch warning(c.applies);
        warning.offerSafeFolder = TRUE;
        warning.shieldOnSafeFolder = TRUE;
        RunDriven(nullptr, [&] { return warning.DoModal(); }, [](HWND window) { Click(window, IDNO); });
        // A shield means exactly one request, holding TRUE. No shield means no request at all: a
        // single FALSE would fail the comparison too.
        EXPECT_EQ(c.shielded ? std::vector<WPARAM> {TRUE} : std::vector<WPARAM> {}, warning.shieldRequests);
    }
}

TEST(CSuspicionWarningDlg, ReasonStandsOnItsOwnLineAboveTheName)
{
    Settings settings(L"SuspicionReason");
    const std::wstring reason = L"Contains Double Extension";
    // The second round has an empty reason, which must not leave a blank line above the name.
    for (const std::wstring& given : {reason, std::wstring()}) {
        CSuspicionWarningDlg warning;
        warning.SetFileName(kArchive);
        warning.SetFileName(L""); // an empty name leaves the one before
        warning.reason = given.c_str();
        RunDriven(nullptr, [&] { return warning.DoModal(); }, [&](HWND window) {
            const std::wstring shown = ControlText(window, IDC_WARNING_FILE);
            // With the reason the control reads "Contains Double Extension", a CR LF pair and then
            // the full path; without it, the path alone.
            const std::wstring expected = given.empty() ? kArchive : given + L"\r\n" + kArchive;
            EXPECT_EQ(expected, shown);
            Click(window, IDNO);
        });
    }
}

TEST(WarningDlg, ExtractCancelEscAndEnter)
{
    // The button called Cancel here is IDNO, so it ends with another result than Esc, which gives
    // IDCANCEL.
    const ButtonCase cases[] = {
        {L"Extract", [](HWND w) { Click(w, IDYES); }, IDYES},
        {L"Cancel", [](HWND w) { Click(w, IDNO); }, IDNO},
        {L"Esc", [](HWND w) { PressKey(w, VK_ESCAPE); }, IDCANCEL},
        {L"Enter", [](HWND w) { PressKey(w, VK_RETURN); }, IDNO},
    };
    Settings settings(L"FormatWarning");
    MektoTest::ServiceRecord record(L"format-warning");
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.what);
        WarningDlg warning;
        warning.SetFileName(L"payload.scr");
        // The name is compared before the press, because the press ends the dialog and its
        // controls go with it.
        EXPECT_EQ(c.result, RunDriven(nullptr, [&] { return warning.DoModal(); }, [&](HWND window) {
            EXPECT_EQ(L"payload.scr", ControlText(window, IDC_WARNING_FILE));
            c.press(window);
        }));
    }
    // Four rows show the dialog four times, while the second tag may be sent in only one of them.
    EXPECT_EQ(4, EventCount(record, "Qvt1088_042"));
    EXPECT_EQ(1, EventCount(record, "Qvt1090_001"));
}

// ctest runs the screenshots once more under a Korean interface language.
TEST(WarningsScreenshot, BothWarningsInTheUsersLanguage)
{
    Settings settings(L"WarningShots");
    CSuspicionWarningDlg suspicion;
    suspicion.SetFileName(L"C:\\Users\\pat\\Downloads\\Quarterly reports of the year 2026 with appendices.zip");
    suspicion.reason = Base::LoadResourceText(IDS_SUSPICION_DOUBLE_EXTENSION).c_str();
    suspicion.offerSafeFolder = TRUE;
    suspicion.shieldOnSafeFolder = TRUE;
    // The picture has to be taken before No is clicked, since the click closes the window being
    // photographed.
    RunDriven(nullptr, [&] { return suspicion.DoModal(); }, [](HWND window) {
        DialogTest::Photograph(window, L"CSuspicionWarningDlg");
        Click(window, IDNO);
    });
    WarningDlg format;
    format.SetFileName(L"C:\\Users\\pat\\Downloads\\invoice.pdf.exe");
    RunDriven(nullptr, [&] { return format.DoModal(); }, [](HWND window) {
        DialogTest::Photograph(window, L"WarningDlg");
        Click(window, IDNO);
    });
}

} // namespace
