#include "app/Mediator.h"

#include <windows.h>

#include <vector>

namespace {

Mediator* g_mediator = nullptr;

// Long-path-aware programs can live deeper than MAX_PATH.
constexpr DWORD kLongestPathChars = 32768;

} // namespace

Mediator::Mediator()
{
    if (!g_mediator)
        g_mediator = this;
}

Mediator::~Mediator()
{
    if (g_mediator == this)
        g_mediator = nullptr;
}

Mediator* Mediator::GetInstance()
{
    return g_mediator;
}

int Mediator::Initialize()
{
    return FillProgramFolder() ? 1 : 0;
}

bool Mediator::FillProgramFolder()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return false;
        // A cut path fills the buffer exactly; ask again with more room.
        if (length < buffer.size()) {
            programPath_.assign(buffer.data(), length);
            break;
        }
        if (buffer.size() >= kLongestPathChars)
            return false;
        buffer.resize(buffer.size() * 2);
    }
    size_t separator = programPath_.find_last_of(L"\\/");
    programFolder_ = (separator == std::wstring::npos) ? std::wstring() : programPath_.substr(0, separator);
    return true;
}
