#include "app/Preprocessor.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/EnvironmentManager.h"
#include "app/ProductKeys.h"
#include "platform/RegistryHelper.h"
#include "platform/TextFunctions.h"

namespace {

constexpr REGSAM kMigrationAccess = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;
constexpr std::size_t kListColumns = 12;

// A cursor on a key below the product key, or none when it does not exist.
bool OpenOldKey(Base::RegistryHelper& key, const wchar_t* name, bool create = false)
{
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
    std::vector<BYTE> bytes(size, 0);
    DWORD type = REG_NONE;
    DWORD stored = 0;
    if (!key.QueryValueInfo(name, type, stored) || stored == 0)
        return bytes;
    std::vector<BYTE> raw(stored);
    if (!key.ReadValue(name, raw.data(), stored))
        return bytes;
    for (std::size_t i = 0; i < size && i < raw.size(); ++i)
        bytes[i] = raw[i];
    return bytes;
}

void PutLittleEndian32(std::vector<BYTE>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<BYTE>(value >> shift));
}

// The old 12 column widths (16 bits each) as the list's stored column
// records: a 32-bit 0, then the width as 32 bits.
void MigrateColumnWidths(const std::vector<BYTE>& widths)
{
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

struct CopiedValue {
    const wchar_t* oldName;
    std::uint32_t option;
};

} // namespace

Preprocessor::Preprocessor(EnvironmentManager& settings) : settings_(settings) {}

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

    for (const wchar_t* dropped : {L"DefaultExtractDir", L"DefaultTempDir", L"ExtractDirType", L"LinkProgramType",
                                   L"ShowGridLine", L"ShowMRU", L"UseHotTrack"})
        main.DeleteValue(dropped);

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
            options.SetInt(Option::DefaultArchiveFormat, 3);
            break;
        default:
            break;
        }
    }
    number(L"DoubleClickMode", Option::SpeedExtractorType);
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
        options.SetInt(Option::ListViewStyle, old == 0 ? 1 : old == 1 ? 2 : 3);
        main.DeleteValue(L"ViewStyle");
    }
    text(L"VirusParam", Option::VirusScannerParam);
    text(L"VirusProgram", Option::VirusScanner);
    if (main.ValueExists(L"lvcVisible")) {
        // Byte 0 is the name column, which is always shown.
        const std::vector<BYTE> visible = ReadOldBytes(main, L"lvcVisible", kListColumns);
        for (std::size_t column = 1; column < kListColumns; ++column) {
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
        options.SetBool(check.option, Base::EqualsNoCase(dialog.ReadString(check.oldName, L""), L"True") ? 1 : 0);
        dialog.DeleteValue(check.oldName);
    }
}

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
        options.SetBool(Option::AutoCloseCompress, value);
        options.SetBool(Option::AutoCloseExtract, value);
        config.DeleteValue(L"ShowProgressClassicMode");
    }
    config.DeleteValue(L"ProgressPriority");
}

void Preprocessor::MigrateAutoClose()
{
    Base::RegistryHelper config;
    if (!OpenOldKey(config, L"Config", true))
        return;
    DWORD autoClose = 0;
    if (!config.ReadValue(L"AutoCloseExtract", &autoClose, sizeof(autoClose)) || autoClose == 0)
        return;
    config.WriteInt(L"OpenFolderAfterExtract", 0);
    settings_.GetStorage().SetBool(Option::OpenFolderAfterExtract, 0);
}

void Preprocessor::MigrateWarningExtensions()
{
    Base::RegistryHelper config;
    if (!OpenOldKey(config, L"Config", true))
        return;
    DWORD updated = 0;
    if (config.ReadValue(L"WarningExtensionsUpdated", &updated, sizeof(updated)) && updated != 0)
        return;
    config.WriteInt(L"WarningExtensionsUpdated", 1);

    // The scripts join the list only when every old switch still held its
    // old default: a user who had touched them keeps exactly their choice.
    bool keepDefaults = config.ReadBool(L"SuspicionWarningDoubleExt", true) &&
        config.ReadBool(L"SuspicionWarningPattern", true);
    auto isOff = [&](const wchar_t* name) { return config.ValueExists(name) && config.ReadDword(name) == 0; };
    auto isOn = [&](const wchar_t* name) { return config.ValueExists(name) && config.ReadDword(name) != 0; };

    std::wstring extensions = L"|";
    if (isOff(L"SuspicionWarningBat"))
        keepDefaults = false;
    else
        extensions += L".bat|";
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

    if (addScripts && keepDefaults)
        extensions += L".jse|.wsf|";
    config.WriteString(L"WarningExtensions", extensions.c_str());

    EnvironmentStorage& options = settings_.GetStorage();
    options.SetBool(Option::SuspicionWarningBat, 0);
    options.SetBool(Option::SuspicionWarningLnk, 0);
    options.SetBool(Option::SuspicionWarningPif, 0);
    options.SetBool(Option::SuspicionWarningScr, 0);
    options.SetString(Option::WarningExtensions, extensions);
}
