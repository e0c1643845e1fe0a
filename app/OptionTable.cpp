/*
 * Describes the program's options in one constant table and answers two questions about an option
 * id: which row belongs to it, and whether it is one of the few write-once options. The id is
 * simply the position of the row, so the table and the Option constants have to agree. The two
 * answers come from different places: the row is found by indexing, while write-once is decided by
 * a fixed list of constants that does not look at the table. Nothing here reads, stores or changes
 * a setting, and there is no state to prepare before a call.
 */
#include "app/OptionTable.h"

namespace {

// A row's position is its id, and the number behind each row repeats that position. Inserting,
// removing or moving a row shifts the ids of the rows after it, and lookups by an unchanged
// constant would then return a neighbour. The compiler rejects more rows than kOptionCount but
// accepts fewer, filling the rest with value-initialized rows, so count and table must grow
// together. Text rows carry a string in the fifth field and 0 in the fourth; the other types carry
// their number in the fourth and a null pointer in the fifth, so the type has to be checked before
// the string is used.
constexpr OptionInfo kOptions[kOptionCount] = {
    {L"ShowToolBar", OptionType::Flag, 0, 1, nullptr, false}, // 0
    {L"ShowLeftSection", OptionType::Flag, 0, 1, nullptr, false}, // 1
    {L"ShowStatusBar", OptionType::Flag, 0, 1, nullptr, false}, // 2
    {L"ShowArchiveComment", OptionType::Flag, 0, 0, nullptr, false}, // 3
    {L"UseFullRowSelect", OptionType::Flag, 0, 0, nullptr, false}, // 4
    {L"ShowColumnPackedSize", OptionType::Flag, 0, 1, nullptr, false}, // 5
    {L"ShowColumnUnpackedSize", OptionType::Flag, 0, 1, nullptr, false}, // 6
    {L"ShowColumnRatio", OptionType::Flag, 0, 1, nullptr, false}, // 7
    {L"ShowColumnType", OptionType::Flag, 0, 1, nullptr, false}, // 8
    {L"ShowColumnModifiedDate", OptionType::Flag, 0, 1, nullptr, false}, // 9
    {L"ShowColumnVolume", OptionType::Flag, 0, 0, nullptr, false}, // 10
    {L"ShowColumnDirectory", OptionType::Flag, 0, 0, nullptr, false}, // 11
    {L"ShowColumnMethod", OptionType::Flag, 0, 0, nullptr, false}, // 12
    {L"ShowColumnAttribute", OptionType::Flag, 0, 0, nullptr, false}, // 13
    {L"ShowColumnCRC", OptionType::Flag, 0, 0, nullptr, false}, // 14
    {L"ShowColumnComment", OptionType::Flag, 0, 1, nullptr, false}, // 15
    {L"AutoCloseCompress", OptionType::Flag, 0, 0, nullptr, false}, // 16
    {L"AutoCloseExtract", OptionType::Flag, 0, 0, nullptr, false}, // 17
    {L".mkt", OptionType::Association, 1, 1, nullptr, false}, // 18
    {L".arc", OptionType::Association, 1, 1, nullptr, false}, // 19
    {L".arj", OptionType::Association, 1, 1, nullptr, false}, // 20
    {L".b64", OptionType::Association, 1, 1, nullptr, false}, // 21
    {L".bh", OptionType::Association, 1, 1, nullptr, false}, // 22
    {L".bhx", OptionType::Association, 1, 1, nullptr, false}, // 23
    {L".bin", OptionType::Association, 1, 0, nullptr, false}, // 24
    {L".bz", OptionType::Association, 1, 1, nullptr, false}, // 25
    {L".bz2", OptionType::Association, 1, 1, nullptr, false}, // 26
    {L".cab", OptionType::Association, 1, 1, nullptr, false}, // 27
    {L".ear", OptionType::Association, 1, 1, nullptr, false}, // 28
    {L".kob", OptionType::Association, 1, 1, nullptr, false}, // 29
    {L".enc", OptionType::Association, 1, 1, nullptr, false}, // 30
    {L".gz", OptionType::Association, 1, 1, nullptr, false}, // 31
    {L".ha", OptionType::Association, 1, 1, nullptr, false}, // 32
    {L".hqx", OptionType::Association, 1, 1, nullptr, false}, // 33
    {L".ice", OptionType::Association, 1, 1, nullptr, false}, // 34
    {L".img", OptionType::Association, 1, 0, nullptr, false}, // 35
    {L".iso", OptionType::Association, 1, 0, nullptr, false}, // 36
    {L".jar", OptionType::Association, 1, 1, nullptr, false}, // 37
    {L".lcd", OptionType::Association, 1, 0, nullptr, false}, // 38
    {L".lha", OptionType::Association, 1, 1, nullptr, false}, // 39
    {L".lzh", OptionType::Association, 1, 1, nullptr, false}, // 40
    {L".mim", OptionType::Association, 1, 1, nullptr, false}, // 41
    {L".nrg", OptionType::Association, 1, 0, nullptr, false}, // 42
    {L".pak", OptionType::Association, 1, 1, nullptr, false}, // 43
    {L".rar", OptionType::Association, 1, 1, nullptr, false}, // 44
    {L".tar", OptionType::Association, 1, 1, nullptr, false}, // 45
    {L".tbz", OptionType::Association, 1, 1, nullptr, false}, // 46
    {L".tbz2", OptionType::Association, 1, 1, nullptr, false}, // 47
    {L".tgz", OptionType::Association, 1, 1, nullptr, false}, // 48
    {L".uue", OptionType::Association, 1, 1, nullptr, false}, // 49
    {L".uu", OptionType::Association, 1, 1, nullptr, false}, // 50
    {L".war", OptionType::Association, 1, 1, nullptr, false}, // 51
    {L".xxe", OptionType::Association, 1, 1, nullptr, false}, // 52
    {L".z", OptionType::Association, 1, 1, nullptr, false}, // 53
    {L".zip", OptionType::Association, 1, 1, nullptr, false}, // 54
    {L".zoo", OptionType::Association, 1, 1, nullptr, false}, // 55
    {L".7z", OptionType::Association, 1, 1, nullptr, false}, // 56
    {L".001", OptionType::Association, 1, 0, nullptr, false}, // 57
    {L".xz", OptionType::Association, 1, 1, nullptr, false}, // 58
    {L".apk", OptionType::Association, 1, 1, nullptr, false}, // 59
    {L"ExtensionCheckRule", OptionType::Number, 1, 0, nullptr, false}, // 60
    {L"SpeedExtractorType", OptionType::Number, 2, 0, nullptr, false}, // 61
    {L"UseContextMenu", OptionType::Flag, 2, 1, nullptr, false}, // 62
    {L"CascadedContextMenu", OptionType::Flag, 2, 0, nullptr, false}, // 63
    {L"UseSmartHeaderCheck", OptionType::Flag, 2, 0, nullptr, false}, // 64
    {L"ContextMenuOnArchive1", OptionType::Flag, 2, 1, nullptr, false}, // 65
    {L"ContextMenuOnArchive2", OptionType::Flag, 2, 1, nullptr, false}, // 66
    {L"ContextMenuOnArchive3", OptionType::Flag, 2, 1, nullptr, false}, // 67
    {L"ContextMenuOnArchive4", OptionType::Flag, 2, 0, nullptr, false}, // 68
    {L"ContextMenuOnArchive5", OptionType::Flag, 2, 0, nullptr, false}, // 69
    {L"ContextMenuOnArchive6", OptionType::Flag, 2, 1, nullptr, false}, // 70
    {L"ContextMenuOnArchive7", OptionType::Flag, 2, 0, nullptr, false}, // 71
    {L"ContextMenuOnArchive8", OptionType::Flag, 2, 1, nullptr, false}, // 72
    {L"ContextMenuOnArchive9", OptionType::Flag, 2, 1, nullptr, false}, // 73
    {L"ContextMenuOnFiles1", OptionType::Flag, 2, 1, nullptr, false}, // 74
    {L"ContextMenuOnFiles2", OptionType::Flag, 2, 1, nullptr, false}, // 75
    {L"ContextMenuOnFiles3", OptionType::Flag, 2, 1, nullptr, false}, // 76
    {L"ContextMenuExtra1", OptionType::Flag, 2, 1, nullptr, false}, // 77
    {L"ContextMenuExtra2", OptionType::Flag, 2, 0, nullptr, false}, // 78
    {L"ContextMenuExtra3", OptionType::Flag, 2, 0, nullptr, false}, // 79
    {L"ContextMenuExtra4", OptionType::Flag, 2, 1, nullptr, false}, // 80
    {L"ContextMenuExtra5", OptionType::Flag, 2, 1, nullptr, false}, // 81
    {L"ContextMenuOnArchive1_2", OptionType::Flag, 2, 1, nullptr, false}, // 82
    {L"ContextMenuOnArchive2_2", OptionType::Flag, 2, 1, nullptr, false}, // 83
    {L"ContextMenuOnArchive3_2", OptionType::Flag, 2, 1, nullptr, false}, // 84
    {L"ContextMenuOnArchive4_2", OptionType::Flag, 2, 0, nullptr, false}, // 85
    {L"ContextMenuOnArchive5_2", OptionType::Flag, 2, 0, nullptr, false}, // 86
    {L"ContextMenuOnArchive6_2", OptionType::Flag, 2, 1, nullptr, false}, // 87
    {L"ContextMenuOnArchive7_2", OptionType::Flag, 2, 0, nullptr, false}, // 88
    {L"ContextMenuOnArchive8_2", OptionType::Flag, 2, 1, nullptr, false}, // 89
    {L"ContextMenuOnArchive9_2", OptionType::Flag, 2, 1, nullptr, false}, // 90
    {L"ContextMenuOnFiles1_2", OptionType::Flag, 2, 1, nullptr, false}, // 91
    {L"ContextMenuOnFiles2_2", OptionType::Flag, 2, 1, nullptr, false}, // 92
    {L"ContextMenuOnFiles3_2", OptionType::Flag, 2, 1, nullptr, false}, // 93
    {L"ContextMenuExtra1_2", OptionType::Flag, 2, 1, nullptr, false}, // 94
    {L"ContextMenuExtra2_2", OptionType::Flag, 2, 0, nullptr, false}, // 95
    {L"ContextMenuExtra3_2", OptionType::Flag, 2, 0, nullptr, false}, // 96
    {L"ContextMenuExtra4_2", OptionType::Flag, 2, 1, nullptr, false}, // 97
    {L"ContextMenuExtra5_2", OptionType::Flag, 2, 1, nullptr, false}, // 98
    {L"ContextMenuOnArchive1_3", OptionType::Flag, 2, 1, nullptr, false}, // 99
    {L"ContextMenuOnArchive2_3", OptionType::Flag, 2, 1, nullptr, false}, // 100
    {L"ContextMenuOnArchive3_3", OptionType::Flag, 2, 1, nullptr, false}, // 101
    {L"ContextMenuOnArchive4_3", OptionType::Flag, 2, 0, nullptr, false}, // 102
    {L"ContextMenuOnArchive5_3", OptionType::Flag, 2, 0, nullptr, false}, // 103
    {L"ContextMenuOnArchive6_3", OptionType::Flag, 2, 1, nullptr, false}, // 104
    {L"ContextMenuOnArchive7_3", OptionType::Flag, 2, 0, nullptr, false}, // 105
    {L"ContextMenuOnArchive8_3", OptionType::Flag, 2, 1, nullptr, false}, // 106
    {L"ContextMenuOnArchive9_3", OptionType::Flag, 2, 1, nullptr, false}, // 107
    {L"ContextMenuOnFiles1_3", OptionType::Flag, 2, 1, nullptr, false}, // 108
    {L"ContextMenuOnFiles2_3", OptionType::Flag, 2, 1, nullptr, false}, // 109
    {L"ContextMenuOnFiles3_3", OptionType::Flag, 2, 1, nullptr, false}, // 110
    {L"ContextMenuExtra1_3", OptionType::Flag, 2, 1, nullptr, false}, // 111
    {L"ContextMenuExtra2_3", OptionType::Flag, 2, 0, nullptr, false}, // 112
    {L"ContextMenuExtra3_3", OptionType::Flag, 2, 0, nullptr, false}, // 113
    {L"ContextMenuExtra4_3", OptionType::Flag, 2, 1, nullptr, false}, // 114
    {L"ContextMenuExtra5_3", OptionType::Flag, 2, 1, nullptr, false}, // 115
    {L"DefaultArchiveFormat", OptionType::Number, 3, 0, nullptr, false}, // 116
    {L"AutoTestType", OptionType::Number, 3, 1, nullptr, false}, // 117
    {L"AutoTestResultType", OptionType::Number, 3, 0, nullptr, false}, // 118
    {L"CompressionTempPathType", OptionType::Number, 3, 1, nullptr, false}, // 119
    {L"CompressionTempPath", OptionType::Text, 3, 0, L"", false}, // 120
    {L"MyDefaultFolderType", OptionType::Number, 4, 3, nullptr, false}, // 121
    {L"MyDefaultFolder", OptionType::Text, 4, 0, L".", false}, // 122
    {L"VirusScanner", OptionType::Text, 5, 0, L"", false}, // 123
    {L"VirusScannerParam", OptionType::Text, 5, 0, L"", false}, // 124
    {L"ScanVirusOnExtracting", OptionType::Flag, 5, 0, nullptr, false}, // 125
    {L"DefaultProgram", OptionType::Text, 4, 0, L"", false}, // 126
    {L"ExecuteDefPrgIfNotRegisteredPrg", OptionType::Flag, 4, 0, nullptr, false}, // 127
    {L"SmartTarGz", OptionType::Flag, 4, 1, nullptr, false}, // 128
    {L"SortColumn", OptionType::Number, 7, 0, nullptr, false}, // 129
    {L"ListViewStyle", OptionType::Number, 7, 1, nullptr, false}, // 130
    {L"UsePasswordMask", OptionType::Flag, 7, 1, nullptr, false}, // 131
    {L"OpenDialogIncSubFolders", OptionType::Flag, 7, 1, nullptr, false}, // 132
    {L"OpenDialogIncFullPath", OptionType::Flag, 7, 0, nullptr, false}, // 133
    {L"ReplaceDialogDoType", OptionType::Number, 7, 1, nullptr, false}, // 134
    {L"ReplaceDialogOverwriteType", OptionType::Number, 7, 0, nullptr, false}, // 135
    {L"ReplaceDialogAll", OptionType::Flag, 7, 0, nullptr, false}, // 136
    {L"ExtractLastPath", OptionType::Text, 7, 0, L"", false}, // 137
    {L"MainLeftSectionSize", OptionType::Number, 7, 206, nullptr, false}, // 138
    {L"MainBottomSectionSize", OptionType::Number, 7, 100, nullptr, false}, // 139
    {L"NewArchiveDialogExpanded", OptionType::Flag, 7, 0, nullptr, false}, // 140
    {L"SearchIgnoreCase", OptionType::Flag, 7, 1, nullptr, false}, // 141
    {L"DefaultSplitSizeType", OptionType::Number, 7, 2, nullptr, false}, // 142
    {L"LastCompressFormat", OptionType::Text, 7, 0, L"zip", false}, // 143
    {L"ListViewSortIndex", OptionType::Number, 7, 0, nullptr, false}, // 144
    {L"CheckUsedIcon", OptionType::Flag, 7, 0, nullptr, false}, // 145
    {L"NoShowAttachMailMsg", OptionType::Flag, 7, 0, nullptr, true}, // 146
    {L"UnassociateExtensions", OptionType::Text, 7, 0, L"", false}, // 147
    {L"SpecifiedProgram", OptionType::Text, 7, 0, L"", false}, // 148
    {L"CreateFilenameFolderUnderSelectedFolder", OptionType::Flag, 7, 1, nullptr, false}, // 149
    {L"OpenFolderAfterExtract", OptionType::Flag, 7, 1, nullptr, false}, // 150
    {L"LastThreadCount", OptionType::Number, 7, 1, nullptr, false}, // 151
    {L"NoMsgDeletingTempFiles", OptionType::Flag, 7, 0, nullptr, true}, // 152
    {L"WarnExeLnk", OptionType::Flag, 5, 1, nullptr, false}, // 153
    {L"DisableProtectionFolderNotifyTime", OptionType::Number, 7, 0, nullptr, false}, // 154
    {L"DisableProtectionFolderPromotionTime", OptionType::Number, 7, 0, nullptr, false}, // 155
    {L"DisableProtectionFolderTutorialTime", OptionType::Number, 7, 0, nullptr, false}, // 156
    {L"DisableProtectionFolderTutorialTimeFromMain", OptionType::Number, 7, 0, nullptr, false}, // 157
    {L"ExceptExtractExtensions", OptionType::Text, 5, 0, L"", false}, // 158
    {L"SuspicionWarningLnk", OptionType::Flag, 5, 0, nullptr, false}, // 159
    {L"SuspicionWarningScr", OptionType::Flag, 5, 0, nullptr, false}, // 160
    {L"SuspicionWarningBat", OptionType::Flag, 5, 0, nullptr, false}, // 161
    {L"SuspicionWarningPif", OptionType::Flag, 5, 0, nullptr, false}, // 162
    {L"SuspicionWarningDoubleExt", OptionType::Flag, 5, 1, nullptr, false}, // 163
    {L"SuspicionWarningPattern", OptionType::Flag, 5, 1, nullptr, false}, // 164
    {L"MainPreviewSectionSize", OptionType::Number, 7, 0, nullptr, false}, // 165
    {L"UseLinkToProtectionFolder", OptionType::Flag, 7, 1, nullptr, false}, // 166
    {L"UseFastExtraction", OptionType::Flag, 4, 1, nullptr, false}, // 167
    {L"WarningExtensions", OptionType::Text, 5, 0, L"|.bat|.scr|.jse|.wsf|", false}, // 168
    {L"Disable1121BannerTime", OptionType::Number, 7, 0, nullptr, false}, // 169
    {L"DisableExecuteNotification", OptionType::Flag, 7, 0, nullptr, false}, // 170
    {L"ListViewStyle1200", OptionType::Number, 7, 1, nullptr, false}, // 171
    {L"Disable1200BannerTime", OptionType::Number, 7, 0, nullptr, false}, // 172
    {L"DisableVySeeBannerTime", OptionType::Number, 7, 0, nullptr, false}, // 173
};

} // namespace

// Returns a pointer into the constant table, so the result stays valid for the whole run, must not
// be freed and can be kept by the caller. Two calls with the same id give the same address. For
// example, 18 gives the ".mkt" association and 143 gives the "LastCompressFormat" text row with
// "zip". An id outside the table gives null, which callers have to test before using a field.
// Since the ids below kOptionCount have no gaps, a caller can also walk the table by counting up
// from 0 until null comes back.
const OptionInfo* GetOptionInfo(std::uint32_t id)
{
    // One comparison covers both ends of the range because the id is unsigned: a caller's -1
    // arrives as 4294967295, is not below kOptionCount and gives null. The test has to come before
    // the indexing, as an id equal to kOptionCount would already be one past the last row. The id
    // is not checked against the name or type of the row, so a wrong id inside the range quietly
    // gives a valid pointer to another option.
    return id < kOptionCount ? &kOptions[id] : nullptr;
}

// Tells whether an option belongs to the write-once group; it only answers, so keeping a stored
// value from being replaced is up to the code that asks. The group cannot be read from the table.
// The names listed match rows 156, 157, 169, 172 and 173, which are Number rows with 7 and 0 in
// the next two fields, but rows 154 and 155 look just the same and are not in the group. The last
// field of a row is a separate matter too: it is true for rows 146 and 152, and neither of those
// is listed here.
bool IsWriteOnceOption(std::uint32_t id)
{
    // The cases are compile-time constants, so two Option names that shared one value would stop
    // the build here. Working with names instead of row numbers means that this list needs no edit
    // when ids move, as long as the constants are moved together with the rows.
    switch (id) {
    // These cases share the one return below. An option added to the table is not write-once until
    // its constant is added here as well, since nothing in its row leads to this list. Both
    // tutorial times have to be named, because each is an option of its own with its own row.
    case Option::DisableProtectionFolderTutorialTime:
    case Option::DisableProtectionFolderTutorialTimeFromMain:
    case Option::Disable1121BannerTime:
    case Option::Disable1200BannerTime:
    case Option::DisableVySeeBannerTime:
        return true;
    // Takes in the ordinary options and also ids that have no row: 5000 gives false here while
    // GetOptionInfo gives null for an id outside the table. False therefore does not prove that an
    // option exists, and a caller that needs to know has to ask GetOptionInfo.
    default:
        return false;
    }
}
