#include "platform/UnicodeNormalizer.h"

#include <windows.h>

#include <vector>

#include "platform/UniqueHandle.h"

namespace Base {
namespace {

// NORM_FORM is declared only for newer SDK targets; the library takes it as an int.
constexpr int kNormalizationC = 1;

using IsNormalizedStringFn = BOOL(WINAPI*)(int form, LPCWSTR text, int length);
using NormalizeStringFn = int(WINAPI*)(int form, LPCWSTR source, int sourceLength, LPWSTR destination,
                                       int destinationLength);

// Loaded before any thread starts and kept to process exit, so the entry
// points are read without a lock.
class NormalizationLibrary {
public:
    NormalizationLibrary() : module_(::LoadLibraryW(L"Normaliz.dll"))
    {
        if (!module_)
            return;
        isNormalized_ = reinterpret_cast<IsNormalizedStringFn>(
            reinterpret_cast<void*>(::GetProcAddress(module_.get(), "IsNormalizedString")));
        normalize_ = reinterpret_cast<NormalizeStringFn>(
            reinterpret_cast<void*>(::GetProcAddress(module_.get(), "NormalizeString")));
    }

    IsNormalizedStringFn IsNormalized() const { return isNormalized_; }
    NormalizeStringFn Normalize() const { return normalize_; }

private:
    UniqueLibrary module_;
    IsNormalizedStringFn isNormalized_ = nullptr;
    NormalizeStringFn normalize_ = nullptr;
};

const NormalizationLibrary g_normalization;

} // namespace

bool IsNfc(const wchar_t* text)
{
    IsNormalizedStringFn isNormalized = g_normalization.IsNormalized();
    if (!isNormalized || !text)
        return true;
    return isNormalized(kNormalizationC, text, -1) != FALSE;
}

int NormalizeNfc(const wchar_t* text, std::wstring& out)
{
    NormalizeStringFn normalize = g_normalization.Normalize();
    if (!normalize || !text)
        return 0;
    int size = normalize(kNormalizationC, text, -1, nullptr, 0);
    if (size <= 0)
        return size;
    // The first answer is an estimate; the buffer gets one character more.
    std::vector<wchar_t> buffer(static_cast<size_t>(size) + 1, L'\0');
    int written = normalize(kNormalizationC, text, -1, buffer.data(), size + 1);
    if (written <= 0)
        return size;
    out.assign(buffer.data());
    return size;
}

} // namespace Base
