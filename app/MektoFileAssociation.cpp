/*
 * Describes the archive extensions the program can own and supplies the class data for registering
 * them. A constant table holds one row per extension, and the lookups and the overrides of
 * MektoFileAssociation draw on it. OnInitialize derives the program and icon library paths from
 * the program folder, and FillClassInfo later combines them with the row of the requested
 * extension. FillClassInfo also brings the extension's "New" menu template into line with its row.
 */
#include "app/MektoFileAssociation.h"

#include "app/Mediator.h"
#include "platform/ProgramPaths.h"
#include "platform/TextFunctions.h"

namespace {

// A new row needs kExtensionCount raised with it: too small a count does not compile, too large a
// one leaves rows with a null extension. Icon indices are written out and do not follow the row
// position, and rows may share one, as .TBZ and .TBZ2 share 37. The last flag is false for .BIN,
// .IMG, .ISO, .LCD, .NRG and .001, which stay out of the default set.
constexpr ExtensionInfo kExtensions[kExtensionCount] = {
    {L".MKT", L"Mekto MKT File", 1, true, ShellNewTemplate::None, true},
    {L".ARC", L"Mekto ARC File", 4, false, ShellNewTemplate::None, true},
    {L".ARJ", L"Mekto ARJ File", 5, false, ShellNewTemplate::None, true},
    {L".B64", L"Mekto B64 File", 6, false, ShellNewTemplate::None, true},
    {L".BH", L"Mekto BH File", 7, false, ShellNewTemplate::None, true},
    {L".BHX", L"Mekto BHX File", 8, false, ShellNewTemplate::None, true},
    {L".BIN", L"Mekto BIN File", 9, false, ShellNewTemplate::None, false},
    {L".BZ", L"Mekto BZ File", 38, false, ShellNewTemplate::None, true},
    {L".BZ2", L"Mekto BZ2 File", 10, false, ShellNewTemplate::None, true},
    {L".CAB", L"Mekto CAB File", 11, false, ShellNewTemplate::None, true},
    {L".EAR", L"Mekto EAR File", 12, false, ShellNewTemplate::None, true},
    {L".KOB", L"Mekto KOB File", 36, true, ShellNewTemplate::Kob, true},
    {L".ENC", L"Mekto ENC File", 13, false, ShellNewTemplate::None, true},
    {L".GZ", L"Mekto GZ File", 14, false, ShellNewTemplate::None, true},
    {L".HA", L"Mekto HA File", 15, false, ShellNewTemplate::None, true},
    {L".HQX", L"Mekto HQX File", 16, false, ShellNewTemplate::None, true},
    {L".ICE", L"Mekto ICE File", 17, false, ShellNewTemplate::None, true},
    {L".IMG", L"Mekto IMG File", 39, false, ShellNewTemplate::None, false},
    {L".ISO", L"Mekto ISO File", 18, false, ShellNewTemplate::None, false},
    {L".JAR", L"Mekto JAR File", 19, true, ShellNewTemplate::None, true},
    {L".LCD", L"Mekto LCD File", 20, false, ShellNewTemplate::None, false},
    {L".LHA", L"Mekto LHA File", 21, true, ShellNewTemplate::None, true},
    {L".LZH", L"Mekto LZH File", 22, true, ShellNewTemplate::None, true},
    {L".MIM", L"Mekto MIM File", 23, false, ShellNewTemplate::None, true},
    {L".NRG", L"Mekto NRG File", 40, false, ShellNewTemplate::None, false},
    {L".PAK", L"Mekto PAK File", 24, false, ShellNewTemplate::None, true},
    {L".RAR", L"Mekto RAR File", 25, false, ShellNewTemplate::None, true},
    {L".TAR", L"Mekto TAR File", 26, true, ShellNewTemplate::None, true},
    {L".TBZ", L"Mekto TBZ File", 37, true, ShellNewTemplate::None, true},
    {L".TBZ2", L"Mekto TBZ2 File", 37, true, ShellNewTemplate::None, true},
    {L".TGZ", L"Mekto TGZ File", 27, true, ShellNewTemplate::None, true},
    {L".UUE", L"Mekto UUE File", 28, false, ShellNewTemplate::None, true},
    {L".UU", L"Mekto UU File", 28, false, ShellNewTemplate::None, true},
    {L".WAR", L"Mekto WAR File", 29, false, ShellNewTemplate::None, true},
    {L".XXE", L"Mekto XXE File", 30, false, ShellNewTemplate::None, true},
    {L".Z", L"Mekto Z File", 31, false, ShellNewTemplate::None, true},
    {L".ZIP", L"Mekto ZIP File", 32, true, ShellNewTemplate::Zip, true},
    {L".ZOO", L"Mekto ZOO File", 33, false, ShellNewTemplate::None, true},
    {L".7Z", L"Mekto 7Z File", 35, false, ShellNewTemplate::None, true},
    {L".001", L"Mekto 001 File", 34, false, ShellNewTemplate::None, false},
    {L".XZ", L"Mekto XZ File", 41, false, ShellNewTemplate::None, true},
    {L".APK", L"Mekto APK File", 42, false, ShellNewTemplate::None, true},
};

// The folder of the running program file, with a trailing backslash.
std::wstring RunningProgramFolder()
{
    std::wstring folder;
    if (const Mediator* mediator = Mediator::GetInstance())
        folder = mediator->GetProgramFolder();
    // Covers both a missing mediator and one whose folder is empty. A module path without a
    // backslash leaves the folder empty.
    if (folder.empty()) {
        GetModulePath(folder);
        const size_t separator = folder.find_last_of(L'\\');
        folder.resize(separator == std::wstring::npos ? 0 : separator);
    }
    // An empty folder stays empty: adding the backslash would make the file names built from it
    // point to the root of the current drive.
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

} // namespace

// Points to the first of kExtensionCount rows. There is no end marker, so callers must use that
// count as the bound. The rows are static, so the pointer stays valid for the whole run.
const ExtensionInfo* GetExtensionTable()
{
    return kExtensions;
}

// Searches the rows in order and returns a pointer into the table, which the caller must not free.
// The dot is part of the comparison: ".zip" finds the .ZIP row, "zip" finds nothing.
const ExtensionInfo* FindExtensionInfo(const wchar_t* extension)
{
    if (!extension)
        return nullptr;
    for (const ExtensionInfo& row : kExtensions) {
        if (Base::EqualsNoCase(row.extension, extension))
            return &row;
    }
    return nullptr;
}

// Joins the prefix and the extension without consulting the table and keeps the caller's letter
// case, so ".zip" gives "Mekto.zip". A null extension gives the bare "Mekto".
std::wstring MektoFileAssociation::GetProgId(const wchar_t* extension) const
{
    return std::wstring(L"Mekto") + (extension ? extension : L"");
}

// Must run before FillClassInfo, which copies these paths; until then they and the public getters
// are empty. The folder already ends with a backslash, so the file names are appended directly.
void MektoFileAssociation::OnInitialize()
{
    programFolder_ = RunningProgramFolder();
    iconLibraryPath_ = programFolder_ + L"MektoIcon.dll";
    programPath_ = programFolder_ + L"Mekto.exe";
}

bool MektoFileAssociation::AcceptsExtension(const wchar_t* extension) const
{
    return FindExtensionInfo(extension) != nullptr;
}

// Does more than fill the structure: it also writes or removes the extension's "New" menu
// template. For an extension outside the table it returns early, leaving both the structure and
// the template as they were.
void MektoFileAssociation::FillClassInfo(const wchar_t* extension, AssociationClassInfo& info)
{
    const ExtensionInfo* row = FindExtensionInfo(extension);
    if (!row)
        return;
    info.programPath = programPath_;
    info.iconLibraryPath = iconLibraryPath_;
    info.description = row->description;
    info.iconIndex = row->iconIndex;
    // Arguments and drop handler are set even when empty, so values left in the structure from
    // earlier use do not carry over.
    info.arguments.clear();
    info.dropHandler = row->dropHandler ? kDropHandlerClassId : L"";

    // Only .ZIP and .KOB have a template, each a data file in the program folder. For the other
    // rows an existing entry is removed rather than left alone, so the menu follows the table.
    switch (row->shellNew) {
    case ShellNewTemplate::Zip:
        WriteShellNew(extension, (programFolder_ + L"NewZip.dat").c_str());
        break;
    case ShellNewTemplate::Kob:
        WriteShellNew(extension, (programFolder_ + L"NewKob.dat").c_str());
        break;
    case ShellNewTemplate::None:
        RemoveShellNew(extension);
        break;
    }
}
