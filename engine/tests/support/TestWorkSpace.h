#pragma once

// A work space with the few protected levers the tests need: the listed flag,
// the format facts, and the plug-in's event callback.

#include "engine/WorkSpace.h"

namespace srnd::Testing {

class TestWorkSpace : public WorkSpace {
public:
    explicit TestWorkSpace(Dezodora* engine = nullptr) : WorkSpace(engine) {}

    void SetListed(bool listed) { scanned = listed ? 1 : 0; }
    Common::Helper::FormatInfo& Facts() { return formatInfo; }
    void RegisterFormatSink(FormatEventCallback callback, void* context) { StoreFormatSink(callback, context); }
    void SetTargetFacts(Common::Format::Object& format) { targetFormat.Assign(format); }
};

}  // namespace srnd::Testing
