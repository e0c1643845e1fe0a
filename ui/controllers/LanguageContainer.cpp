/*
 * Links code page choices to the menu commands and captions that stand for them, in both
 * directions. Initialize reads the system's ANSI code page, resets the choice to automatic and
 * fills four maps from one table; until then the maps are empty. The listed ids run on from a
 * first id in table order, so reordering the table without the resources shifts the pairs.
 */
#include "ui/controllers/LanguageContainer.h"

#include "resources/MenuIds.h"
#include "resources/StringIds.h"

#include <windows.h>

#include <cwchar>

namespace {

// Table order: the menu's Details list, then the two Unicode kinds and the
// two choices that are no code page.
constexpr std::int32_t kTable[LanguageContainer::kCodePageCount] = {
    949,   51949, 20932, 932,   936,   54936, 52936, 950,   708,   720,   28596, 1256,  775,
    1257,  852,   28592, 1250,  866,   28595, 20866, 21866, 1251,  28597, 1253,  862,   38598,
    28598, 1255,  874,   28599, 1254,  1258,  28591, 1252,  -3,    65001, -1,    -4,
};
// The code pages of the Details list.
constexpr std::uint32_t kListedCount = 34;

} // namespace

LanguageContainer::LanguageContainer() : codePages_(std::begin(kTable), std::end(kTable)) {}

std::uint32_t LanguageContainer::Initialize()
{
    if (initialized_)
        Clear();
    // The number comes as text, such as "949"; if the call fails, the zeroed buffer gives 0.
    wchar_t text[8] = {};
    ::GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, text, 8);
    systemCodePage_ = static_cast<std::uint32_t>(_wtoi(text));
    chosenCodePage_ = kAutomatic;
    codePageMode_ = kModeAutomatic;
    // Must be set before the builders run, because each returns at once without it.
    initialized_ = true;
    BuildCommandMap();
    BuildCommandReverseMap();
    BuildCaptionMap();
    BuildCaptionReverseMap();
    return 1;
}

// The table copy in codePages_ stays, so Initialize can fill the maps again.
void LanguageContainer::Clear()
{
    if (!initialized_)
        return;
    commandMap_.clear();
    commandReverseMap_.clear();
    captionMap_.clear();
    captionReverseMap_.clear();
    systemCodePage_ = 0;
    chosenCodePage_ = kAutomatic;
    codePageMode_ = kModeAutomatic;
    initialized_ = false;
}

std::uint32_t LanguageContainer::GetEffectiveCodePage(std::int32_t choice) const
{
    if (choice == kSystem)
        return systemCodePage_;
    // The bit sets automatic apart from kSystem, which gives the same number without it.
    if (choice == kAutomatic)
        return systemCodePage_ | kAutomaticBit;
    return static_cast<std::uint32_t>(choice);
}

void LanguageContainer::BuildCommandMap()
{
    if (!initialized_)
        return;
    commandMap_[ID_ENCODING_AUTO] = kAutomatic;
    commandMap_[ID_ENCODING_OS] = kSystem;
    commandMap_[ID_ENCODING_UTF8] = kUtf8;
    commandMap_[ID_ENCODING_MAC] = kMacUnicode;
    // Index 0 pairs ID_ENCODING_FIRST with 949, index 1 the next id with 51949.
    for (std::uint32_t i = 0; i < kListedCount; ++i)
        commandMap_[ID_ENCODING_FIRST + i] = codePages_[i];
}

void LanguageContainer::BuildCommandReverseMap()
{
    if (!initialized_)
        return;
    for (std::uint32_t i = 0; i < kListedCount; ++i)
        commandReverseMap_[codePages_[i]] = ID_ENCODING_FIRST + i;
    commandReverseMap_[kAutomatic] = ID_ENCODING_AUTO;
    commandReverseMap_[kSystem] = ID_ENCODING_OS;
    commandReverseMap_[kUtf8] = ID_ENCODING_UTF8;
    commandReverseMap_[kMacUnicode] = ID_ENCODING_MAC;
}

void LanguageContainer::BuildCaptionMap()
{
    if (!initialized_)
        return;
    captionMap_[IDS_CODEPAGE_OS_LANGUAGE] = kSystem;
    // Covers 36 entries: the 34 listed ones and the two after them, which the reverse map pairs
    // with kMacUnicode (index 34) and kUtf8 (index 35). The automatic choice gets no caption.
    for (std::uint32_t i = 0; i < kListedCount + 2; ++i)
        captionMap_[IDS_CODEPAGE_FIRST + i] = codePages_[i];
}

void LanguageContainer::BuildCaptionReverseMap()
{
    if (!initialized_)
        return;
    for (std::uint32_t i = 0; i < kListedCount; ++i)
        captionReverseMap_[codePages_[i]] = IDS_CODEPAGE_FIRST + i;
    captionReverseMap_[kSystem] = IDS_CODEPAGE_OS_LANGUAGE;
    captionReverseMap_[kUtf8] = IDS_CODEPAGE_FIRST + kListedCount + 1;
    captionReverseMap_[kMacUnicode] = IDS_CODEPAGE_FIRST + kListedCount;
}
