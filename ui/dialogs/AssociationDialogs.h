#pragma once
// The start-up association questions as the program's dialogs ask them.

#include "app/AssociationPrompts.h"

class AssociationDialogs : public AssociationPrompts {
public:
    Answer AskAssociateDefaults() override;
    Answer AskAboutUnassociated(const std::vector<std::wstring>& extensions) override;
    Answer ShowAssociationHelp() override;
};
