/*
 * Sends compress, e-mail and mount requests for the selected items to Mekto. For each command,
 * State decides from option switches and, for most, the selection whether it is shown, Title gives
 * its text, and Invoke works out a path and passes it with a command word to MakeRequest. The
 * commands keep no data between these calls, so a target name shown in a title is worked out again
 * when the command is invoked.
 */
#include "vorlick/MakeCommands.h"

#include "vorlick/ArchiveNames.h"
#include "vorlick/FormatText.h"
#include "vorlick/Module.h"
#include "vorlick/PathFunctions.h"
#include "vorlick/RegInfo.h"
#include "vorlick/Request.h"
#include "vorlick/Selection.h"
#include "vorlick/StringIds.h"

using namespace Vorlick;

namespace {

// Writes a Context section for Mekto and starts it; nothing is reported.
void MakeRequest(ICommandBase& command, IShellItemArray* items, const wchar_t* word, const std::wstring& baseDirectory,
                 const TagList& tags, bool elevated)
{
    std::wstring section;
    std::wstring digest;
    // PrepareMakeRequest gives back the name under which the section was really stored, which can
    // differ from the first one tried. An empty selection or a failed write ends here without
    // starting the program.
    if (PrepareMakeRequest(items, word, baseDirectory, section, tags, &digest))
        HandOverContextRequest(command.GetSiteWindow(), elevated, section, digest);
}

// One switch governs selections made up of archives alone and the other governs the rest, so just
// one of them counts for a given selection.
bool MektoMakeCondition(IShellItemArray* items)
{
    return (IsSwitchOn(L"ContextMenuOnArchive4") && AreAllArchives(items)) ||
        (IsSwitchOn(L"ContextMenuOnFiles1") && !AreAllArchives(items));
}

// "<title>" filled with the target archive's compacted name and extension.
std::wstring TargetTitle(UINT titleId, IShellItemArray* items, int limit)
{
    const std::wstring extension = GetDefaultExtension();
    const std::wstring target = MakeUniqueTargetPath(items, extension);
    std::wstring baseName;
    // The false lets a name pass for which no file exists yet: C:\a\b.zip gives b by its text
    // alone.
    if (!GetBaseName(target.c_str(), false, baseName))
        return {};
    std::wstring title;
    FormatText(title, ResourceText(titleId), CompactArchiveName(baseName, limit, extension).c_str());
    return title;
}

} // namespace

// ---------------------------------------------------------------------------

STDMETHODIMP CMektoMake::Invoke(IShellItemArray* items, IBindCtx*)
{
    // Exceptions must not cross the COM boundary, and the option readers can throw. S_OK is
    // returned in that case too, so the shell learns nothing of a failed request.
    try {
        const std::wstring extension = GetLastUsedExtension();
        // Elevated() is virtual: CAdminMake inherits this Invoke and changes only the answer.
        MakeRequest(*this, items, L"compressmekto", MakeArchivePath(items, extension), {L"Qvt1215_006"},
                    Elevated());
    } catch (...) {
    }
    return S_OK;
}

std::wstring CMektoMake::Title(IShellItemArray*)
{
    return ResourceText(IDS_ADD_MEKTO);
}

EXPCMDSTATE CMektoMake::State(IShellItemArray* items)
{
    return Shown(MektoMakeCondition(items));
}

std::wstring CAdminMake::Title(IShellItemArray*)
{
    return ResourceText(IDS_COMPRESS_ADMIN);
}

const wchar_t* CAdminMake::Icon(IShellItemArray*)
{
    // Static, so that the text is built once and the returned pointer stays valid after the call.
    // The minus sign in ",-426" marks a resource id rather than a position.
    static const auto icon = Module::MakeIconString(Module::GetLegacyHandlerModule(), 426);
    return icon->Text();
}

EXPCMDSTATE CAdminMake::State(IShellItemArray* items)
{
    return Shown(IsSwitchOn(L"ContextMenuExtra4") && MektoMakeCondition(items));
}

// ---------------------------------------------------------------------------

STDMETHODIMP CNameMake::Invoke(IShellItemArray* items, IBindCtx*)
{
    try {
        const std::wstring extension = GetDefaultExtension();
        MakeRequest(*this, items, L"compress", MakeUniqueTargetPath(items, extension), {L"Qvt1215_007"}, false);
    } catch (...) {
    }
    return S_OK;
}

std::wstring CNameMake::Title(IShellItemArray* items)
{
    return TargetTitle(IDS_COMPRESS_TO_NAME, items, 30);
}

EXPCMDSTATE CNameMake::State(IShellItemArray* items)
{
    return Shown((IsSwitchOn(L"ContextMenuOnArchive5") && AreAllArchives(items)) ||
                 (IsSwitchOn(L"ContextMenuOnFiles2") && !AreAllArchives(items)));
}

// ---------------------------------------------------------------------------

STDMETHODIMP CEachFolderMake::Invoke(IShellItemArray* items, IBindCtx*)
{
    try {
        MakeRequest(*this, items, L"compresseach", AppendBackslash(GetCommonBaseFolder(items)), {L"Qvt1215_008"},
                    false);
    } catch (...) {
    }
    return S_OK;
}

std::wstring CEachFolderMake::Title(IShellItemArray* items)
{
    return ResourceText(AreAllFolders(items) ? IDS_COMPRESS_EACH_FOLDER : IDS_COMPRESS_EACH_FILE);
}

EXPCMDSTATE CEachFolderMake::State(IShellItemArray* items)
{
    DWORD count = 0;
    // The order matters: items must be non-null before it is counted, and count is usable only
    // after GetItemCount succeeds.
    if (!items || !GetItemCount(items, count) || count <= 1 || !IsSwitchOn(L"ContextMenuOnFiles3") ||
        AreAllArchives(items))
        return ECS_HIDDEN;
    if (AreAllFolders(items))
        return ECS_ENABLED;
    // Otherwise every item must be something other than a plain folder: a
    // mix of files and folders is not offered.
    for (DWORD index = 0; index < count; ++index) {
        Wrl::ComPtr<IShellItem> item;
        SFGAOF attributes = 0;
        // GetAttributes answers S_FALSE when only some of the asked bits are set; FAILED lets that
        // through.
        if (FAILED(items->GetItemAt(index, item.ReleaseAndGetAddressOf())) || !item ||
            FAILED(item->GetAttributes(SFGAO_FOLDER | SFGAO_STREAM, &attributes)))
            return ECS_HIDDEN;
        // An archive that the shell browses like a folder, such as a .zip, has both bits and
        // counts as a file. So a .txt with a .zip is offered, while a .txt with a plain folder is
        // hidden.
        if ((attributes & SFGAO_FOLDER) && !(attributes & SFGAO_STREAM))
            return ECS_HIDDEN;
    }
    return ECS_ENABLED;
}

// ---------------------------------------------------------------------------

STDMETHODIMP CExeMake::Invoke(IShellItemArray* items, IBindCtx*)
{
    try {
        MakeRequest(*this, items, L"makesfx", AppendBackslash(GetCommonBaseFolder(items)), {L"Qvt1215_009"}, false);
    } catch (...) {
    }
    return S_OK;
}

std::wstring CExeMake::Title(IShellItemArray*)
{
    return ResourceText(IDS_CONVERT_EXE);
}

EXPCMDSTATE CExeMake::State(IShellItemArray*)
{
    return Shown(IsSwitchOn(L"ContextMenuExtra2"));
}

// ---------------------------------------------------------------------------

STDMETHODIMP CAttachEmail::Invoke(IShellItemArray* items, IBindCtx*)
{
    try {
        // Archives are mailed as they are, with their common folder as the base; anything else
        // needs a target path for a new archive. The empty tag list leaves the Statistics value
        // out of the section.
        if (AreAllArchives(items))
            MakeRequest(*this, items, L"mail", AppendBackslash(GetCommonBaseFolder(items)), {}, false);
        else
            MakeRequest(*this, items, L"addmail", MakeUniqueTargetPath(items, GetDefaultExtension()), {}, false);
    } catch (...) {
    }
    return S_OK;
}

std::wstring CAttachEmail::Title(IShellItemArray* items)
{
    // The same test as in Invoke, so that the text matches what will be done.
    if (AreAllArchives(items))
        return ResourceText(IDS_EMAIL);
    return TargetTitle(IDS_COMPRESS_AND_EMAIL, items, 20);
}

EXPCMDSTATE CAttachEmail::State(IShellItemArray*)
{
    return Shown(IsSwitchOn(L"ContextMenuExtra3"));
}

// ---------------------------------------------------------------------------

STDMETHODIMP CIsoMount::Invoke(IShellItemArray* items, IBindCtx*)
{
    try {
        MakeRequest(*this, items, L"mountimage", AppendBackslash(GetCommonBaseFolder(items)), {}, false);
    } catch (...) {
    }
    return S_OK;
}

std::wstring CIsoMount::Title(IShellItemArray*)
{
    return ResourceText(IDS_MOUNT_IMAGE);
}

EXPCMDSTATE CIsoMount::State(IShellItemArray* items)
{
    DWORD count = 0;
    Wrl::ComPtr<IShellItem> first;
    // Each test guards the next: the item is fetched only from a selection of exactly one, and its
    // extension is read only once the item is held. Case is ignored, so .ISO passes as well.
    return Shown(IsSwitchOn(L"ContextMenuExtra5") && items && GetItemCount(items, count) && count == 1 &&
                 SUCCEEDED(items->GetItemAt(0, first.ReleaseAndGetAddressOf())) && first &&
                 ::CompareStringOrdinal(GetItemExtension(first.Get()).c_str(), -1, L".iso", -1, TRUE) ==
                     CSTR_EQUAL);
}
