#pragma once
// Small helpers of Kestrix's dialogs: filled texts, the dialog font, and the
// web pages the dialogs open.
#include <windows.h>
#include <string>

// A text of the string table with its one "%s" replaced by `value`; the
// table's text is never used as a format, so a translation cannot break it.
std::wstring FillTextPlaceholder(const std::wstring& text, const std::wstring& value);

// ApplyDialogFont for a dialog, except its SysLink controls, which keep the
// template's font: Wine's link control deletes whatever font it was given when
// it goes, which would take the process's shared dialog font with it.
void ApplyDialogFontExceptLinks(HWND dialog);

// The web pages the dialogs open. Each address is a text of the profile
// section "Links"; the defaults are placeholders until the pages exist.
enum class KestrixWebPage {
    SafeFolder,     // about the safe folder, with the campaign's event number
    SecurityReport, // where a suspicious archive is reported
    Manual,         // the online manual at the page about split archives
    HomePage,
};

std::wstring GetKestrixWebAddress(KestrixWebPage page);
// Opens the page with the shell verb "open"; false when it cannot be started.
bool OpenKestrixWebPage(KestrixWebPage page, HWND owner);
