#pragma once
// What the extraction benchmarks need before they time anything: the 7-Zip
// library found from the benchmark folder, and the archive's format, item
// count and unpacked size.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "kestrix/engine/FormatRegistry.h"
#include "kestrix/engine/InputStreams.h"

namespace NKestrix::Benchmark {

// Benchmarks are built beside the program folder, not in it: 7za.dll is taken
// from bin beside them when it is not next to the benchmark itself.
inline void UseProgramFolderLibrary()
{
    wchar_t module[MAX_PATH];
    std::wstring folder(module, ::GetModuleFileNameW(nullptr, module, MAX_PATH));
    folder.resize(folder.find_last_of(L'\\') + 1);
    if (::GetFileAttributesW((folder + L"7za.dll").c_str()) == INVALID_FILE_ATTRIBUTES)
        C7zLibrary::SetLibraryPath(folder + L"..\\bin\\7za.dll");
}

struct ArchiveSurvey {
    const CFormatInfo* format = nullptr;
    std::uint32_t count = 0;
    std::uint64_t unpacked = 0;
};

// Finds the archive's format and opens it once for its item count and sizes;
// false, with the reason printed, when either fails.
inline bool SurveyArchive(const std::wstring& archive, ArchiveSurvey& survey)
{
    HRESULT code = E_FAIL;
    survey.format = FindArchiveFormat(archive.c_str(), nullptr, &code);
    if (!survey.format) {
        std::fprintf(stderr, "no format for %ls (0x%08lX)\n", archive.c_str(), code);
        return false;
    }
    TComPtr<SevenZip::IInArchive> handler;
    auto stream = MakeObject<CInFileStream>();
    const std::uint64_t maxStart = 0x800000;
    if (CreateInArchiveForFormat(survey.format, handler.Out()) != S_OK || !stream->Open(archive.c_str()) ||
        handler->Open(stream.Get(), &maxStart, nullptr) != S_OK) {
        std::fprintf(stderr, "cannot open %ls\n", archive.c_str());
        return false;
    }
    handler->GetNumberOfItems(&survey.count);
    for (std::uint32_t i = 0; i < survey.count; ++i) {
        PROPVARIANT value;
        ::PropVariantInit(&value);
        if (handler->GetProperty(i, SevenZip::kpidSize, &value) == S_OK && value.vt == VT_UI8)
            survey.unpacked += value.uhVal.QuadPart;
        ::PropVariantClear(&value);
    }
    return true;
}

}  // namespace NKestrix::Benchmark
