#pragma once

// The base of every engine job: constructed, prepared, run once, destroyed.

#include "engine/EngineResults.h"

namespace srnd {

class Worker {
public:
    Worker() = default;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Virtual operations, in slot order.
    virtual ~Worker() = default;
    virtual ResultWord Run() = 0;
};

}  // namespace srnd
