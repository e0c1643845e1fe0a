#pragma once
// Test fixtures of the self-extractor: a source tree, KOB archives of it
// written through the engine's work space with the real Kob plug-in and
// coders, and self-extracting files that Mekto's builder puts together from
// the built stub, an information block and an archive.

#include "formats/SfxInfoBlock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace SfxTest {

using Bytes = std::vector<std::uint8_t>;

// The program folder of the build, with a trailing backslash.
std::wstring BuildProgramFolder();
// <program folder>\KOBSFX.sfx.
std::wstring StubPath();

Bytes ReadBytes(const std::wstring& path);
// Appends `value` little-endian in `width` bytes.
void PutLe(Bytes& out, std::uint32_t value, int width);
bool WriteBytes(const std::wstring& path, const Bytes& bytes);

// The builder's information block for the options; empty when no field is present.
Bytes InfoBlock(const Sfx::SfxOptions& options);

// Stub, block and archive joined into `target` by the builder.
bool WriteSelfExtractor(const std::wstring& target, const Sfx::SfxOptions& options, const Bytes& archive);

// Writes the tree the tests extract below `root` (ending in a backslash):
// files of several sizes, a file with a Korean name, a folder tree and an
// empty folder.
void MakeSourceTree(const std::wstring& root);

// Crypt types of the Kob plug-in's encryption methods.
enum CryptType : std::int32_t { kNoCrypt = 0, kAes256 = 4, kLea128 = 5 };

// A KOB archive of everything below `root` (ending in a backslash), written
// with Deflate through the engine; encrypted with `password` unless kNoCrypt.
// Empty when the engine failed.
Bytes MakeKobArchive(const std::wstring& root, const std::wstring& archivePath, std::int32_t cryptType,
                     const std::wstring& password = L"secret");

// Every file and folder below `folder` (relative; folders end in "\") with
// each file's bytes, sorted by path.
std::vector<std::pair<std::wstring, Bytes>> TreeContents(const std::wstring& folder);

} // namespace SfxTest
