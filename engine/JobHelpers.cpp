/*
 * Small steps shared by the archive jobs: choosing and checking encryption, describing entries to
 * a device, moving between volumes and undoing output. The functions keep no state of their own;
 * they work on the job record or cursor passed in, and some change it through its pointers. Steps
 * that need the format plug-in answer NotPrepared when it has no linker.
 */
#include "engine/JobHelpers.h"

#include "common/Device.h"
#include "common/DeviceHelper.h"
#include "common/FormatLinker.h"
#include "crypto/CryptorAes.h"
#include "crypto/CryptorKeyBaseXor.h"
#include "crypto/CryptorLea.h"
#include "engine/DataConverter.h"

#include <cwchar>
#include <new>

namespace srnd {

// The range tests here rely on the order of the constants: the key sizes of a family must stay
// numbered between its 128 and 256 values.
bool IsAesCrypt(std::int64_t cryptType)
{
    return cryptType >= Common::kCryptAes128 && cryptType <= Common::kCryptAes256;
}

bool IsLeaCrypt(std::int64_t cryptType)
{
    return cryptType >= Common::kCryptLea128 && cryptType <= Common::kCryptLea256;
}

// One range spans both families, so a type numbered between them would count as having a trailer
// too.
bool HasCryptTrailer(std::int64_t cryptType)
{
    return cryptType >= Common::kCryptAes128 && cryptType <= Common::kCryptLea256;
}

std::uint32_t MinimumCryptHeaderLength(std::uint32_t cryptType)
{
    switch (cryptType) {
    case Common::kCryptKeyBaseXor:
        return 12;
    case Common::kCryptAes128:
    case Common::kCryptLea128:
        return 8 + 2;
    case Common::kCryptAes192:
    case Common::kCryptLea192:
        return 12 + 2;
    // The 256-bit types land here with 18, against 10 for 128 and 14 for 192 bits. So does every
    // type not named above, hence the result does not show that a type is supported.
    default:
        return 16 + 2;
    }
}

ResultWord MakeDecryptor(std::uint32_t cryptType, std::unique_ptr<Common::DeCryptor>& decryptor)
{
    // Emptied first, so a failure never leaves the previous decryptor in place. For kCryptNone the
    // answer is Success with a null pointer, which callers must expect.
    decryptor.reset();
    if (cryptType == Common::kCryptNone)
        return Result::Success;
    if (cryptType == Common::kCryptKeyBaseXor)
        decryptor.reset(new (std::nothrow) Common::DeCryptorKeyBaseXor);
    else if (IsAesCrypt(cryptType))
        decryptor.reset(new (std::nothrow) Common::DeCryptorAes);
    else if (IsLeaCrypt(cryptType))
        decryptor.reset(new (std::nothrow) Common::DeCryptorLea);
    else
        return Result::CryptTypeUnsupported;
    if (!decryptor)
        return Base::Result::OutOfMemory;
    // One class serves all key sizes of its family, so it has to be told the exact type.
    decryptor->SetType(cryptType);
    return Result::Success;
}

Common::DeviceItemInfo EntryItemInfo(const Common::Helper::FileInfo& entry)
{
    Common::DeviceItemInfo info;
    info.mask = Common::DeviceInfoAttributes;
    info.attributes = entry.GetAttributes();
    // A time of zero counts as not stored: its mask bit stays off, so the device is not asked to
    // set it.
    if (entry.GetCreationTime() != 0) {
        info.mask |= Common::DeviceInfoCreationTime;
        info.creationTime = entry.GetCreationTime();
    }
    if (entry.GetWriteTime() != 0) {
        info.mask |= Common::DeviceInfoLastWriteTime;
        info.lastWriteTime = entry.GetWriteTime();
    }
    if (entry.GetAccessTime() != 0) {
        info.mask |= Common::DeviceInfoLastAccessTime;
        info.lastAccessTime = entry.GetAccessTime();
    }
    return info;
}

std::wstring ExtensionOf(const wchar_t* path)
{
    if (!path)
        return std::wstring();
    // The folder part is cut off first, so a dot in a folder name is not taken for an extension:
    // "a.b\file" gives an empty string, "a.b\x.tar.gz" gives "gz".
    const wchar_t* name = std::wcsrchr(path, L'\\');
    name = name ? name + 1 : path;
    const wchar_t* dot = std::wcsrchr(name, L'.');
    return dot ? std::wstring(dot + 1) : std::wstring();
}

ResultWord SeekEntryData(const Common::Format::Object& format, std::uint32_t index)
{
    Common::Format::LinkerIntf* linker = format.GetFormatLinker();
    return linker ? linker->SeekRealDataOffset(format.GetInstance(), index) : Result::NotPrepared;
}

ResultWord WriteStepHeader(const JobRecord& record, std::int32_t code, std::uint32_t index)
{
    Common::Format::LinkerIntf* linker = record.jobFormat.GetFormatLinker();
    if (!linker)
        return Result::NotPrepared;
    return linker->WriteHeader(record.jobFormat.GetInstance(), static_cast<std::uint32_t>(code), index);
}

ResultWord SwitchToVolume(const JobRecord& record, std::int32_t volume)
{
    // A negative volume, a record without input or a volume that is already current needs no
    // switch and counts as success.
    if (volume < 0 || !record.inputItem || !record.inputDevice || !record.inputHandle ||
        *record.inputItem == static_cast<std::uint32_t>(volume))
        return Result::Success;
    // The old handle is closed before its variable is reused for the new volume. Item and handle
    // are changed through the record's pointers, so everyone sharing them sees the switch.
    record.inputDevice->Close(*record.inputHandle);
    *record.inputItem = static_cast<std::uint32_t>(volume);
    return record.inputDevice->Open(*record.inputItem, Common::DeviceOpenRead, record.inputHandle);
}

ResultWord RequestNextInputVolume(const JobRecord& record)
{
    // With item 3 current, volume 4 is requested; without an item pointer the request is for 1.
    const std::uint32_t next = (record.inputItem ? *record.inputItem : 0) + 1;
    if (record.inputItem)
        *record.inputItem = next;
    Common::Format::LinkerIntf* linker = record.sourceFormat.GetFormatLinker();
    return linker ? linker->RequestOpenDisk(record.sourceFormat.GetInstance(), next) : Result::NotPrepared;
}

bool TakeVolumeFull(ResultWord& converted)
{
    // The converter adds ConvertVolumeFull to its normal status. Only these three sums are
    // recognised, so other codes, failures included, pass through unchanged; a match is reduced to
    // the plain status for the caller to handle as usual.
    const bool volumeEnds = converted == ConverterStatus::ConvertPending + ConverterStatus::ConvertVolumeFull ||
                            converted == ConverterStatus::ConvertNextRun + ConverterStatus::ConvertVolumeFull ||
                            converted == ConverterStatus::ConvertDone + ConverterStatus::ConvertVolumeFull;
    if (volumeEnds)
        converted -= ConverterStatus::ConvertVolumeFull;
    return volumeEnds;
}

ResultWord VerifyEntryTrailer(Sequencer& job, std::uint32_t index, std::int64_t cryptType,
                              const Common::Helper::FileInfo& entry)
{
    return job.VerifyCrypt(index, static_cast<std::uint32_t>(cryptType), Sequencer::kVerifyTrailer,
                           entry.GetCryptTrailer(), entry.GetCryptTrailerLength(), 0, 0, 0);
}

ResultWord NextBlock(EntryCursor& cursor)
{
    // Moves on from the block just handled, so the first block is used before any call. With 3
    // blocks, index 0 goes to 1 and 1 to 2 with Success; 2 goes to 3 with LoopEnds.
    ++cursor.first;
    return cursor.first < cursor.blocks.GetCount() ? Result::Success : Result::LoopEnds;
}

// Remembers where output stands so that CutOutputBack can return to it. On failure position keeps
// its old value and must not be used for a cut.
bool SaveOutputPosition(const JobRecord& record, std::uint64_t& position)
{
    std::uint64_t told = 0;
    if (!IsSuccess(record.outputDevice->GetPosition(*record.outputHandle, &told)))
        return false;
    position = told;
    return true;
}

void CutOutputBack(const JobRecord& record, std::uint64_t position)
{
    Common::DeviceItemInfo info;
    info.mask = Common::DeviceInfoSize;
    info.size = position;
    record.outputDevice->SetItemInfo(*record.outputHandle, &info);
    // Cutting the size is one step and moving the write position another. With 5000 saved and
    // output grown to 7000, the item is set to 5000 bytes and the next write is to start there.
    record.outputDevice->Seek(*record.outputHandle, position, 0, nullptr);
}

}  // namespace srnd
