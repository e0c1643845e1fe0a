#pragma once
// The code pages the program offers for decoding entry names, the user's
// current choice, and the mappings between code pages and the Encoding
// menu's commands and the captions that name them.

#include <cstdint>
#include <map>
#include <vector>

class LanguageContainer {
public:
    // Choices that are no code page of their own.
    static constexpr std::int32_t kAutomatic = -1;  // detect; the system code page as fall-back
    static constexpr std::int32_t kSystem = -4;     // the system's ANSI code page
    static constexpr std::int32_t kMacUnicode = -3; // Unicode as Mac systems write it
    static constexpr std::int32_t kUtf8 = 65001;
    // Marks the system code page as a guess the engine may revise.
    static constexpr std::uint32_t kAutomaticBit = 0x80000000u;
    static constexpr size_t kCodePageCount = 38;

    // How the last command decoded names.
    enum Mode : std::uint32_t {
        kModeSystem = 1,
        kModeAutomatic = 2,
        kModeListed = 4,
        kModeMacUnicode = 8,
        kModeUtf8 = 16,
    };

    LanguageContainer();

    // Reads the system code page and builds the maps; the choice becomes
    // automatic detection.
    std::uint32_t Initialize();
    // Only once initialised: empties the maps and forgets the system page.
    void Clear();

    // The code page a command hands the engine for a choice.
    std::uint32_t GetEffectiveCodePage(std::int32_t choice) const;

    std::int32_t GetChosenCodePage() const { return chosenCodePage_; }
    void SetChosenCodePage(std::int32_t codePage) { chosenCodePage_ = codePage; }
    std::uint32_t GetSystemCodePage() const { return systemCodePage_; }
    std::uint32_t GetCodePageMode() const { return codePageMode_; }
    void SetCodePageMode(std::uint32_t mode) { codePageMode_ = mode; }
    bool IsInitialized() const { return initialized_; }
    const std::vector<std::int32_t>& GetCodePages() const { return codePages_; }

    const std::map<std::uint32_t, std::int32_t>& GetCommandMap() const { return commandMap_; }
    const std::map<std::int32_t, std::uint32_t>& GetCommandReverseMap() const { return commandReverseMap_; }
    const std::map<std::uint32_t, std::int32_t>& GetCaptionMap() const { return captionMap_; }
    const std::map<std::int32_t, std::uint32_t>& GetCaptionReverseMap() const { return captionReverseMap_; }

private:
    void BuildCommandMap();
    void BuildCommandReverseMap();
    void BuildCaptionMap();
    void BuildCaptionReverseMap();

    std::int32_t chosenCodePage_ = 0;
    std::uint32_t systemCodePage_ = 0;
    std::uint32_t codePageMode_ = kModeSystem;
    std::vector<std::int32_t> codePages_;
    std::map<std::uint32_t, std::int32_t> commandMap_;
    std::map<std::int32_t, std::uint32_t> commandReverseMap_;
    std::map<std::uint32_t, std::int32_t> captionMap_;
    std::map<std::int32_t, std::uint32_t> captionReverseMap_;
    bool initialized_ = false;
};
