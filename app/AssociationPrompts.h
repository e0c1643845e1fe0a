#pragma once
// The start-up questions whether Mekto should become the program that opens
// archives. Start-up decides when to ask and what the answers change; the
// prompts only ask.

#include <windows.h>

#include <string>
#include <vector>

class AssociationPrompts {
public:
    struct Answer {
        INT_PTR pressed = 0;   // IDOK, IDCANCEL, or 0 when nothing was asked
        bool dontAsk = false;  // the "Don't ask me again" box
    };

    virtual ~AssociationPrompts() = default;
    // Whether Mekto opens the archive types of the default set.
    virtual Answer AskAssociateDefaults() = 0;
    // The types of the default set that no longer open with Mekto (without
    // their dots); OK leads to the system's Default Programs.
    virtual Answer AskAboutUnassociated(const std::vector<std::wstring>& extensions) = 0;
    // The picture prompt that shows how to make Mekto the default program.
    virtual Answer ShowAssociationHelp() = 0;
};
