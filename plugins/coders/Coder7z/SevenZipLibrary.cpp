/*
 * Locates and loads the 7-Zip library and searches its method list for codecs. Library runs Load
 * once, which gets the path from LibraryPath and binds the exports; later calls share that
 * outcome, even a failed one. FindMethod goes through Library, so without a loaded library it
 * finds nothing.
 */
#include "plugins/coders/Coder7z/SevenZipLibrary.h"

#include <mutex>

namespace Plugins::Coders::SevenZipLib {

namespace {

template <typename Function>
Function Bind(HMODULE module, const char* name)
{
    // A missing export gives a null pointer, which Load checks for.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The folder part of a path, without its last backslash; empty when there is none.
std::wstring Parent(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

Functions Load()
{
    Functions functions;
    const std::wstring path = LibraryPath();
    if (path.empty())
        return functions;
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module)
        return functions;
    functions.createObject = Bind<SevenZip::CreateObjectFunction>(module, "CreateObject");
    functions.getNumberOfMethods = Bind<SevenZip::GetNumberOfMethodsFunction>(module, "GetNumberOfMethods");
    functions.getMethodProperty = Bind<SevenZip::GetMethodPropertyFunction>(module, "GetMethodProperty");
    functions.createDecoder = Bind<CreateCoderFunction>(module, "CreateDecoder");
    functions.createEncoder = Bind<CreateCoderFunction>(module, "CreateEncoder");
    // All five exports are needed: if one is missing, the module is released and an empty
    // Functions is returned.
    if (!functions.createObject || !functions.getNumberOfMethods || !functions.getMethodProperty ||
        !functions.createDecoder || !functions.createEncoder) {
        FreeLibrary(module);
        return Functions{};
    }
    // Set last, since Library takes a non-null module as the sign that every pointer is usable.
    functions.module = module;
    return functions;
}

}  // namespace

std::wstring LibraryPath()
{
    HMODULE self = nullptr;
    // An address inside this code identifies the coder library itself, where a null module name
    // would give the host's executable. The reference count stays unchanged, so there is no handle
    // to free.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&LibraryPath)), &self))
        return std::wstring();
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::wstring();
        // A length equal to the buffer size means the path was cut off, so the buffer doubles,
        // from 260 to 520 characters and so on, until the path fits.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    // <program folder>\Coders\<Title>.dll
    const std::wstring program = Parent(Parent(path));
    // C:\App\Coders\Coder7z.dll gives C:\App\7za.dll. A path with fewer than two folder levels
    // leaves program empty, and Load then loads nothing.
    return program.empty() ? std::wstring() : program + L"\\" + kLibraryName;
}

const Functions* Library()
{
    static std::once_flag once;
    static Functions functions;
    std::call_once(once, [] { functions = Load(); });
    return functions.module ? &functions : nullptr;
}

std::int32_t FindMethod(std::uint64_t id, bool encoder)
{
    const Functions* library = Library();
    if (!library)
        return -1;
    std::uint32_t count = 0;
    if (FAILED(library->getNumberOfMethods(&count)))
        return -1;
    for (std::uint32_t index = 0; index < count; ++index) {
        PROPVARIANT value;
        PropVariantInit(&value);
        if (FAILED(library->getMethodProperty(index, kMethodId, &value)))
            continue;
        // The type is checked before the union is read, and the result is kept because
        // PropVariantClear wipes the value.
        const bool match = value.vt == VT_UI8 && value.uhVal.QuadPart == id;
        PropVariantClear(&value);
        if (!match)
            continue;
        if (!encoder)
            return static_cast<std::int32_t>(index);
        // A codec without an encoder leaves the encoder's class empty.
        PropVariantInit(&value);
        // The class id is held as raw bytes in the string, so its length is measured in bytes and
        // must reach the 16 of a GUID.
        const bool hasEncoder = SUCCEEDED(library->getMethodProperty(index, kMethodEncoder, &value)) &&
                                value.vt == VT_BSTR && value.bstrVal && SysStringByteLen(value.bstrVal) >= sizeof(GUID);
        PropVariantClear(&value);
        // The first entry with this id decides; a later one is not looked for, even if this one
        // has no encoder.
        return hasEncoder ? static_cast<std::int32_t>(index) : -1;
    }
    return -1;
}

}  // namespace Plugins::Coders::SevenZipLib
