/*
 * Supplies the browse window's document template and runs its about sheet.
 */
#include "kestrix/frontend/BrowseWindow.h"

#include "kestrix/frontend/AboutSheet.h"
#include "kestrix/frontend/ArchiveDoc.h"
#include "kestrix/frontend/BrowseFrame.h"
#include "kestrix/frontend/BrowseViews.h"

CSingleDocTemplate* CreateBrowseTemplate()
{
    // MFC instantiates these classes by runtime class, so each must stay dynamically creatable.
    return new CSingleDocTemplate(IDR_KX_BROWSE, RUNTIME_CLASS(CArchiveDoc), RUNTIME_CLASS(CMainFrame),
                                  RUNTIME_CLASS(CDummyView));
}

void ShowKestrixAboutSheet(CWnd* parent)
{
    // DoModal blocks until closing, so a local sheet suffices.
    CAboutSheet sheet(parent ? parent : AfxGetMainWnd());
    sheet.DoModal();
}
