#include "commands/CommandEnvironment.h"

#include <atomic>

namespace {

// Read by worker and adding threads while the UI thread starts or ends.
std::atomic<CommandEnvironment*> g_environment{nullptr};

} // namespace

CommandEnvironment* CommandEnvironment::Get()
{
    return g_environment.load();
}

void CommandEnvironment::HandDown(CommandEnvironment* environment)
{
    g_environment.store(environment);
}
