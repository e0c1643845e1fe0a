/*
 * Describes most extract commands as data, an ExtractRequest, and runs them through two shared
 * paths in CExtractCommandBase. The inherited Invoke picks FastExtract or ClassicExtract; each
 * prepares a request from the selection and, if that succeeds, hands it over with the site's
 * window and the elevation flag. CSmartExtract stands apart with an Invoke of its own. Visibility
 * depends on a registry switch and on the selection being archives, for some commands also on its
 * count.
 */
#include "vorlick/ExtractCommands.h"

#include "vorlick/FormatText.h"
#include "vorlick/Module.h"
#include "vorlick/PathFunctions.h"
#include "vorlick/RegInfo.h"
#include "vorlick/Selection.h"
#include "vorlick/StringIds.h"

using namespace Vorlick;

namespace {

const wchar_t* FastExtractIcon()
{
    // Static, so the text outlives the call that returns its pointer.
    static const auto icon = Module::MakeIconString(Module::GetLegacyHandlerModule(), 430);
    return icon->Text();
}

// The extract commands' common rule: the switch and every item an archive.
EXPCMDSTATE ArchiveCommandState(const wchar_t* switchName, IShellItemArray* items)
{
    // The switch comes first, so a command turned off costs no look at the items.
    return Shown(IsSwitchOn(switchName) && AreAllArchives(items));
}

} // namespace

HRESULT CExtractCommandBase::ClassicBaseDirectory(IShellItemArray* items, std::wstring& baseDirectory)
{
    // Succeeds even if the items share no folder; the directory is then empty.
    baseDirectory = GetCommonBaseFolder(items);
    return S_OK;
}

HRESULT CExtractCommandBase::ClassicExtract(IShellItemArray* items)
{
    const ExtractRequest& request = Request();
    std::wstring baseDirectory;
    // CNameExtract overrides this step. Its failure ends the command before any request is
    // prepared.
    const HRESULT result = ClassicBaseDirectory(items, baseDirectory);
    if (FAILED(result))
        return result;
    std::wstring section;
    std::wstring digest;
    // The section and digest filled in here are what the handover needs, so the order is fixed. If
    // preparation fails, nothing is handed over and the result is still S_OK.
    if (PrepareContextRequest(items, request.command, baseDirectory, section, request.classicTags, &digest))
        HandOverContextRequest(GetSiteWindow(), request.elevated, section, digest);
    return S_OK;
}

HRESULT CExtractCommandBase::FastExtract(IShellItemArray* items)
{
    const ExtractRequest& request = Request();
    // A copy, because the request is a shared constant while the destination depends on the
    // current selection.
    OptionMap options = request.fastOptions;
    // Without the flag the options carry no destination entry at all, as for CMektoExtract and
    // CProtectExtract.
    if (request.withDestination)
        options[L"destination"] = GetCommonBaseFolder(items);
    std::wstring section;
    std::wstring digest;
    if (PrepareFastExtractRequest(options, items, request.fastTags, section, &digest))
        HandOverFastExtractRequest(GetSiteWindow(), request.elevated, section, digest);
    return S_OK;
}

// ---------------------------------------------------------------------------

std::wstring CCurrentExtract::Title(IShellItemArray*)
{
    return ResourceText(IDS_EXTRACT_HERE);
}

EXPCMDSTATE CCurrentExtract::State(IShellItemArray* items)
{
    return ArchiveCommandState(L"ContextMenuOnArchive2", items);
}

const ExtractRequest& CCurrentExtract::Request() const
{
    // Built once and returned by reference. The two closing flags are withDestination and
    // elevated. On the Mekto path this matches CNameExtract's request, and just the base directory
    // differs; on the Kestrix path createfolder is 0 here and 1 there.
    static const ExtractRequest request{
        L"extract", {L"Qvt1215_002"}, {L"Qvt1087_002", L"Qvt1215_002"},
        {{L"createfolder", L"0"}, {L"openfolder", L"0"}, {L"addruncount", L"1"}}, true, false};
    return request;
}

// ---------------------------------------------------------------------------

std::wstring CMektoExtract::Title(IShellItemArray*)
{
    return ResourceText(IDS_EXTRACT_MEKTO);
}

const wchar_t* CMektoExtract::Icon(IShellItemArray* items)
{
    // Announces that the command will start Kestrix rather than Mekto.
    return IsFastExtractChosen(items) ? FastExtractIcon() : DefaultIcon();
}

EXPCMDSTATE CMektoExtract::State(IShellItemArray* items)
{
    return ArchiveCommandState(L"ContextMenuOnArchive1", items);
}

const ExtractRequest& CMektoExtract::Request() const
{
    static const ExtractRequest request{
        L"extractmekto", {L"Qvt1215_001"}, {L"Qvt1087_001", L"Qvt1215_001"}, {{L"addruncount", L"1"}}, false, false};
    return request;
}

// ---------------------------------------------------------------------------

std::wstring CProtectExtract::Title(IShellItemArray*)
{
    return ResourceText(IDS_EXTRACT_SAFE_FOLDER);
}

const wchar_t* CProtectExtract::Icon(IShellItemArray*)
{
    static const auto icon = Module::MakeIconString(Module::GetLegacyHandlerModule(), 427);
    return icon->Text();
}

EXPCMDSTATE CProtectExtract::State(IShellItemArray* items)
{
    return ArchiveCommandState(L"ContextMenuOnArchive8", items);
}

const ExtractRequest& CProtectExtract::Request() const
{
    // The one request here with elevated set, so both paths ask for administrator rights.
    static const ExtractRequest request{L"extractprotection",
                                        {L"Qvt1215_005"},
                                        {L"Qvt110_003", L"Qvt1215_005"},
                                        {{L"protection", L"1"}, {L"addruncount", L"1"}},
                                        false,
                                        true};
    return request;
}

// ---------------------------------------------------------------------------

STDMETHODIMP CSmartExtract::Invoke(IShellItemArray* items, IBindCtx*)
{
    // Replaces the inherited Invoke, so the fast extraction option is not consulted. The handover
    // is never elevated, and an exception is dropped because none may cross the COM boundary.
    try {
        std::wstring section;
        std::wstring digest;
        if (PrepareContextRequest(items, L"extractsmart", GetCommonBaseFolder(items), section, {L"Qvt1215_003"},
                                  &digest))
            HandOverContextRequest(GetSiteWindow(), false, section, digest);
    } catch (...) {
    }
    return S_OK;
}

// The base class demands both paths; this command's own Invoke uses neither.
HRESULT CSmartExtract::FastExtract(IShellItemArray*)
{
    return E_NOTIMPL;
}

HRESULT CSmartExtract::ClassicExtract(IShellItemArray*)
{
    return E_NOTIMPL;
}

std::wstring CSmartExtract::Title(IShellItemArray*)
{
    return ResourceText(IDS_SMART_EXTRACT);
}

EXPCMDSTATE CSmartExtract::State(IShellItemArray* items)
{
    return ArchiveCommandState(L"ContextMenuOnArchive7", items);
}

// ---------------------------------------------------------------------------

std::wstring CNameExtract::Title(IShellItemArray* items)
{
    const wchar_t* format = ResourceText(IDS_EXTRACT_TO_NAME);
    DWORD count = 0;
    // With no items to name, the unformatted text serves as the title.
    if (!GetItemCount(items, count) || count == 0)
        return format;
    Wrl::ComPtr<IShellItem> first;
    if (FAILED(items->GetItemAt(0, first.ReleaseAndGetAddressOf())) || !first)
        return {};
    std::wstring title;
    // The resource text is the format and receives a single string, so a translation must not ask
    // for more arguments.
    FormatText(title, format, CompactDisplayName(GetItemBaseName(first.Get())).c_str());
    return title;
}

EXPCMDSTATE CNameExtract::State(IShellItemArray* items)
{
    DWORD count = 0;
    // Shares its switch with CEachExtract, which requires more than one item, so a selection shows
    // at most one of the two. The null and count checks come before the costlier look at each
    // item.
    return Shown(items && IsSwitchOn(L"ContextMenuOnArchive3") && GetItemCount(items, count) && count == 1 &&
                 AreAllArchives(items));
}

const ExtractRequest& CNameExtract::Request() const
{
    static const ExtractRequest request{
        L"extract", {L"Qvt1215_002"}, {L"Qvt1087_002", L"Qvt1215_002"},
        {{L"createfolder", L"1"}, {L"openfolder", L"0"}, {L"addruncount", L"1"}}, true, false};
    return request;
}

HRESULT CNameExtract::ClassicBaseDirectory(IShellItemArray* items, std::wstring& baseDirectory)
{
    // Gives the archive a folder of its own: common folder C:\Data and base name "report" make
    // C:\Data\report. Without a first item there is no name to use, and ClassicExtract returns the
    // error.
    DWORD count = 0;
    Wrl::ComPtr<IShellItem> first;
    if (!GetItemCount(items, count) || count == 0 || FAILED(items->GetItemAt(0, first.ReleaseAndGetAddressOf())) ||
        !first)
        return E_INVALIDARG;
    FormatText(baseDirectory, L"%s\\%s", GetCommonBaseFolder(items).c_str(), GetItemBaseName(first.Get()).c_str());
    return S_OK;
}

// ---------------------------------------------------------------------------

std::wstring CEachExtract::Title(IShellItemArray*)
{
    return ResourceText(IDS_EXTRACT_EACH);
}

EXPCMDSTATE CEachExtract::State(IShellItemArray* items)
{
    DWORD count = 0;
    // Two archives show this command and hide CNameExtract; one archive does the reverse.
    return Shown(items && IsSwitchOn(L"ContextMenuOnArchive3") && GetItemCount(items, count) && count > 1 &&
                 AreAllArchives(items));
}

const ExtractRequest& CEachExtract::Request() const
{
    // The base directory stays the inherited common folder, so on the Mekto path the command word,
    // not the directory, sets this apart from CNameExtract.
    static const ExtractRequest request{
        L"extracteach", {L"Qvt1215_004"}, {L"Qvt1087_004", L"Qvt1215_004"},
        {{L"createfolder", L"1"}, {L"openfolder", L"0"}, {L"addruncount", L"1"}}, true, false};
    return request;
}
