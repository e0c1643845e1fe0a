#pragma once

// The engine's registry: the coder and format collections the plug-in loader
// fills, with the one coder the engine carries itself, the store coder. The
// command layer makes one at start-up and keeps it for the life of the process.

#include "common/CoderCollection.h"
#include "common/FormatCollection.h"
#include "engine/EngineResults.h"

#include <cstdint>

namespace srnd {

class Dezodora {
public:
    Dezodora() = default;
    Dezodora(const Dezodora&) = delete;
    Dezodora& operator=(const Dezodora&) = delete;

    // Virtual operations, in slot order.
    virtual ~Dezodora();
    virtual ResultWord OnLoaded();
    virtual void OnUnloading();

    // (Re)builds the registry: empties a loaded one, registers the store
    // coder. A failure leaves both collections empty; the command layer takes
    // it as an engine start-up failure.
    ResultWord Initialize();
    void Unload();
    bool IsLoaded() const { return loaded_ != 0; }

    Common::Format::Collection& GetFormats() { return formats_; }
    Common::Coder::Collection& GetCoders() { return coders_; }

private:
    std::uint32_t reserved_ = 0;
    std::uint32_t loaded_ = 0;
    Common::Coder::Collection coders_;
    Common::Format::Collection formats_;
};

}  // namespace srnd
