#pragma once
// The option table: every user setting of Mekto has a fixed id, the name of
// its registry value under the Config key, a type, a reset group and a
// built-in default. The shell extension and Kestrix read some of these values
// too, so names, types and defaults never change.

#include <cstdint>

enum class OptionType : std::uint32_t {
    Flag = 0,        // REG_DWORD, 0 or 1
    Number = 1,      // REG_DWORD, signed 32-bit in memory
    Text = 2,        // REG_SZ
    Association = 3, // no value under Config: whether Mekto handles the extension
};

// Reset groups, as the options dialog resets them page by page.
namespace OptionGroup {
enum : std::uint32_t {
    View = 0,
    Association = 1,
    ExplorerMenu = 2,
    Compression = 3,
    Extraction = 4,
    Security = 5,
    // 6 holds nothing; 6 and above are written twice at exit.
    RememberedState = 7,
    Last = 9,
};
} // namespace OptionGroup

struct OptionInfo {
    const wchar_t* valueName; // for association options: the extension with its dot
    OptionType type;
    std::uint32_t group;
    std::int32_t defaultNumber;  // flags and numbers
    const wchar_t* defaultText;  // texts
    bool keepsUnsetOnReset;      // a reset leaves the option as it is
};

inline constexpr std::uint32_t kOptionCount = 174;

// The record of an id, or null for an id outside the table.
const OptionInfo* GetOptionInfo(std::uint32_t id);

// Numbers that, once non-zero in the registry, are never replaced: they hold
// the times at which a notice was dismissed for good.
bool IsWriteOnceOption(std::uint32_t id);

namespace Option {
enum : std::uint32_t {
    ShowToolBar = 0,
    ShowLeftSection = 1,
    ShowStatusBar = 2,
    ShowArchiveComment = 3,
    UseFullRowSelect = 4,
    ShowColumnPackedSize = 5,
    ShowColumnUnpackedSize = 6,
    ShowColumnRatio = 7,
    ShowColumnType = 8,
    ShowColumnModifiedDate = 9,
    ShowColumnVolume = 10,
    ShowColumnDirectory = 11,
    ShowColumnMethod = 12,
    ShowColumnAttribute = 13,
    ShowColumnCRC = 14,
    ShowColumnComment = 15,
    AutoCloseCompress = 16,
    AutoCloseExtract = 17,
    ExtensionCheckRule = 60,
    SpeedExtractorType = 61,
    UseContextMenu = 62,
    CascadedContextMenu = 63,
    UseSmartHeaderCheck = 64,
    ContextMenuOnArchive1 = 65,
    ContextMenuOnArchive2 = 66,
    ContextMenuOnArchive3 = 67,
    ContextMenuOnArchive4 = 68,
    ContextMenuOnArchive5 = 69,
    ContextMenuOnArchive6 = 70,
    ContextMenuOnArchive7 = 71,
    ContextMenuOnArchive8 = 72,
    ContextMenuOnArchive9 = 73,
    ContextMenuOnFiles1 = 74,
    ContextMenuOnFiles2 = 75,
    ContextMenuOnFiles3 = 76,
    ContextMenuExtra1 = 77,
    ContextMenuExtra2 = 78,
    ContextMenuExtra3 = 79,
    ContextMenuExtra4 = 80,
    ContextMenuExtra5 = 81,
    ContextMenuOnArchive1_2 = 82,
    ContextMenuOnArchive2_2 = 83,
    ContextMenuOnArchive3_2 = 84,
    ContextMenuOnArchive4_2 = 85,
    ContextMenuOnArchive5_2 = 86,
    ContextMenuOnArchive6_2 = 87,
    ContextMenuOnArchive7_2 = 88,
    ContextMenuOnArchive8_2 = 89,
    ContextMenuOnArchive9_2 = 90,
    ContextMenuOnFiles1_2 = 91,
    ContextMenuOnFiles2_2 = 92,
    ContextMenuOnFiles3_2 = 93,
    ContextMenuExtra1_2 = 94,
    ContextMenuExtra2_2 = 95,
    ContextMenuExtra3_2 = 96,
    ContextMenuExtra4_2 = 97,
    ContextMenuExtra5_2 = 98,
    ContextMenuOnArchive1_3 = 99,
    ContextMenuOnArchive2_3 = 100,
    ContextMenuOnArchive3_3 = 101,
    ContextMenuOnArchive4_3 = 102,
    ContextMenuOnArchive5_3 = 103,
    ContextMenuOnArchive6_3 = 104,
    ContextMenuOnArchive7_3 = 105,
    ContextMenuOnArchive8_3 = 106,
    ContextMenuOnArchive9_3 = 107,
    ContextMenuOnFiles1_3 = 108,
    ContextMenuOnFiles2_3 = 109,
    ContextMenuOnFiles3_3 = 110,
    ContextMenuExtra1_3 = 111,
    ContextMenuExtra2_3 = 112,
    ContextMenuExtra3_3 = 113,
    ContextMenuExtra4_3 = 114,
    ContextMenuExtra5_3 = 115,
    DefaultArchiveFormat = 116,
    AutoTestType = 117,
    AutoTestResultType = 118,
    CompressionTempPathType = 119,
    CompressionTempPath = 120,
    MyDefaultFolderType = 121,
    MyDefaultFolder = 122,
    VirusScanner = 123,
    VirusScannerParam = 124,
    ScanVirusOnExtracting = 125,
    DefaultProgram = 126,
    ExecuteDefPrgIfNotRegisteredPrg = 127,
    SmartTarGz = 128,
    SortColumn = 129,
    ListViewStyle = 130,
    UsePasswordMask = 131,
    OpenDialogIncSubFolders = 132,
    OpenDialogIncFullPath = 133,
    ReplaceDialogDoType = 134,
    ReplaceDialogOverwriteType = 135,
    ReplaceDialogAll = 136,
    ExtractLastPath = 137,
    MainLeftSectionSize = 138,
    MainBottomSectionSize = 139,
    NewArchiveDialogExpanded = 140,
    SearchIgnoreCase = 141,
    DefaultSplitSizeType = 142,
    LastCompressFormat = 143,
    ListViewSortIndex = 144,
    CheckUsedIcon = 145,
    NoShowAttachMailMsg = 146,
    UnassociateExtensions = 147,
    SpecifiedProgram = 148,
    CreateFilenameFolderUnderSelectedFolder = 149,
    OpenFolderAfterExtract = 150,
    LastThreadCount = 151,
    NoMsgDeletingTempFiles = 152,
    WarnExeLnk = 153,
    DisableProtectionFolderNotifyTime = 154,
    DisableProtectionFolderPromotionTime = 155,
    DisableProtectionFolderTutorialTime = 156,
    DisableProtectionFolderTutorialTimeFromMain = 157,
    ExceptExtractExtensions = 158,
    SuspicionWarningLnk = 159,
    SuspicionWarningScr = 160,
    SuspicionWarningBat = 161,
    SuspicionWarningPif = 162,
    SuspicionWarningDoubleExt = 163,
    SuspicionWarningPattern = 164,
    MainPreviewSectionSize = 165,
    UseLinkToProtectionFolder = 166,
    UseFastExtraction = 167,
    WarningExtensions = 168,
    Disable1121BannerTime = 169,
    DisableExecuteNotification = 170,
    ListViewStyle1200 = 171,
    Disable1200BannerTime = 172,
    DisableVySeeBannerTime = 173,
    FirstAssociation = 18, // ".mkt"
    ZipAssociation = 54,   // ".zip"
    LastAssociation = 59,  // ".apk"
    FirstColumnSwitch = ShowColumnPackedSize,
    ColumnSwitchCount = 11,
};
} // namespace Option
