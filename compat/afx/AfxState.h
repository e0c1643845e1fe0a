/*
 * Declares the per-thread record and the helpers that tie window handles to objects, from creation
 * through message dispatch to unbinding.
 */
#pragma once

// Framework state shared by its own source files; not for programs.

#include "compat/afx/AfxWin.h"

#include <memory>
#include <unordered_map>

struct AfxThreadState {
    ~AfxThreadState();
    void ReleaseTemporaries();

    // Set by AfxHookWindowCreate_, and cleared when the hook takes the object or by
    // AfxUnhookWindowCreate_.
    CWnd* windowBeingCreated = nullptr;
    HHOOK creationHook = nullptr;
    MSG lastSent {};
    // Above zero while a message is being handled, which keeps AfxDeleteTempObjects from freeing
    // temporaries.
    int dispatchDepth = 0;
    CWinThread* thread = nullptr;
    std::unordered_map<HWND, std::unique_ptr<CWnd>> temporaryWindows;
    std::unordered_map<HDC, std::unique_ptr<CDC>> temporaryDCs;
    std::unordered_map<HMENU, std::unique_ptr<CMenu>> temporaryMenus;
};

AfxThreadState& AfxState();

CWnd* AfxLookupWindow_(HWND window);
bool AfxMapWindow_(HWND window, CWnd* object);
void AfxUnmapWindow_(HWND window, CWnd* object);
size_t AfxMappedWindowCount_();
bool AfxBindAndSubclass_(CWnd* object, HWND window);
void AfxHookWindowCreate_(CWnd* object);
bool AfxUnhookWindowCreate_();
CWnd* AfxTemporaryWindow_(HWND window);
LRESULT AfxCallWndProc_(CWnd* object, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
