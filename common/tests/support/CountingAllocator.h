#pragma once

// The test programs of this folder replace the global allocation operators with
// counting ones, so a test can show that every shared object, value block and
// slot vector it caused to be built was freed again.

namespace Common::Testing {

// Blocks taken from the global operators and not yet given back.
long LiveAllocations();

}  // namespace Common::Testing
