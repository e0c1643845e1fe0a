/*
 * A zero-cost modal loop carries one timer tick, and that tick does the work: it checks the mount
 * service, then the driver, then either opens the drive that already holds imagePath or mounts the
 * image. The caller sets imagePath before DoModal. Each way out of the steps leads to EndDialog,
 * so the loop ends after one pass.
 */
#include "ui/dialogs/MountProgressDlg.h"

#include "app/MountCallsIntf.h"
#include "ui/dialogs/DialogSupport.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

namespace {

constexpr int kMountUsageEvent = 9;
constexpr char kMountUsageCode[] = "95";

// Owner for the messages, since the dialog itself stays hidden; null without a main window gives
// an unowned message.
HWND MainWindowHandle()
{
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetSafeHwnd() : nullptr;
}

} // namespace

BEGIN_MESSAGE_MAP(MountProgressDlg, BaseDialog)
    ON_WM_TIMER()
    ON_WM_WINDOWPOSCHANGING()
END_MESSAGE_MAP()

MountProgressDlg::MountProgressDlg() : BaseDialog(IDD_MOUNT_PROGRESS, nullptr) {}

INT_PTR MountProgressDlg::DoModal()
{
    BaseDialog::DoModal();
    return IDOK;
}

BOOL MountProgressDlg::OnInitDialog()
{
    const BOOL result = BaseDialog::OnInitDialog();
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
        SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    ModifyStyleEx(WS_EX_APPWINDOW, WS_EX_TOOLWINDOW);
    SetTimer(kMountTimer, 100, nullptr);
    return result;
}

void MountProgressDlg::OnWindowPosChanging(WINDOWPOS* position)
{
    // The modal loop shows its dialog; this one only carries the timer.
    position->flags &= ~SWP_SHOWWINDOW;
    position->flags |= SWP_NOACTIVATE;
    BaseDialog::OnWindowPosChanging(position);
}

void MountProgressDlg::OnTimer(UINT_PTR id)
{
    if (id != kMountTimer) {
        BaseDialog::OnTimer(id);
        return;
    }
    // Stopped first: a message box in RunMountSteps pumps messages, and a second tick would run
    // the steps again.
    KillTimer(kMountTimer);
    RunMountSteps();
    EndDialog(IDOK);
}

void MountProgressDlg::RunMountSteps()
{
    MountCallsIntf* mount = GetMountCalls();
    if (!mount || !mount->EnsureMountService())
        return;
    DWORD error = 0;
    if (mount->EnsureMountDriver(error)) {
        DialogSupport::RecordUsageEvent(kMountUsageEvent, kMountUsageCode);
        const std::wstring image(imagePath.GetString());
        // Zero means the image is on no drive yet. With 9 drives connected another mount goes
        // ahead; with 10 the message appears instead.
        if (const int drive = mount->FindMountedDrive(image)) {
            mount->OpenDriveInExplorer(drive);
        } else if (mount->CountMountedDrives() < kMostMountedDrives) {
            mount->Mount(image);
        } else {
            DialogSupport::ShowMessage(MainWindowHandle(), DialogSupport::LoadText(IDS_MOUNT_TOO_MANY_DRIVES),
                                       MB_ICONWARNING);
        }
        return;
    }
    // The driver can only start after a restart.
    if (error == ERROR_SERVICE_DISABLED || error == ERROR_SERVICE_MARKED_FOR_DELETE)
        DialogSupport::ShowMessage(MainWindowHandle(), DialogSupport::LoadText(IDS_MOUNT_AFTER_RESTART),
                                   MB_ICONWARNING);
}
