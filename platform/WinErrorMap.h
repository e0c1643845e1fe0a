#pragma once

#include "platform/ResultWords.h"

#include <cstdint>

namespace Base {

// The one table that turns a Windows error number (GetLastError) into a result
// word; every part of the platform layer reports Windows failures through it.
ResultWord Win32ErrorToResult(std::uint32_t error) noexcept;

} // namespace Base
