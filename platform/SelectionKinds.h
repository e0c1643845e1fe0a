#pragma once

// Classifying the entries selected in an archive list before they are opened
// or run: viewable images, installer programs, and videos, audio files and
// documents with the program Windows would start for each kind.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

bool IsImageExtension(const wchar_t* ext);
bool IsImageOrIconExtension(const wchar_t* ext);
bool IsVideoExtension(const wchar_t* ext);
bool IsAudioExtension(const wchar_t* ext);
bool IsDocumentExtension(const wchar_t* ext);

enum MediaKind : int {
    MediaKindNone = -1,
    MediaKindVideo = 0,
    MediaKindAudio = 1,
    MediaKindImage = 2,
    MediaKindDocument = 3,
};
constexpr int kMediaKindCount = 4;

// The kind of a name by the text after its last '.'.
int GetMediaKind(const wchar_t* name);

// What the classification reads of an archive entry: its path (property 0),
// attribute word (property 21), entry index (property 26) and encryption
// type (property 33).
struct SelectedEntry {
    static constexpr uint32_t kFolderAttribute = 0x1;

    std::wstring path;
    uint32_t attributes = 0;
    std::optional<int32_t> index;
    uint32_t cryptType = 0;

    bool IsFolder() const { return (attributes & kFolderAttribute) != 0; }
};

// Item flags and the summary of one selection in the main window.
struct SelectionKindFlags {
    static constexpr uint16_t kItemViewableImage = 0x1;
    static constexpr uint16_t kItemInstaller = 0x2;
    static constexpr uint32_t kHasInstaller = 0x1;
    static constexpr uint32_t kHasViewableImage = 0x2;

    std::vector<uint16_t> itemFlags; // by entry index
    uint32_t summary = 0;
    int32_t firstInstallerIndex = -1;

    void Clear();
    // Classifies an entry that exists, is no folder and has an entry index.
    void AddItem(const SelectedEntry* entry);
    void SetItemFlags(int32_t index, uint16_t flags);
};

// The item flags of one entry: 1 for an unencrypted image or icon, 2 for the
// selection's first "setup.exe" or "install.exe", else 0.
uint16_t ClassifySelectedFile(const SelectionKindFlags& flags, const SelectedEntry& entry);

// Looks up the program Windows starts for an association (".mp4"); true and
// the program's path when there is a real one.
using DefaultProgramLookup = std::function<bool(const wchar_t* association, std::wstring& program)>;

// Media entries of one selection, gathered before they are extracted to a
// temporary folder and opened with one program per kind.
struct MediaSelectionSummary {
    std::array<int32_t, kMediaKindCount> counts{};
    std::array<std::wstring, kMediaKindCount> programs;
    std::map<std::wstring, bool> programCache; // lower-case extension -> has a program
    std::array<int32_t, kMediaKindCount> firstIndexes{-1, -1, -1, -1};
    int32_t installerIndex = -1;
    std::shared_ptr<std::vector<int32_t>> videoList = std::make_shared<std::vector<int32_t>>();
    std::shared_ptr<std::vector<int32_t>> audioList = std::make_shared<std::vector<int32_t>>();
    int32_t focusedIndex = -1;

    // The system's association lookup unless replaced.
    DefaultProgramLookup lookupDefaultProgram;

    MediaSelectionSummary();

    void AddItem(const SelectionKindFlags& flags, const SelectedEntry* entry);
};
