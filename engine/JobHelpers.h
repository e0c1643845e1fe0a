#pragma once

// Small pieces the engine's jobs share, so that extraction, compression,
// conversion and repair answer alike: which cipher a crypt type names, the
// item facts an extracted entry is stamped with, and the format and device
// calls the writing jobs make the same way.

#include "common/DeviceItemInfo.h"
#include "common/FileInfo.h"
#include "common/FormatObject.h"
#include "crypto/DeCryptor.h"
#include "engine/EngineResults.h"
#include "engine/JobRecord.h"
#include "engine/Sequencer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace srnd {

// Crypt types by cipher (the wide parameter takes the signed entry word and
// the unsigned cipher word alike).
bool IsAesCrypt(std::int64_t cryptType);
bool IsLeaCrypt(std::int64_t cryptType);
// AES and LEA entries end in an authentication code.
bool HasCryptTrailer(std::int64_t cryptType);

// The shortest header each cipher can be unlocked with: ZIP traditional's 12
// encrypted bytes, or the salt and the 2-byte verifier of the AES scheme. A
// shorter one could never match, and the password prompt would ask for ever.
std::uint32_t MinimumCryptHeaderLength(std::uint32_t cryptType);

// Replaces `decryptor` with one for the crypt type, set to it: none for no
// encryption; CryptTypeUnsupported, with none, for a type no cipher here takes.
ResultWord MakeDecryptor(std::uint32_t cryptType, std::unique_ptr<Common::DeCryptor>& decryptor);

// The attributes and the times the entry keeps (a time of 0 is not kept).
Common::DeviceItemInfo EntryItemInfo(const Common::Helper::FileInfo& entry);

// The extension of the name part of a path, without its dot; "" when none.
std::wstring ExtensionOf(const wchar_t* path);

// A restored archive learns where an entry's data start only when it is read.
ResultWord SeekEntryData(const Common::Format::Object& format, std::uint32_t index);
// Writes header `code` of the entry through the job format.
ResultWord WriteStepHeader(const JobRecord& record, std::int32_t code, std::uint32_t index);

// Reopens the input on the volume a source block starts in, when it is
// another one than the open one (a negative volume: the open one). Archive
// volumes are read, never written, here.
ResultWord SwitchToVolume(const JobRecord& record, std::int32_t volume);
// The source continues in its next volume: counts it and has the source
// format open it. The caller has closed the current one.
ResultWord RequestNextInputVolume(const JobRecord& record);
// A coder answer that also says the output volume is full: takes that part
// off the answer and says so.
bool TakeVolumeFull(ResultWord& converted);

// Checks the authentication code the entry keeps against the job's decryptor.
ResultWord VerifyEntryTrailer(Sequencer& job, std::uint32_t index, std::int64_t cryptType,
                              const Common::Helper::FileInfo& entry);

// Past the cursor's current block: LoopEnds after the last one.
ResultWord NextBlock(EntryCursor& cursor);
// The output's position, where an entry that may be dropped begins; false
// when the device cannot tell it.
bool SaveOutputPosition(const JobRecord& record, std::uint64_t& position);
// Cuts the output back to `position`, the start of an entry being dropped.
void CutOutputBack(const JobRecord& record, std::uint64_t position);

}  // namespace srnd
