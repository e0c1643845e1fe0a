#pragma once

// The volume sizes offered wherever an archive can be split (new archive,
// self-extractor, split): a process-wide table of named presets and size
// units, and the chooser that runs a dialog's preset list, its custom-size
// box in the same place and its unit list.

#include "compat/afx/Afx.h"

#include <cstdint>
#include <string>
#include <vector>

struct SplitSizePresets {
    std::vector<std::wstring> unitNames;   // 0 bytes, 1 KB, 2 MB, 3 GB
    std::vector<std::uint64_t> sizes;      // per row; 0 for no split and for the rows without a size
    std::vector<int> separatorRows;
    std::vector<std::uint32_t> captionIds; // per row
};

// Built on the first call, in the string table's current language, and
// freed at process exit.
const SplitSizePresets& GetSplitSizePresets();
void BuildSplitSizePresets(SplitSizePresets& presets);
void FreeSplitSizePresets();
// How often the table has been built in this process.
int SplitSizePresetBuildCount();

class SplitSizeChooser {
public:
    static constexpr int kCustomizeRow = 17;

    SplitSizeChooser(int presetListId, int customBoxId, int unitListId);

    // Fills the three controls of the dialog and starts in preset mode.
    void Fill(CWnd* dialog);
    void OnPresetSelected();
    void OnCustomSelected();
    // Reads the chosen size into `size`: the preset's bytes, or in custom
    // mode the typed number times the unit. -1 when a typed size is no
    // number greater than 0 or does not fit in 63 bits.
    void ComputeSize();
    int GetPresetRow() const;
    bool IsCustomMode() const;
    bool IsFilled() const { return m_rowCount != 0; }
    // The usage events of the chosen row (and unit, for a typed size).
    void RecordUsageEvents() const;

    // The bytes a typed text gives with the unit index; -1 as above.
    static std::int64_t SizeFromText(const wchar_t* text, int unitIndex);

    int unitIndex = 0;
    std::int64_t size = 0;

private:
    bool IsSeparator(int row) const;
    void EnterCustomMode();
    void ShowPrompt();
    CWnd* Control(int id) const;

    CWnd* m_dialog = nullptr;
    int m_presetListId;
    int m_customBoxId;
    int m_unitListId;
    std::vector<std::uint64_t> m_sizes;
    std::vector<int> m_separatorRows;
    int m_rowCount = 0;
    int m_lastAcceptedRow = 0;
};
