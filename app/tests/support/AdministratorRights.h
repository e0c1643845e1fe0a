#pragma once
// Stands for a process with or without administrator rights for the
// start-up maintenance while it lives: Wine's processes always have them.

#include <optional>

#include "app/Preprocessor.h"

namespace MektoTest {

struct AdministratorRights {
    explicit AdministratorRights(bool has) { Preprocessor::SetAdministratorRightsForTesting(has); }
    ~AdministratorRights() { Preprocessor::SetAdministratorRightsForTesting(std::nullopt); }
    AdministratorRights(const AdministratorRights&) = delete;
    AdministratorRights& operator=(const AdministratorRights&) = delete;
};

} // namespace MektoTest
