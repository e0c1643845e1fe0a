/*
 * Checks, writes and removes Mekto's install values and file classes in the registry, decides
 * whether the user is asked about file associations, and carries settings from old keys into the
 * current options. Initialize has to run first: it loads the exclusion list that the checks,
 * repairs and prompts share, and creates the registrar that Install and Uninstall call.
 * CheckInstallation compares the registry with the running program and repairs it, or starts an
 * elevated run when rights are lacking. ApplyAssociationPolicy may leave work behind in two flags,
 * which Finish acts on later. The migration methods move old values into the settings' storage and
 * delete them at the source, so the deletion of whole old keys has to come after them.
 */
#include "app/Preprocessor.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/AssociationPrompts.h"
#include "app/DefaultPrograms.h"
#include "app/EnvironmentManager.h"
#include "app/HandOvers.h"
#include "app/Mediator.h"
#include "app/MountConnector.h"
#include "app/OptionTable.h"
#include "app/ProductKeys.h"
#include "compat/afx/AfxWin.h"
#include "platform/DebugTrace.h"
#include "platform/OsVersion.h"
#include "platform/ProgramPaths.h"
#include "platform/RegistryHelper.h"
#include "platform/TextFunctions.h"
#include "platform/UniqueHandle.h"

namespace {

// DELETE is not part of this mask, so MigrateOldSettings adds it for the cursor that removes whole
// key trees.
constexpr REGSAM kMigrationAccess = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;
constexpr std::size_t kListColumns = 12;

// The mediator's start-up prompts; without a mediator nothing is asked.
AssociationPrompts* Prompts()
{
    const Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetAssociationPrompts() : nullptr;
}

// A cursor on a key below the product key, or none when it does not exist.
bool OpenOldKey(Base::RegistryHelper& key, const wchar_t* name, bool create = false)
{
    // The access mask has to be set before Open, which uses it. No root is set, so the helper's
    // default root applies, and the name is appended directly, so kProductKey has to bring the
    // separating backslash itself.
    key.SetAccess(kMigrationAccess);
    return key.Open((std::wstring(kProductKey) + name).c_str(), create);
}

// Old 4-byte values that exist but cannot be read count as 0.
std::int32_t ReadOldNumber(const Base::RegistryHelper& key, const wchar_t* name)
{
    return key.ReadInt(name, 0);
}

// Up to `size` bytes of an old binary value; what is missing counts as 0.
std::vector<BYTE> ReadOldBytes(const Base::RegistryHelper& key, const wchar_t* name, std::size_t size)
{
    // The result has exactly `size` bytes on each path, so callers can index it without checking.
    // With size 12 and 5 stored bytes, the last 7 stay 0; a missing or unreadable value gives 12
    // zeros.
    std::vector<BYTE> bytes(size, 0);
    DWORD type = REG_NONE;
    DWORD stored = 0;
    if (!key.QueryValueInfo(name, type, stored) || stored == 0)
        return bytes;
    // The whole stored value is read and cut afterwards, so a value longer than `size` still
    // yields its first bytes.
    std::vector<BYTE> raw(stored);
    if (!key.ReadValue(name, raw.data(), stored))
        return bytes;
    for (std::size_t i = 0; i < size && i < raw.size(); ++i)
        bytes[i] = raw[i];
    return bytes;
}

// Appends the low byte first, whatever the byte order of the machine: 300 is 0x12C and becomes 2C
// 01 00 00.
void PutLittleEndian32(std::vector<BYTE>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<BYTE>(value >> shift));
}

// The old 12 column widths (16 bits each) as the list's stored column
// records: a 32-bit 0, then the width as 32 bits.
void MigrateColumnWidths(const std::vector<BYTE>& widths)
{
    // Expects 24 bytes, two for each column with the low byte first. The bytes 2C 01 give 0x012C =
    // 300, and their record is 00 00 00 00 2C 01 00 00. Twelve records of 8 bytes make 96 bytes.
    std::vector<BYTE> records;
    records.reserve(kListColumns * 8);
    for (std::size_t column = 0; column < kListColumns; ++column) {
        const std::uint32_t width = widths[column * 2] | (static_cast<std::uint32_t>(widths[column * 2 + 1]) << 8);
        PutLittleEndian32(records, 0);
        PutLittleEndian32(records, width);
    }
    Base::RegistryHelper view;
    if (view.Open((std::wstring(kStateKey) + L"\\View\\RightSection").c_str(), true))
        view.WriteBinary(L"Columns", records.data(), static_cast<DWORD>(records.size()));
}

// One row of a migration table: the value name as it stands in the old key, and the id of the
// option that takes it over.
struct CopiedValue {
    const wchar_t* oldName;
    std::uint32_t option;
};

// A null text counts as empty, so table entries without a text can be passed in.
std::wstring ToLowerCopy(const wchar_t* text)
{
    std::wstring copy = text ? text : L"";
    return Base::MakeLower(copy);
}

constexpr REGSAM kClassAccess = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;
// The row length of 17 fits the longest name, LanguageResource, with its 16 letters and the
// closing zero.
constexpr wchar_t kInstallValues[][17] = {L"RootDir", L"Version", L"LanguageResource"};
constexpr wchar_t kProtectedFolderClass[] = L"Mekto.ProtectedFolder";

// While it holds a value, HasAdministratorRights returns that value and does not ask the system.
// It is shared by all Preprocessor objects in the process.
std::optional<bool> g_rightsForTesting;

// "Mekto.%s": the extension in lower case, without its dot.
std::wstring ClassNameOf(const wchar_t* extension)
{
    // ".ZIP" becomes ".zip", then "zip", and gives the class "Mekto.zip". An extension without a
    // leading dot is used as it is.
    std::wstring name = ToLowerCopy(extension);
    if (!name.empty() && name.front() == L'.')
        name.erase(0, 1);
    return L"Mekto." + name;
}

std::wstring LowerExtension(const ExtensionInfo& row)
{
    return ToLowerCopy(row.extension);
}

// A cursor on a key opened (not created) for reading.
bool OpenForReading(Base::RegistryHelper& key, HKEY root, const wchar_t* path)
{
    key.SetRoot(root);
    key.SetAccess(KEY_READ);
    return key.Open(path, false);
}

// The key's default value as text up to its first zero character, whatever
// its type. Every start reads a few of them for each class: a value that
// fits the buffer is read in one look.
std::wstring ReadDefault(HKEY root, const std::wstring& path)
{
    Base::RegistryHelper key;
    if (!OpenForReading(key, root, path.c_str()))
        return {};
    wchar_t buffer[264] {};
    // One character less than the buffer is offered. Registry text may be stored without its
    // closing zero, and the zeroed last element then ends the string, so up to 263 characters fit.
    DWORD size = sizeof buffer - sizeof(wchar_t);
    const LSTATUS read =
        ::RegQueryValueExW(key.GetCurrentKey(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    if (read == ERROR_SUCCESS)
        return buffer;
    // Only a value too long for the buffer takes the slower second read. Other errors, such as a
    // missing default value, give an empty text.
    return read == ERROR_MORE_DATA ? key.ReadString(L"", L"") : std::wstring();
}

// The default value of a key below an open class key, created on the way.
void WriteDefault(HKEY root, const std::wstring& path, const std::wstring& text, DWORD type = REG_SZ)
{
    Base::UniqueRegKey key;
    // The call also creates missing parent keys, and it opens an existing key without touching its
    // other values. A failure is not reported to the caller; the next IsRegistrationIntact notices
    // a missing value of a class it checks.
    if (::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, kClassAccess, nullptr, key.put(), nullptr) !=
        ERROR_SUCCESS)
        return;
    ::RegSetValueExW(key.get(), nullptr, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// The check and the repair both build the text here, so what RepairRegistration writes is what
// IsRegistrationIntact expects. An index of 5 gives "<folder>\MektoIcon.dll,5". The 16 characters
// hold the comma, the longest 32-bit number with its sign, and the closing zero.
std::wstring IconText(const std::wstring& folder, const ExtensionInfo& row)
{
    wchar_t index[16] = {};
    swprintf(index, 16, L",%d", row.iconIndex);
    return folder + L"\\MektoIcon.dll" + index;
}

// Both parts are quoted so that a folder or an archive name with spaces stays a single argument.
// IsRegistrationIntact compares against this same text, so a change here makes existing
// registrations count as damaged until they are repaired.
std::wstring OpenCommandText(const std::wstring& folder)
{
    return L"\"" + folder + L"\\Mekto.exe\" \"%1\"";
}

} // namespace

Preprocessor::Preprocessor(EnvironmentManager& settings) : settings_(settings) {}

// Destroying the registrar held by registrar_ needs its complete type, which is included here.
Preprocessor::~Preprocessor() = default;

// From Vista on the process itself has to be elevated, because under User Account Control an
// administrator's programs normally run without full rights. Before Vista, membership in the
// administrators group decides.
bool Preprocessor::HasAdministratorRights()
{
    if (g_rightsForTesting)
        return *g_rightsForTesting;
    return IsVistaOrLater() ? IsProcessElevated() : IsUserAdministrator();
}

void Preprocessor::SetAdministratorRightsForTesting(std::optional<bool> rights)
{
    g_rightsForTesting = rights;
}

std::wstring Preprocessor::ProgramFolder() const
{
    std::wstring folder;
    if (const Mediator* mediator = Mediator::GetInstance())
        folder = mediator->GetProgramFolder();
    // Without a mediator, or when it has no folder yet, the folder is cut from the module's own
    // path. A path without a backslash gives an empty folder.
    if (folder.empty()) {
        GetModulePath(folder);
        const std::size_t separator = folder.find_last_of(L'\\');
        folder.resize(separator == std::wstring::npos ? 0 : separator);
    }
    // Callers append "\\name" themselves and compare the folder with registry values, so it must
    // not end in a backslash. A program in the root of D: yields "D:".
    while (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    return folder;
}

std::wstring Preprocessor::ProductVersion() const
{
    if (Mediator* mediator = Mediator::GetInstance())
        return mediator->GetProgramVersion();
    std::wstring program;
    GetModulePath(program);
    return GetShortProductVersion(program.c_str());
}

// Resets the results of earlier checks and loads what the other methods rely on. It returns 1 on
// its only path.
int Preprocessor::Initialize()
{
    association_.Initialize();
    installValuesPresent_ = false;
    registrationIntact_ = false;
    installValuesMatch_ = false;
    // The option is set on each call, so a value stored earlier does not outlast a start.
    settings_.SetString(Option::SpecifiedProgram, L"notepad.exe");
    // The list is read once and kept in memory. ApplyAssociationDefaults edits this copy and
    // writes it back, so a change made to the option elsewhere in the meantime is not seen here.
    excluded_ = settings_.GetString(Option::UnassociateExtensions);
    openDefaultPrograms_ = false;
    showAssociationHelp_ = false;
    registrar_ = std::make_unique<DefaultProgramsRegistrar>();
    const ExtensionInfo* table = GetExtensionTable();
    for (std::size_t i = 0; i < kExtensionCount; ++i)
        registrar_->AddExtension(LowerExtension(table[i]), table[i].inDefaultSet);
    return 1;
}

// Both checks run before anything is repaired, so a single elevated run can cover both. The result
// is 0 only when that run was needed and did not succeed; repairs made by this process do not
// affect it.
int Preprocessor::CheckInstallation()
{
    installValuesPresent_ = HasInstallValues();
    registrationIntact_ = IsRegistrationIntact();
    const bool rights = HasAdministratorRights();
    bool elevate = false;
    if (!installValuesPresent_) {
        Base::DebugTrace(kProductKey, L"LocalMachine Check Error.");
        if (rights)
            WriteInstallValues();
        else
            elevate = true;
    }
    if (!registrationIntact_) {
        Base::DebugTrace(kProductKey, L"Association Check Error.");
        if (rights)
            RepairRegistration();
        else
            elevate = true;
    }
    int result = 1;
    if (elevate) {
        std::wstring program;
        if (const Mediator* mediator = Mediator::GetInstance())
            program = mediator->GetProgramPath();
        if (program.empty())
            GetModulePath(program);
        // The elevated copy of the program does the repair while this process waits. The install
        // values are read again below, so they must be in place by then.
        result = RunElevatedAndWait(program, L"/regRestore") ? 1 : 0;
    }
    // This looks at the registry afresh, since the steps above may just have filled in the values.
    // Any difference between machine, user and running program leads to a copy into the user's
    // key.
    installValuesMatch_ = HasInstallValues() && InstallValuesMatch();
    if (!installValuesMatch_)
        CopyInstallValuesToUser();
    return result;
}

// Tests only that the three values exist. An empty LanguageResource, as WriteInstallValues stores
// it, therefore passes.
bool Preprocessor::HasInstallValues() const
{
    Base::RegistryHelper key;
    if (!OpenForReading(key, HKEY_LOCAL_MACHINE, kProductKey))
        return false;
    for (const wchar_t* name : kInstallValues)
        if (!key.ValueExists(name))
            return false;
    return true;
}

// Looks only at the extensions of the default set that are not excluded, and stops at the first
// deviation. RepairRegistration covers these and more, so once its writes succeed this check
// passes.
bool Preprocessor::IsRegistrationIntact() const
{
    const std::wstring folder = ProgramFolder();
    const ExtensionInfo* table = GetExtensionTable();
    for (std::size_t i = 0; i < kExtensionCount; ++i) {
        const ExtensionInfo& row = table[i];
        // What the user keeps unassociated a repair would not give back, so
        // asking for rights to repair it would only ask again at every start.
        if (!row.inDefaultSet || IsExcluded(LowerExtension(row)))
            continue;
        const std::wstring name = ClassNameOf(row.extension);
        Base::RegistryHelper classKey;
        if (!OpenForReading(classKey, HKEY_CLASSES_ROOT, name.c_str()))
            return false;
        // Folder names are compared without case, as Windows treats paths. The class id of the
        // drop handler below has to match exactly.
        if (!Base::EqualsNoCase(ReadDefault(HKEY_CLASSES_ROOT, name + L"\\DefaultIcon").c_str(),
                                IconText(folder, row)))
            return false;
        if (!Base::EqualsNoCase(ReadDefault(HKEY_CLASSES_ROOT, name + L"\\Shell\\Open\\Command").c_str(),
                                OpenCommandText(folder).c_str()))
            return false;
        if (row.dropHandler &&
            ReadDefault(HKEY_CLASSES_ROOT, name + L"\\ShellEx\\DropHandler") != kDropHandlerClassId)
            return false;
    }
    return true;
}

// Writes the classes of all table rows except the excluded ones, also those outside the default
// set. It only creates the classes; linking an extension to its class happens elsewhere.
void Preprocessor::RepairRegistration()
{
    const std::wstring folder = ProgramFolder();
    const ExtensionInfo* table = GetExtensionTable();
    for (std::size_t i = 0; i < kExtensionCount; ++i) {
        const ExtensionInfo& row = table[i];
        if (IsExcluded(LowerExtension(row)))
            continue;
        const std::wstring name = ClassNameOf(row.extension);
        WriteDefault(HKEY_CLASSES_ROOT, name + L"\\DefaultIcon", IconText(folder, row));
        WriteDefault(HKEY_CLASSES_ROOT, name + L"\\Shell\\Open\\Command", OpenCommandText(folder));
        if (row.dropHandler)
            WriteDefault(HKEY_CLASSES_ROOT, name + L"\\ShellEx\\DropHandler", kDropHandlerClassId);
    }
    RegisterProtectedFolderClass();
}

void Preprocessor::RegisterProtectedFolderClass()
{
    Base::UniqueRegKey key;
    if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, kProtectedFolderClass, 0, nullptr, 0, kClassAccess, nullptr, key.put(),
                          nullptr) != ERROR_SUCCESS)
        return;
    ::RegSetValueExW(key.get(), L"CanUseForDirectory", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""),
                     sizeof(wchar_t));
    wchar_t commandKey[64] = {};
    swprintf(commandKey, 64, L"%ls\\shell\\open\\command", kProtectedFolderClass);
    // The value has to be REG_EXPAND_SZ, or %ProgramData% would reach the shell as plain text. The
    // "%1" stays for the shell to replace with the path being opened.
    WriteDefault(HKEY_CLASSES_ROOT, commandKey,
                 L"\"%ProgramData%\\Quorbel\\MektoPF\\MektoPF.exe\" \"%1\"", REG_EXPAND_SZ);
}

bool Preprocessor::IsExcluded(const std::wstring& extension) const
{
    // The list reads like ".zip;.rar;". The dot and the semicolon bound the match, so ".z" is not
    // found in ".7z;" and ".a" is not found in ".ace;". The search is case-sensitive, so callers
    // pass the extension in lower case.
    return excluded_.find(extension + L";") != std::wstring::npos;
}

void Preprocessor::WriteInstallValues()
{
    Base::RegistryHelper key;
    key.SetRoot(HKEY_LOCAL_MACHINE);
    key.SetAccess(kClassAccess);
    if (!key.Open(kProductKey, true))
        return;
    // Only missing values are filled in. An existing one stays even if it differs from the running
    // program; that difference is InstallValuesMatch's concern.
    if (!key.ValueExists(L"RootDir"))
        key.WriteString(L"RootDir", ProgramFolder().c_str());
    if (!key.ValueExists(L"Version"))
        key.WriteString(L"Version", ProductVersion().c_str());
    if (!key.ValueExists(L"LanguageResource"))
        key.WriteString(L"LanguageResource", L"");
}

bool Preprocessor::InstallValuesMatch() const
{
    Base::RegistryHelper machine;
    Base::RegistryHelper user;
    if (!OpenForReading(machine, HKEY_LOCAL_MACHINE, kProductKey) ||
        !OpenForReading(user, HKEY_CURRENT_USER, kProductKey))
        return false;
    for (const wchar_t* name : {L"RootDir", L"Version"}) {
        if (!machine.ValueExists(name) || !user.ValueExists(name) ||
            machine.ReadString(name, L"") != user.ReadString(name, L""))
            return false;
    }
    if (!machine.ValueExists(L"LanguageResource") || !user.ValueExists(L"LanguageResource") ||
        machine.ReadString(L"LanguageResource", L"") != user.ReadString(L"LanguageResource", L""))
        return false;
    return Base::EqualsNoCase(machine.ReadString(L"RootDir", L"").c_str(), ProgramFolder().c_str()) &&
        Base::EqualsNoCase(machine.ReadString(L"Version", L"").c_str(), ProductVersion().c_str());
}

// Folder and version come from the running program, while the language values come from the
// machine key. Without a machine key nothing is copied, and the two migrations at the end do not
// run either.
void Preprocessor::CopyInstallValuesToUser()
{
    Base::RegistryHelper machine;
    if (!OpenForReading(machine, HKEY_LOCAL_MACHINE, kProductKey))
        return;
    Base::RegistryHelper user;
    user.SetRoot(HKEY_CURRENT_USER);
    user.SetAccess(kClassAccess);
    if (!user.Open(kProductKey, true))
        return;
    const std::wstring folder = ProgramFolder();
    if (!Base::EqualsNoCase(user.ReadString(L"RootDir", L"").c_str(), folder.c_str()))
        user.WriteString(L"RootDir", folder.c_str());
    const std::wstring version = ProductVersion();
    if (user.ReadString(L"Version", L"") != version)
        user.WriteString(L"Version", version.c_str());
    for (const wchar_t* name : {L"LanguageResource", L"MektoConLanguageResource", L"CtmLanguageResource"})
        if (machine.ValueExists(name))
            user.WriteString(name, machine.ReadString(name, L"").c_str());
    // These run with each copy, not just once. MigrateWarningExtensions guards itself with a
    // marker in the registry, while MigrateAutoClose applies its rule again each time.
    MigrateAutoClose();
    MigrateWarningExtensions();
}

void Preprocessor::SignalNotifier()
{
    // CreateEventW opens the event if another process already has it, and creates it otherwise. It
    // is a manual-reset event, so it stays signalled, but it vanishes with its last handle: the
    // signal lasts only if someone else holds the event open.
    if (HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, L"Mekto_Notifier")) {
        ::SetEvent(event);
        ::CloseHandle(event);
    }
}

// Ordinary starts may ask the user, depending on the Windows version and the stored rule. Install,
// restore and preference starts apply the associations without asking. Without a mediator the mode
// is Undecided and nothing happens.
int Preprocessor::ApplyAssociationPolicy()
{
    const Mediator* mediator = Mediator::GetInstance();
    const int mode = mediator ? mediator->GetStartMode() : StartMode::Undecided;
    const bool newerWindows10 = IsBuild16299Ubr309OrLater();
    switch (mode) {
    case StartMode::OpenWindow:
    case StartMode::OpenArchive:
    case StartMode::Compress: {
        if (newerWindows10)
            break;
        const int rule = settings_.GetInt(Option::ExtensionCheckRule);
        int answer = 1;
        // The newest system is tested first, because Windows 10 also passes the test for Windows 8
        // or later.
        if (IsWindows10OrLater())
            answer = CheckWindows10(rule);
        else if (IsWindows8OrLater())
            answer = rule == 2 ? 0 : PromptWindows8();
        else
            answer = PromptLegacy(rule);
        // The answer is 0 only under rule 2, in each of the three branches. Then no prompt appears
        // and just the notifier is signalled.
        if (answer == 0)
            SignalNotifier();
        break;
    }
    case StartMode::Install:
    case StartMode::RegRestore:
    case StartMode::OpenPreference:
        // On the newer Windows 10 builds the argument is false, so all association options are
        // switched on; on older systems only those of the default set are.
        ApplyAssociationDefaults(!newerWindows10);
        SignalNotifier();
        break;
    default:
        break;
    }
    return 1;
}

// Rule 0 asks, rule 1 associates silently and rule 2 does nothing. Rules 0 and 1 act only while an
// extension of the default set that the user has not excluded is unassociated.
int Preprocessor::PromptLegacy(int rule)
{
    if (rule == 2)
        return 0;
    if (!HasUnassociatedDefault())
        return 1;
    if (rule == 0)
        ShowAssociationDialog();
    else if (rule == 1)
        ApplyAssociationDefaults(true);
    return 1;
}

bool Preprocessor::HasUnassociatedDefault() const
{
    // The association options occupy the ids 18 to 59 without a gap, so GetOptionInfo has a record
    // for each and its result is used directly.
    for (std::uint32_t id = Option::FirstAssociation; id <= Option::LastAssociation; ++id) {
        const ExtensionInfo* row = FindExtensionInfo(GetOptionInfo(id)->valueName);
        if (!row || !row->inDefaultSet)
            continue;
        const std::wstring extension = LowerExtension(*row);
        if (!FileAssociation::IsAssociated(extension.c_str()) && !IsExcluded(extension))
            return true;
    }
    return false;
}

int Preprocessor::ShowAssociationDialog()
{
    const AssociationPrompts::Answer reply =
        Prompts() ? Prompts()->AskAssociateDefaults() : AssociationPrompts::Answer();
    const INT_PTR pressed = reply.pressed;
    // The answer doubles as the rule to store: OK gives 1 (associate silently from now on), Cancel
    // gives 2 (leave it alone), and anything else gives 0 (ask again).
    const int answer = pressed == IDOK ? 1 : pressed == IDCANCEL ? 2 : 0;
    if (reply.dontAsk)
        settings_.SetInt(Option::ExtensionCheckRule, answer);
    if (answer == 1)
        ApplyAssociationDefaults(true);
    return 1;
}

int Preprocessor::PromptWindows8()
{
    const std::vector<std::wstring> unassociated = CollectUnassociated();
    if (!unassociated.empty())
        ShowUnassociatedDialog(unassociated);
    return 1;
}

// Unlike HasUnassociatedDefault, this does not consult the exclusion list, so excluded extensions
// are reported too. The dots are dropped: ".zip" is returned as "zip", the form CheckWindows10
// compares with.
std::vector<std::wstring> Preprocessor::CollectUnassociated() const
{
    std::vector<std::wstring> list;
    const ExtensionInfo* table = GetExtensionTable();
    for (std::size_t i = 0; i < kExtensionCount; ++i) {
        if (!table[i].inDefaultSet)
            continue;
        const std::wstring extension = LowerExtension(table[i]);
        if (FileAssociation::IsAssociated(extension.c_str()))
            continue;
        std::wstring bare;
        for (wchar_t c : extension)
            if (c != L'.')
                bare += c;
        list.push_back(bare);
    }
    return list;
}

int Preprocessor::ShowUnassociatedDialog(const std::vector<std::wstring>& extensions)
{
    const AssociationPrompts::Answer reply =
        Prompts() ? Prompts()->AskAboutUnassociated(extensions) : AssociationPrompts::Answer();
    // The choice not to be asked again stores rule 2 whichever button was pressed, even when OK
    // also requests the system's page below.
    if (reply.dontAsk)
        settings_.SetInt(Option::ExtensionCheckRule, 2);
    // Only a note is taken here; Finish opens the page and clears the flag.
    if (reply.pressed == IDOK)
        openDefaultPrograms_ = true;
    return 1;
}

// Shows nothing itself: it sets the flag for the help that Finish displays. The event is recorded
// under each rule, with "010" when zip is among the unassociated extensions and "009" otherwise.
int Preprocessor::CheckWindows10(int rule)
{
    const std::vector<std::wstring> unassociated = CollectUnassociated();
    if (rule != 2 && !unassociated.empty())
        showAssociationHelp_ = true;
    bool zip = false;
    for (const std::wstring& extension : unassociated)
        zip = zip || extension == L"zip";
    if (Mediator* mediator = Mediator::GetInstance())
        mediator->GetVySTS().RecordEventText(zip ? "010" : "009", "106");
    return rule == 2 ? 0 : 1;
}

// Switches the association options on and takes their extensions off the exclusion list. The flags
// and the list are gathered in the storage first and then saved together by SaveTo.
int Preprocessor::ApplyAssociationDefaults(bool defaultSetOnly)
{
    EnvironmentStorage& storage = settings_.GetStorage();
    for (std::uint32_t id = Option::FirstAssociation; id <= Option::LastAssociation; ++id) {
        const ExtensionInfo* row = FindExtensionInfo(GetOptionInfo(id)->valueName);
        // An option whose extension has no table row is skipped here, but is switched on when all
        // options are wanted.
        if (defaultSetOnly && (!row || !row->inDefaultSet))
            continue;
        const std::wstring token = ToLowerCopy(GetOptionInfo(id)->valueName) + L";";
        // The search repeats until nothing is found, so duplicates go as well: ".zip;.rar;.zip;"
        // becomes ".rar;".
        for (std::size_t at = excluded_.find(token); at != std::wstring::npos; at = excluded_.find(token))
            excluded_.erase(at, token.size());
        storage.SetAssociationFlag(id, 1);
    }
    storage.SetString(Option::UnassociateExtensions, excluded_);
    storage.SaveTo(settings_, true);
    return 1;
}

// Does nothing and returns 0 without administrator rights. The machine values are written before
// the copy, because CopyInstallValuesToUser gives up when the machine key is missing.
int Preprocessor::Install()
{
    if (!HasAdministratorRights())
        return 0;
    WriteInstallValues();
    RepairRegistration();
    CopyInstallValuesToUser();
    MigrateOldSettings();
    registrar_->WriteOpenWithProgids();
    // The capabilities are written only after the application itself could be registered;
    // Uninstall ties their deletion to the unregistering in the same way.
    if (registrar_->RegisterApplication())
        registrar_->WriteCapabilities();
    return 1;
}

int Preprocessor::Uninstall()
{
    if (!HasAdministratorRights())
        return 0;
    UnmountAll();
    RemoveAssociations();
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        Base::UniqueRegKey parent;
        // The deletion starts from the parent key and names only "Mekto", so other keys beside it
        // stay. A root without the parent key is passed over.
        if (::RegOpenKeyExW(root, L"Software\\Quorbel", 0, kClassAccess, parent.put()) == ERROR_SUCCESS)
            DeleteRegistryKeyTree(parent.get(), L"Mekto", kClassAccess);
    }
    registrar_->RemoveOpenWithProgids();
    if (registrar_->UnregisterApplication())
        registrar_->DeleteCapabilities();
    return 1;
}

// Covers the whole table, including excluded extensions. Old pending changes are dropped first,
// then a 0 is queued for each extension, and a single Commit at the end applies them.
void Preprocessor::RemoveAssociations()
{
    association_.ClearPending();
    const ExtensionInfo* table = GetExtensionTable();
    for (std::size_t i = 0; i < kExtensionCount; ++i) {
        const std::wstring extension = LowerExtension(table[i]);
        association_.SetPending(extension.c_str(), 0);
        association_.RemoveClassKey(extension.c_str());
        const std::wstring name = ClassNameOf(table[i].extension);
        Base::RegistryHelper classKey;
        if (OpenForReading(classKey, HKEY_CLASSES_ROOT, name.c_str())) {
            // Windows removes a key only when its last handle is closed, so the cursor that tested
            // for the class has to be closed before the deletion.
            classKey.Close();
            DeleteRegistryKeyTree(HKEY_CLASSES_ROOT, name.c_str(), kClassAccess);
        }
    }
    association_.Commit();
}

bool Preprocessor::IsMountDriverInstalled() const
{
    // The leading :: reaches the free function of the same name; without it the method would call
    // itself without end. RemoveMountDriver needs it for the same reason.
    return ::IsMountDriverInstalled();
}

int Preprocessor::RemoveMountDriver()
{
    return ::RemoveMountDriver() ? 1 : 0;
}

// Does the work that the start-up checks postponed. Each flag is cleared before its window opens,
// so a second call does not show it again.
void Preprocessor::Finish()
{
    if (association_.IsInitialized())
        association_.Release();
    CWnd* mainWindow = AfxGetMainWnd();
    const HWND owner = mainWindow ? mainWindow->GetSafeHwnd() : nullptr;
    if (openDefaultPrograms_) {
        openDefaultPrograms_ = false;
        OpenDefaultPrograms(owner);
    }
    if (showAssociationHelp_) {
        showAssociationHelp_ = false;
        Mediator* mediator = Mediator::GetInstance();
        if (mediator)
            mediator->GetVySTS().RecordEventText("001", "106");
        const AssociationPrompts::Answer reply =
            Prompts() ? Prompts()->ShowAssociationHelp() : AssociationPrompts::Answer();
        if (reply.dontAsk) {
            if (mediator)
                mediator->GetVySTS().RecordEventText("002", "107");
            // Rule 2 keeps CheckWindows10 from raising the help flag at later starts.
            settings_.SetInt(Option::ExtensionCheckRule, 2);
        } else if (mediator) {
            mediator->GetVySTS().RecordEventText("003", "107");
        }
    }
}

// The values are carried over first, because the key trees deleted afterwards take everything left
// in them along. A missing product key leaves the cursor invalid, which is why it is tested again
// before the last deletion.
int Preprocessor::MigrateOldSettings()
{
    MigrateMainKey();
    MigrateExtractDialogKey();
    MigrateShellMenuKey();

    Base::RegistryHelper product;
    product.SetAccess(kMigrationAccess | DELETE);
    if (product.Open(kProductKey, false)) {
        if (product.KeyExists(L"Main"))
            product.DeleteKeyTree(L"Main");
        if (product.KeyExists(L"ShellMenu"))
            product.DeleteKeyTree(L"ShellMenu");
    }

    MigrateConfigKey();

    if (product.IsValid() && product.KeyExists(L"State\\Windows\\Extract"))
        product.DeleteKeyTree(L"State\\Windows\\Extract");
    return 1;
}

void Preprocessor::MigrateMainKey()
{
    Base::RegistryHelper main;
    if (!OpenOldKey(main, L"Main"))
        return;
    EnvironmentStorage& options = settings_.GetStorage();

    // These values are deleted without being carried over to an option.
    for (const wchar_t* dropped : {L"DefaultExtractDir", L"DefaultTempDir", L"ExtractDirType", L"LinkProgramType",
                                   L"ShowGridLine", L"ShowMRU", L"UseHotTrack"})
        main.DeleteValue(dropped);

    // The three helpers change an option only if its old value exists, so a missing one leaves the
    // current choice alone. A number or flag that exists but cannot be read is carried over as 0.
    // The old value is deleted only after it has been handed on.
    auto number = [&](const wchar_t* name, std::uint32_t option) {
        if (!main.ValueExists(name))
            return;
        options.SetInt(option, ReadOldNumber(main, name));
        main.DeleteValue(name);
    };
    auto flag = [&](const wchar_t* name, std::uint32_t option) {
        if (!main.ValueExists(name))
            return;
        options.SetBool(option, static_cast<std::uint32_t>(ReadOldNumber(main, name)));
        main.DeleteValue(name);
    };
    auto text = [&](const wchar_t* name, std::uint32_t option) {
        if (!main.ValueExists(name))
            return;
        options.SetString(option, main.ReadString(name, L""));
        main.DeleteValue(name);
    };

    number(L"ArcTestMsgShow", Option::AutoTestResultType);
    number(L"ArcTestType", Option::AutoTestType);
    if (main.ValueExists(L"DefaultArchiveFormat")) {
        // The old list had no KOB; its numbers shift, and unknown ones keep
        // the current choice. The value goes with the whole key.
        switch (ReadOldNumber(main, L"DefaultArchiveFormat")) {
        case 1:
            options.SetInt(Option::DefaultArchiveFormat, 0);
            break;
        case 2:
            options.SetInt(Option::DefaultArchiveFormat, 1);
            break;
        case 3:
            // The new number 2 has no counterpart in the old list, so old 3 stays 3 while old 1
            // and 2 become 0 and 1.
            options.SetInt(Option::DefaultArchiveFormat, 3);
            break;
        default:
            break;
        }
    }
    number(L"DoubleClickMode", Option::SpeedExtractorType);
    // The spelling is the name of the registry value itself; with any other spelling the stored
    // value would not be found.
    number(L"DoubldClickExtractMode", Option::MyDefaultFolderType);
    main.DeleteValue(L"DoubldClickExtractPath");
    text(L"LinkProgram", Option::DefaultProgram);
    flag(L"NestedTarFile", Option::SmartTarGz);
    flag(L"ShowTreeView", Option::ShowLeftSection);
    text(L"TempDir", Option::CompressionTempPath);
    number(L"TempDirType", Option::CompressionTempPathType);
    flag(L"UseRowSelect", Option::UseFullRowSelect);
    if (main.ValueExists(L"ViewStyle")) {
        const std::int32_t old = ReadOldNumber(main, L"ViewStyle");
        // The old styles count from 0 and the new ones from 1: 0 becomes 1, 1 becomes 2, and any
        // other number becomes 3.
        options.SetInt(Option::ListViewStyle, old == 0 ? 1 : old == 1 ? 2 : 3);
        main.DeleteValue(L"ViewStyle");
    }
    text(L"VirusParam", Option::VirusScannerParam);
    text(L"VirusProgram", Option::VirusScanner);
    if (main.ValueExists(L"lvcVisible")) {
        // Byte 0 is the name column, which is always shown.
        const std::vector<BYTE> visible = ReadOldBytes(main, L"lvcVisible", kListColumns);
        for (std::size_t column = 1; column < kListColumns; ++column) {
            // The column options follow UseFullRowSelect (4) in column order: column 1 is option
            // 5, ShowColumnPackedSize, and column 11 is option 15, ShowColumnComment. A zero byte
            // leaves the option as it is, so a short or unreadable value changes nothing for the
            // columns it lacks.
            if (visible[column] != 0)
                options.SetBool(Option::UseFullRowSelect + static_cast<std::uint32_t>(column), visible[column]);
        }
        main.DeleteValue(L"lvcVisible");
    }
    if (main.ValueExists(L"lvcWidth")) {
        MigrateColumnWidths(ReadOldBytes(main, L"lvcWidth", kListColumns * 2));
        main.DeleteValue(L"lvcWidth");
    }
}

// Moves two check boxes of the old extract dialog. The key itself stays; only the two values are
// removed from it.
void Preprocessor::MigrateExtractDialogKey()
{
    Base::RegistryHelper dialog;
    if (!OpenOldKey(dialog, L"LastState\\ExtractDialog"))
        return;
    EnvironmentStorage& options = settings_.GetStorage();
    const CopiedValue checks[] = {
        {L"chbOpenFolder_Checked", Option::OpenFolderAfterExtract},
        {L"cbExpandDir_Checked", Option::CreateFilenameFolderUnderSelectedFolder},
    };
    for (const CopiedValue& check : checks) {
        if (!dialog.ValueExists(check.oldName))
            continue;
        // The old state is stored as text: "True" in any case means on, and any other text means
        // off.
        options.SetBool(check.option, Base::EqualsNoCase(dialog.ReadString(check.oldName, L""), L"True") ? 1 : 0);
        dialog.DeleteValue(check.oldName);
    }
}

// Moves the old menu switches to their options. The pairs follow no numeric order, so each row has
// to be read by itself: ArcCompMekto goes to ContextMenuOnArchive4, but ArcExtMekto to
// ContextMenuOnArchive1.
void Preprocessor::MigrateShellMenuKey()
{
    Base::RegistryHelper menu;
    if (!OpenOldKey(menu, L"ShellMenu"))
        return;
    EnvironmentStorage& options = settings_.GetStorage();
    const CopiedValue switches[] = {
        {L"ArcCompMekto", Option::ContextMenuOnArchive4},
        {L"ArcCompCur", Option::ContextMenuOnArchive5},
        {L"ArcExtMekto", Option::ContextMenuOnArchive1},
        {L"ArcExtCur", Option::ContextMenuOnArchive2},
        {L"ArcExtFilename", Option::ContextMenuOnArchive3},
        {L"ArcMakeExe", Option::ContextMenuExtra2},
        {L"Cascade", Option::CascadedContextMenu},
        {L"CompMekto", Option::ContextMenuOnFiles1},
        {L"CompCur", Option::ContextMenuOnFiles2},
        {L"Mail", Option::ContextMenuExtra3},
        {L"NewFolder", Option::ContextMenuExtra1},
        {L"ShellMenu", Option::UseContextMenu},
    };
    for (const CopiedValue& entry : switches) {
        if (!menu.ValueExists(entry.oldName))
            continue;
        options.SetBool(entry.option, static_cast<std::uint32_t>(ReadOldNumber(menu, entry.oldName)));
        menu.DeleteValue(entry.oldName);
    }
}

void Preprocessor::MigrateConfigKey()
{
    Base::RegistryHelper config;
    if (!OpenOldKey(config, L"Config"))
        return;
    EnvironmentStorage& options = settings_.GetStorage();
    if (config.ValueExists(L"ShowProgressClassicMode")) {
        const auto value = static_cast<std::uint32_t>(ReadOldNumber(config, L"ShowProgressClassicMode"));
        // One old switch feeds two options, so compressing and extracting start out with the same
        // setting.
        options.SetBool(Option::AutoCloseCompress, value);
        options.SetBool(Option::AutoCloseExtract, value);
        config.DeleteValue(L"ShowProgressClassicMode");
    }
    config.DeleteValue(L"ProgressPriority");
}

// When extraction closes by itself, opening the folder afterwards is switched off. A missing,
// unreadable or zero AutoCloseExtract changes nothing, though the Config key is created if it was
// absent.
void Preprocessor::MigrateAutoClose()
{
    Base::RegistryHelper config;
    if (!OpenOldKey(config, L"Config", true))
        return;
    DWORD autoClose = 0;
    if (!config.ReadValue(L"AutoCloseExtract", &autoClose, sizeof(autoClose)) || autoClose == 0)
        return;
    config.WriteInt(L"OpenFolderAfterExtract", 0);
    // The registry and the storage both get the 0, so a value already loaded does not contradict
    // the stored one.
    settings_.GetStorage().SetBool(Option::OpenFolderAfterExtract, 0);
}

// Turns four separate switches for suspicious file types into one list of extensions. It works
// directly on the registry and then repeats the outcome in the storage.
void Preprocessor::MigrateWarningExtensions()
{
    Base::RegistryHelper config;
    if (!OpenOldKey(config, L"Config", true))
        return;
    DWORD updated = 0;
    if (config.ReadValue(L"WarningExtensionsUpdated", &updated, sizeof(updated)) && updated != 0)
        return;
    // The marker is set before the conversion, so the conversion runs only once. A second run
    // would find the switches already zeroed and build the list from them.
    config.WriteInt(L"WarningExtensionsUpdated", 1);

    // The scripts join the list only when every old switch still held its
    // old default: a user who had touched them keeps exactly their choice.
    bool keepDefaults = config.ReadBool(L"SuspicionWarningDoubleExt", true) &&
        config.ReadBool(L"SuspicionWarningPattern", true);
    // Both tests are false for a missing value, so an absent switch counts as its old default: on
    // for .bat and .scr, off for .lnk and .pif.
    auto isOff = [&](const wchar_t* name) { return config.ValueExists(name) && config.ReadDword(name) == 0; };
    auto isOn = [&](const wchar_t* name) { return config.ValueExists(name) && config.ReadDword(name) != 0; };

    // The list opens with a bar and each entry adds one behind it, so each extension stands
    // between two bars. With all types switched off, the lone "|" remains.
    std::wstring extensions = L"|";
    if (isOff(L"SuspicionWarningBat"))
        keepDefaults = false;
    else
        extensions += L".bat|";
    // The old switch is zeroed only after it has been read, since the list takes over its role.
    // The same order holds for the three below.
    config.WriteInt(L"SuspicionWarningBat", 0);

    if (isOn(L"SuspicionWarningLnk")) {
        keepDefaults = false;
        extensions += L".lnk|";
    }
    config.WriteInt(L"SuspicionWarningLnk", 0);

    if (isOn(L"SuspicionWarningPif")) {
        keepDefaults = false;
        extensions += L".pif|";
    }
    config.WriteInt(L"SuspicionWarningPif", 0);

    bool addScripts = true;
    if (isOff(L"SuspicionWarningScr"))
        addScripts = false;
    else
        extensions += L".scr|";
    config.WriteInt(L"SuspicionWarningScr", 0);

    // With no old value stored the list becomes "|.bat|.scr|.jse|.wsf|". With .lnk switched on it
    // is "|.bat|.lnk|.scr|", without the scripts, and with only .bat switched off it is "|.scr|".
    if (addScripts && keepDefaults)
        extensions += L".jse|.wsf|";
    config.WriteString(L"WarningExtensions", extensions.c_str());

    // The storage gets the same values as the registry, so the options in memory match what was
    // just written.
    EnvironmentStorage& options = settings_.GetStorage();
    options.SetBool(Option::SuspicionWarningBat, 0);
    options.SetBool(Option::SuspicionWarningLnk, 0);
    options.SetBool(Option::SuspicionWarningPif, 0);
    options.SetBool(Option::SuspicionWarningScr, 0);
    options.SetString(Option::WarningExtensions, extensions);
}
