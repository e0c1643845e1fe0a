#include "commands/HistoryNames.h"

#include "platform/UniqueHandle.h"

#include <windows.h>

namespace {

using IsNormalizedStringFn = BOOL(WINAPI*)(int form, LPCWSTR text, int length);
using NormalizeStringFn = int(WINAPI*)(int form, LPCWSTR source, int sourceLength, LPWSTR destination,
                                       int destinationLength);

// Bound once during static initialisation and kept to process exit, so the
// entry points are read without a lock.
class NormalizationEntryPoints {
public:
    NormalizationEntryPoints() : module_(::LoadLibraryW(L"Normaliz.dll"))
    {
        if (!module_)
            return;
        isNormalized_ = reinterpret_cast<IsNormalizedStringFn>(
            reinterpret_cast<void*>(::GetProcAddress(module_.get(), "IsNormalizedString")));
        normalize_ = reinterpret_cast<NormalizeStringFn>(
            reinterpret_cast<void*>(::GetProcAddress(module_.get(), "NormalizeString")));
    }

    IsNormalizedStringFn isNormalized_ = nullptr;
    NormalizeStringFn normalize_ = nullptr;

private:
    Base::UniqueLibrary module_;
};

const NormalizationEntryPoints g_entryPoints;

} // namespace

bool NormalizeName(const std::wstring& name, NameForm form, std::wstring& out)
{
    out = name;
    const int formCode = static_cast<int>(form);
    if (name.empty() || !g_entryPoints.normalize_)
        return true;
    if (g_entryPoints.isNormalized_ &&
        g_entryPoints.isNormalized_(formCode, name.c_str(), static_cast<int>(name.size())))
        return true;
    // The first answer is an estimate; a decomposition may need more, and the
    // library then says so and gives a better one.
    int capacity = g_entryPoints.normalize_(formCode, name.c_str(), static_cast<int>(name.size()), nullptr, 0);
    for (int attempt = 0; attempt < 8 && capacity > 0; ++attempt) {
        std::wstring buffer(static_cast<size_t>(capacity), L'\0');
        const int written =
            g_entryPoints.normalize_(formCode, name.c_str(), static_cast<int>(name.size()), buffer.data(), capacity);
        if (written > 0) {
            buffer.resize(static_cast<size_t>(written));
            out = std::move(buffer);
            return true;
        }
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return false;
        capacity = -written > capacity ? -written : capacity * 2;
    }
    return false;
}
