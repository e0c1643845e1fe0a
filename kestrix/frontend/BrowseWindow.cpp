#include "kestrix/frontend/BrowseWindow.h"

#include "kestrix/frontend/AboutSheet.h"

CSingleDocTemplate* CreateBrowseTemplate()
{
    // The archive document, frame and views are filled in next.
    return nullptr;
}

void ShowKestrixAboutSheet(CWnd* parent)
{
    CAboutSheet sheet(parent);
    sheet.DoModal();
}
