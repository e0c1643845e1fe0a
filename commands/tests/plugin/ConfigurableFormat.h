#pragma once
// A format plug-in for the command-layer tests whose formats the test
// describes before the engine loads it: names, extensions, capabilities,
// limits, presets, the answer of the plug-in's start (its collection
// query) and the answer of its header check. By itself it reads no archive;
// a format may borrow the reading side of another format library. The test
// calls TestFormat_Configure on the loaded library, then has the collection
// load it; every configuration becomes new formats of the same library.

#include "platform/ResultWords.h"

#include <cstdint>

struct ConfigurablePreset {
    const wchar_t* method = L"store";
    std::int32_t level = 0;
    std::int32_t bufferMode = 0;            // preset id 5; non-zero permits solid compression
    std::int32_t kind = -1;                 // preset id 0; -1 numbers the preset by its position
    std::int32_t solidRefused = 0;          // preset id 8
};

struct ConfigurableFormatSettings {
    const wchar_t* name = L"test";          // FormatInfo id 1
    const wchar_t* shortName = L"TEST";     // id 3
    const wchar_t* extensions = L"test;";   // id 4
    std::uint32_t capabilities = 0;         // id 7
    std::uint32_t order = 0;                // id 17; 0 keeps the default order
    std::uint32_t maxEntries = 0;           // id 22; 0 sets no limit
    std::uint32_t maxNameLength = 0;        // id 15; 0 sets no limit
    std::int64_t maxArchiveSize = 0;        // id 11; 0 sets no limit
    std::int64_t maxVolumeSize = 0;         // id 13; 0 sets no limit
    const ConfigurablePreset* presets = nullptr;
    std::uint32_t presetCount = 0;
    std::uint32_t minVolumeSize = 0;        // id 12; 0 sets none
    std::int32_t defaultPreset = 0;         // id 10, given when there are presets
    std::int32_t solidPreset = -1;          // id 14; -1 sets none
    std::uint32_t cryptTypes = 0;           // id 19: one method of type n for each bit n set
    // Non-zero: the format accepts an archive opened for writing (its
    // Format_OpenArchive answers 1), so that a job can be started and checked
    // before it runs; nothing is ever written.
    std::uint32_t opensForWriting = 0;
    // The answer of the format's Format_CheckHeader: 0x2000E00 claims no
    // file; 1 claims every one, and so do the newer-version answers
    // 0x2000601 and 0x2000701 (the engine then stops its detection here).
    Base::ResultWord detectionResult = 0x2000E00;
    // Non-null: the path of a format library whose first format reads for
    // this one. The header check, the open and close and the reading steps go
    // to an instance of that format; the description stays this one's, so an
    // archive of the other format opens with this format's limits.
    const wchar_t* readerLibrary = nullptr;
};

// Exported by the plug-in: the formats the next collection query offers, and
// that query's answer.
using ConfigureFormatsExport = Base::ResultWord(__cdecl*)(const ConfigurableFormatSettings* formats,
                                                          std::uint32_t count, Base::ResultWord startResult);
