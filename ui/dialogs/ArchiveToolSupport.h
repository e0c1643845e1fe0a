#pragma once

// What the archive-tool dialogs (self-extractor, split, merge, restore)
// share: the engine's format collection, the names of compression presets,
// the overwrite question and the volume-size limits of a format.

#include "common/FormatInfo.h"
#include "compat/afx/Afx.h"

#include <cstdint>
#include <string>

class ArchiveManager;
namespace Common::Format {
class Collection;
}

namespace ArchiveTools {

ArchiveManager* Archives();
// Option 143, the format the last merge or restore wrote ("ZIP" when empty).
std::wstring LastCompressFormat();

// The loaded plug-ins' formats; null before the archive manager has an engine.
Common::Format::Collection* EngineFormats();
// The record of the format named so (ignoring case); empty when there is none.
Common::Helper::FormatInfo FindFormatByName(const wchar_t* name);
std::int32_t FindFormatIndexByName(const wchar_t* name);
Common::Helper::FormatInfo FormatAt(std::int32_t index);

// The archive the main window shows, as the user opened it: the gzip or bzip2
// file when the shown tar was unpacked from one.
std::wstring OpenedArchivePath();

// The control's text with white space trimmed at both ends.
std::wstring TrimmedText(CWnd* dialog, int id);
// Whether the ";"-separated extension list holds the extension of the path
// (ignoring case); false for a path without extension.
bool ExtensionListHolds(const wchar_t* list, const std::wstring& path);

// Format lists: entries with the format's collection index as item data.
int AddFormatEntry(CWnd* list, const std::wstring& text, std::int32_t index);
std::wstring SelectedEntryText(CWnd* dialog, int listId);
// The first entry whose format's extension list holds the path's
// extension, or -1.
int EntryHoldingExtension(CWnd* list, const std::wstring& path);
// The name with the format's extension, made free: from the base the
// dialog generated it from while the user has not changed that base,
// otherwise from the typed name, which becomes the new base.
std::wstring RenameForFormat(const std::wstring& name, const std::wstring& extension, std::wstring& baseName,
                             std::wstring& lastGeneratedName);

// Asks whether the existing file may be overwritten; true only for Yes.
bool ConfirmOverwrite(HWND owner, const std::wstring& path);

// Checks a volume size against the format's limits: 0 when it is acceptable,
// otherwise the message's string id with `message` filled. A size of -1 is
// refused as no size; 0 means one file and passes. The overhead is what a
// self-extractor adds to the first volume; it also decides whether the
// minimum in KB is rounded up (self-extractor) or down (split).
UINT CheckVolumeSize(std::int64_t size, const Common::Helper::FormatInfo& format, std::uint32_t overhead,
                     bool roundMinimumUp, std::wstring& message);

// Asks for a new password with the format's encryption methods; on OK the
// password and the method's index are stored. The method shown first is the
// given one when `presetMethod` is set and one was chosen before.
bool AskNewPassword(CWnd* owner, const Common::Helper::FormatInfo& format, bool presetMethod, CString& password,
                    int& encryptionIndex);

// The usage events of a password method chosen for a new archive.
void RecordEncryptionEvent(int encryptionIndex);

} // namespace ArchiveTools

// The text of a compression-preset kind (preset property 0); empty for a kind
// outside 0-9.
void GetPresetKindName(std::int32_t kind, CString& text);
// Fills a drop-down list with the format's presets, one entry per preset so
// that list positions equal preset positions, and selects the default one.
void FillPresetKindList(CWnd* list, const Common::Helper::FormatInfo& format);
