#pragma once
// Records of the main window's edits of the open archive.

#include <cstddef>
#include <cstdint>
#include <string>

namespace GUI {
class CmdModify;
}

// What the properties dialogs changed of an entry or of the whole archive:
// a new password (crypt-method index -1 leaves the password alone) and the
// comment.
struct PropertyChange {
    std::int32_t cryptIndex = -1;
    std::wstring password;
    std::wstring comment;
};

// A folder being renamed: every entry below it keeps the part of its path
// after the folder's old path and takes the new prefix in front.
struct RenameContext {
    GUI::CmdModify* command = nullptr;
    std::size_t oldPrefixLength = 0;
    std::wstring newPrefix;
};
