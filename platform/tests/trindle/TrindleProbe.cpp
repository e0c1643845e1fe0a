// A Trindle library that records the calls it gets, so the binding's order of
// calls can be checked. Built a second time without Stop.

#include <string>

namespace {
std::string g_calls;
}

extern "C" __declspec(dllexport) void __cdecl Start()
{
    g_calls += "Start;";
}

#ifndef TRINDLE_PROBE_WITHOUT_STOP
extern "C" __declspec(dllexport) void __cdecl Stop()
{
    g_calls += "Stop;";
}
#endif

extern "C" __declspec(dllexport) const char* __cdecl ProbeCalls()
{
    return g_calls.c_str();
}
