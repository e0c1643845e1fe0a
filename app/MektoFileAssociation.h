#pragma once
// Mekto's own file associations: the 42 archive extensions it can own, their
// ProgIDs ("Mekto" followed by the extension), class descriptions, icons,
// drop handler and "New" menu templates.

#include <cstddef>
#include <string>

#include "app/FileAssociation.h"

enum class ShellNewTemplate { None, Zip, Kob };

struct ExtensionInfo {
    const wchar_t* extension; // with its dot, upper case
    const wchar_t* description;
    int iconIndex;            // into MektoIcon.dll
    bool dropHandler;
    ShellNewTemplate shellNew;
    bool inDefaultSet;        // reset by the association options and checked at start
};

inline constexpr std::size_t kExtensionCount = 42;

// The rows in their fixed order.
const ExtensionInfo* GetExtensionTable();
// The row of an extension (with its dot, any letter case), or null.
const ExtensionInfo* FindExtensionInfo(const wchar_t* extension);

// Class identifier of the shell drop handler of archive files.
inline constexpr wchar_t kDropHandlerClassId[] = L"{8491F32A-95D8-4810-82FC-52458BE6C3AA}";

class MektoFileAssociation : public FileAssociation {
public:
    std::wstring GetProgId(const wchar_t* extension) const override;

    const std::wstring& GetProgramPath() const { return programPath_; }
    const std::wstring& GetIconLibraryPath() const { return iconLibraryPath_; }

protected:
    void OnInitialize() override;
    void FillClassInfo(const wchar_t* extension, AssociationClassInfo& info) override;
    // Only the table's extensions get a class of ours.
    bool AcceptsExtension(const wchar_t* extension) const override;

private:
    std::wstring programFolder_; // with a trailing backslash
    std::wstring iconLibraryPath_;
    std::wstring programPath_;
};
