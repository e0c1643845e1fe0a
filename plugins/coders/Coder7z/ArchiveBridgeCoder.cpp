/*
 * Runs a raw compressed stream through a 7-Zip archive handler by building archive records around
 * it. For decoding, the subclass's Frame makes the bytes before and after the data, ArchiveStream
 * presents the three parts as one seekable stream, and RunUncompress opens that, switches the
 * stream to extraction and extracts entry 0 into the host's output. For ZIP encoding, RunCompress
 * lets the handler write a whole archive into EntryDataStream, which strips the local header,
 * passes data on and holds back a tail until Finish has read the directory. The stream and
 * callback objects live on the stack of the Run methods, so their reference counts are dummies.
 */
#include "plugins/coders/Coder7z/ArchiveBridgeCoder.h"

#include "plugins/coders/Coder7z/SevenZipLibrary.h"
#include "plugins/coders/CoderFactory.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace Plugins::Coders {

using Base::ResultWord;
namespace Result = Base::Result;

namespace {

// Appends the low 16 bits, low byte first, and drops the rest, so Put32 can pass its halves
// through it. 0x04034B50 ends up as the bytes 50 4B 03 04.
void Put16(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    Put16(bytes, value & 0xFFFF);
    Put16(bytes, value >> 16);
}

void Put64(std::vector<std::uint8_t>& bytes, std::uint64_t value)
{
    Put32(bytes, static_cast<std::uint32_t>(value));
    Put32(bytes, static_cast<std::uint32_t>(value >> 32));
}

// Reads two bytes, low byte first, without a bounds check. Callers must have made sure that the
// bytes are there, as Finish does before it looks at each record.
std::uint32_t Get16(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8);
}

std::uint32_t Get32(const std::uint8_t* bytes)
{
    return Get16(bytes) | (Get16(bytes + 2) << 16);
}

std::uint64_t Get64(const std::uint8_t* bytes)
{
    return Get32(bytes) | (static_cast<std::uint64_t>(Get32(bytes + 4)) << 32);
}

// The name of the made-up entry.
constexpr std::uint8_t kEntryName = 'a';
// 1 January 1980, DOS date and time.
constexpr std::uint32_t kDosDate = 0x21;
// In a 32-bit ZIP field this value means that the real number is in a ZIP64 record. A size equal
// to it can't be written as itself, which is why Frame compares with >= and not with >.
constexpr std::uint32_t kZip64Mark = 0xFFFFFFFF;

}  // namespace

// ---- The made-up archive -----------------------------------------------------

// The archive as the handler sees it: the header, the stream's bytes, the
// trailer. The stream's bytes come from the host as the handler reads them
// and stay at hand for a while, as a handler may read the start of an entry
// twice; reading further back fails.
class ArchiveBridgeCoder::ArchiveStream final : public SevenZip::IInStream {
public:
    // The number of bytes kept behind the reading point once extraction runs, and so how far back
    // a handler can seek and still read.
    static constexpr std::size_t kKept = 1024 * 1024;

    ArchiveStream(ArchiveBridgeCoder& owner, std::vector<std::uint8_t> header, std::uint64_t packed,
                  std::vector<std::uint8_t> trailer)
        : owner_(owner), header_(std::move(header)), packed_(packed), trailer_(std::move(trailer))
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        return SevenZipLib::AnswerQueryInterface(this, id, object, SevenZip::IID_ISequentialInStream,
                                                 SevenZip::IID_IInStream);
    }
    // The object lives on the stack of RunUncompress and is never deleted through its count, so
    // the count is a constant. The handler must be done with it before that method returns.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // Serves bytes from one of the three parts per call and stops at its border, so a read may
    // return less than was asked for. With a 31-byte header, a read of 100 bytes at position 0
    // gives 31, and the next call goes on with the data. Zero bytes with S_OK means the end of the
    // stream.
    HRESULT STDMETHODCALLTYPE Read(void* data, std::uint32_t size, std::uint32_t* processed) override
    {
        if (processed)
            *processed = 0;
        if (!size)
            return S_OK;
        if (!data)
            return E_INVALIDARG;
        // The borders follow from the sizes alone: a 31-byte header, 100 packed bytes and a
        // 69-byte trailer give data from 31 to 131 and a total of 200.
        const std::uint64_t dataStart = header_.size();
        const std::uint64_t dataEnd = dataStart + packed_;
        const std::uint64_t total = dataEnd + trailer_.size();
        if (position_ >= total)
            return S_OK;
        std::uint32_t count = 0;
        if (position_ < dataStart) {
            count = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, dataStart - position_));
            std::memcpy(data, header_.data() + position_, count);
        } else if (position_ >= dataEnd) {
            count = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, total - position_));
            std::memcpy(data, trailer_.data() + (position_ - dataEnd), count);
        } else {
            const std::uint32_t wanted =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(size, dataEnd - position_));
            // The offset passed on counts from the start of the data, not of the archive. On
            // failure position_ stays where it was.
            const HRESULT read = ReadData(position_ - dataStart, data, wanted, count);
            if (FAILED(read))
                return read;
        }
        position_ += count;
        if (processed)
            *processed = count;
        return S_OK;
    }

    // Moves only the position and takes no input. A position past the end is accepted, and Read
    // then returns zero bytes; one before the start is refused and leaves the old position in
    // place.
    HRESULT STDMETHODCALLTYPE Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition) override
    {
        std::int64_t base = 0;
        if (origin == SevenZip::SeekCurrent)
            base = static_cast<std::int64_t>(position_);
        else if (origin == SevenZip::SeekEnd)
            base = static_cast<std::int64_t>(header_.size() + packed_ + trailer_.size());
        else if (origin != SevenZip::SeekSet)
            return STG_E_INVALIDFUNCTION;
        if (offset < 0 && -offset > base)
            return HRESULT_FROM_WIN32(ERROR_NEGATIVE_SEEK);
        position_ = static_cast<std::uint64_t>(base + offset);
        if (newPosition)
            *newPosition = position_;
        return S_OK;
    }

    // From the extraction on, the handler reads the entry's data for real.
    void BeginExtraction() { extracting_ = true; }

private:
    // Copies bytes from the kept window, filling it from the host as needed. The window covers the
    // data offsets from keptBase_ to keptBase_ + kept_.size(). Count may come back smaller than
    // size, and is 0 when the input has ended.
    HRESULT ReadData(std::uint64_t offset, void* data, std::uint32_t size, std::uint32_t& count)
    {
        count = 0;
        // While opening, the handler looks for the archive's end records in
        // the last kilobytes of the stream, which may cover data that has not
        // come yet; those bytes hold no record, and zeros stand for them.
        if (!extracting_ && offset >= keptBase_ + kept_.size()) {
            std::memset(data, 0, size);
            count = size;
            return S_OK;
        }
        // Take input blocks until the wanted bytes are at hand.
        while (keptBase_ + kept_.size() <= offset) {
            std::uint8_t block[64 * 1024];
            std::uint32_t got = 0;
            // A failed read from the host becomes E_ABORT, which RunUncompress turns into
            // Cancelled if the handler hands it back unchanged.
            if (!owner_.ReadInput(block, sizeof(block), &got))
                return E_ABORT;
            if (!got)
                return S_OK;  // the host's input ended early: the handler sees a short stream
            kept_.insert(kept_.end(), block, block + got);
        }
        // The wanted bytes have already been dropped from the window, and the host's input can't
        // be rewound to fetch them again.
        if (offset < keptBase_)
            return E_FAIL;
        const std::size_t at = static_cast<std::size_t>(offset - keptBase_);
        count = static_cast<std::uint32_t>(std::min<std::size_t>(size, kept_.size() - at));
        std::memcpy(data, kept_.data() + at, count);
        // Let go of what lies well behind the reading point.
        if (extracting_ && at > 2 * kKept) {
            // Dropping starts only beyond two spans and then leaves one, so the costly erase at
            // the front runs about once per megabyte and not on each read. With at = 2 MiB + 1,
            // the first 1 MiB + 1 bytes go and keptBase_ grows by the same amount.
            const std::size_t drop = at - kKept;
            kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(drop));
            keptBase_ += drop;
        }
        return S_OK;
    }

    ArchiveBridgeCoder& owner_;
    std::vector<std::uint8_t> header_;
    std::uint64_t packed_;
    std::vector<std::uint8_t> trailer_;
    std::uint64_t position_ = 0;
    // Data already taken from the host; its first byte has the data offset keptBase_. The two must
    // change together, or reads would return bytes from the wrong place.
    std::vector<std::uint8_t> kept_;
    std::uint64_t keptBase_ = 0;
    // While this is false, no host input is taken at all: kept_ is still empty, so reads in the
    // data part are answered with zeros. Setting it too late would make the handler decode those
    // zeros.
    bool extracting_ = false;
};

// Gives the handler the host's output for entry 0 and records the verdict on that entry. Progress
// calls are accepted and ignored.
class ArchiveBridgeCoder::ExtractCallback final : public SevenZipLib::IArchiveExtractCallback {
public:
    explicit ExtractCallback(SevenZip::ISequentialOutStream* out) : out_(out) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        return SevenZipLib::AnswerQueryInterface(this, id, object, SevenZip::IID_IProgress,
                                                 SevenZipLib::IID_IArchiveExtractCallback);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE SetTotal(std::uint64_t) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetCompleted(const std::uint64_t*) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE GetStream(std::uint32_t index, SevenZip::ISequentialOutStream** out,
                                        std::int32_t) override
    {
        if (!out)
            return E_POINTER;
        *out = index == 0 ? out_ : nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PrepareOperation(std::int32_t) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetOperationResult(std::int32_t result) override
    {
        result_ = result;
        reported_ = true;
        return S_OK;
    }

    bool Reported() const { return reported_; }
    std::int32_t OperationResult() const { return result_; }

private:
    SevenZip::ISequentialOutStream* out_;
    // Starts as an error, so a missing report can't pass for success; reported_ also tells a real
    // data error from no report.
    std::int32_t result_ = SevenZipLib::kDataError;
    bool reported_ = false;
};

// Decodes one stream in four steps: check the sizes, build the frame, open the archive, extract
// its entry. The input argument is unused because ArchiveStream pulls its bytes through the
// owner's ReadInput.
ResultWord ArchiveBridgeCoder::RunUncompress(SevenZip::ISequentialInStream*, SevenZip::ISequentialOutStream* out)
{
    const SevenZipLib::Functions* library = SevenZipLib::Library();
    if (!library)
        return Result::CoderLoadFailed;
    const std::uint64_t packed = PackedSize();
    const std::uint64_t original = AnnouncedOriginalSize();
    // A block announced without sizes can only be empty: the made-up entry
    // needs both. Input given all the same is left unread, which the host
    // learns as damage.
    if (packed == kUnknownSize && original == kUnknownSize)
        return Result::Success;
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> trailer;
    // With just one size known, or sizes that Frame refuses, the headers can't be written, so the
    // method stops before a handler is created.
    if (packed == kUnknownSize || original == kUnknownSize || !Frame(packed, original, header, trailer))
        return Result::NotAllowed;

    SevenZip::IInArchive* archive = nullptr;
    if (FAILED(library->createObject(&HandlerClass(), &SevenZip::IID_IInArchive, reinterpret_cast<void**>(&archive))) ||
        !archive)
        return Result::NotAllowed;
    ArchiveStream stream(*this, std::move(header), packed, std::move(trailer));
    ExtractCallback callback(out);
    // A start-position limit of 0 makes the handler accept the archive only at the very beginning
    // of the stream, instead of searching the data for a signature.
    const std::uint64_t noScan = 0;
    HRESULT answer = archive->Open(&stream, &noScan, nullptr);
    std::uint32_t items = 0;
    // The frame describes exactly one entry. Another count means that the handler read the records
    // differently, and S_FALSE leads to kDamagedData below.
    if (answer == S_OK && (FAILED(archive->GetNumberOfItems(&items)) || items != 1))
        answer = S_FALSE;
    if (answer == S_OK) {
        const std::uint32_t index = 0;
        // This has to come after Open, which may probe the end of the stream, and before Extract,
        // which needs the real data.
        stream.BeginExtraction();
        answer = archive->Extract(&index, 1, 0, reinterpret_cast<SevenZip::IArchiveExtractCallback*>(&callback));
    }
    // Close and Release run on failure as well, and while stream and callback still exist, since
    // the handler may hold pointers to both until then.
    archive->Close();
    archive->Release();

    if (answer == E_ABORT)
        return Result::Cancelled;
    if (answer == E_OUTOFMEMORY)
        return Result::OutOfMemory;
    // Extract can return S_OK although the entry itself failed, so the entry's own result is
    // needed too and is examined next.
    if (answer != S_OK || !callback.Reported())
        return kDamagedData;
    switch (callback.OperationResult()) {
    // The frame states a checksum of 0. An empty entry matches that and gives kOperationOk, while
    // other data normally gives kCrcError; both mean that decoding reached its end.
    case SevenZipLib::kOperationOk:
    case SevenZipLib::kCrcError:  // the made-up entry's checksum is not the data's
        return Result::Success;
    case SevenZipLib::kUnsupportedMethod:
        return Result::NotAllowed;
    default:
        return kDamagedData;
    }
}

// ---- ZIP ----------------------------------------------------------------------

const GUID& ZipBridgeCoder::HandlerClass() const
{
    return SevenZip::CLSID_ZipHandler;
}

ResultWord ZipBridgeCoder::FillInfo(Common::Helper::CoderInfo& info)
{
    return FillCoderInfo(info, method_.name, method_.description);
}

ResultWord ZipBridgeCoder::CreateNew(Common::Coder::InnerObject** created)
{
    return NewCoder<ZipBridgeCoder>(created, method_);
}

// Writes a local header in front, and a central directory entry with the end records behind. The
// method, flags, sizes and name must be the same in both places, as a handler may compare them.
// This version never refuses a size, because ZIP64 covers the large ones.
bool ZipBridgeCoder::Frame(std::uint64_t packed, std::uint64_t original, std::vector<std::uint8_t>& header,
                           std::vector<std::uint8_t>& trailer) const
{
    // Implode reads its dictionary size and tree count from the entry's flags
    // (bits 1 and 2), which the format passes on as parameter 1.
    const std::uint32_t flags = method_.number == 6 ? static_cast<std::uint32_t>(EntryParameter()) & 0x0006 : 0;
    // One large size is enough to mark both fields, so the extra field has a single layout with
    // both values in it.
    const bool zip64 = packed >= kZip64Mark || original >= kZip64Mark;
    // The version needed to extract, times ten: 4.5 for ZIP64, 6.3 for PPMd and 2.0 otherwise.
    // ZIP64 is tested first and so wins for a large PPMd entry.
    const std::uint32_t version = zip64 ? 45 : method_.number == 98 ? 63 : 20;
    std::vector<std::uint8_t> sizes64;
    if (zip64) {
        // The ZIP64 extra field: tag 1, 16 bytes of content, then the original size before the
        // packed one. That is the reverse of the order in the headers.
        Put16(sizes64, 1);
        Put16(sizes64, 16);
        Put64(sizes64, original);
        Put64(sizes64, packed);
    }

    header.clear();
    Put32(header, 0x04034B50);
    Put16(header, version);
    Put16(header, flags);
    Put16(header, method_.number);
    Put16(header, 0);
    Put16(header, kDosDate);
    Put32(header, 0);  // CRC
    // The sizes stand in the local header itself and flag bit 3 is never set, so no data
    // descriptor is expected after the data.
    Put32(header, zip64 ? kZip64Mark : static_cast<std::uint32_t>(packed));
    Put32(header, zip64 ? kZip64Mark : static_cast<std::uint32_t>(original));
    Put16(header, 1);
    Put16(header, static_cast<std::uint32_t>(sizes64.size()));
    header.push_back(kEntryName);
    header.insert(header.end(), sizes64.begin(), sizes64.end());

    // The directory directly follows the data. With packed = 100 and no ZIP64 field the header has
    // 31 bytes, which puts the directory at 131.
    const std::uint64_t directoryOffset = header.size() + packed;
    trailer.clear();
    Put32(trailer, 0x02014B50);
    // Two version fields follow each other here, the one that made the entry and the one needed to
    // read it; the local header has only the second.
    Put16(trailer, version);
    Put16(trailer, version);
    Put16(trailer, flags);
    Put16(trailer, method_.number);
    Put16(trailer, 0);
    Put16(trailer, kDosDate);
    Put32(trailer, 0);
    Put32(trailer, zip64 ? kZip64Mark : static_cast<std::uint32_t>(packed));
    Put32(trailer, zip64 ? kZip64Mark : static_cast<std::uint32_t>(original));
    Put16(trailer, 1);
    Put16(trailer, static_cast<std::uint32_t>(sizes64.size()));
    Put16(trailer, 0);   // comment
    Put16(trailer, 0);   // disk
    Put16(trailer, 0);   // internal attributes
    Put32(trailer, 0x20);
    Put32(trailer, 0);   // local header offset
    trailer.push_back(kEntryName);
    trailer.insert(trailer.end(), sizes64.begin(), sizes64.end());
    // Taken before the end records are appended, as they don't count as part of the directory. It
    // is 47 bytes, or 67 with the ZIP64 field.
    const std::uint64_t directorySize = trailer.size();
    // Tested apart from zip64, because the offset can be too large when neither size is. Packed =
    // 0xFFFFFFF0 still fits its field, but with the 31-byte header the directory lies at
    // 0x10000000F.
    const bool directory64 = directoryOffset >= kZip64Mark;
    if (directory64) {
        const std::uint64_t record = directoryOffset + directorySize;
        Put32(trailer, 0x06064B50);
        // The length of the rest of this record: 56 bytes in all, less 12 for the signature and
        // this field.
        Put64(trailer, 44);
        Put16(trailer, 45);
        Put16(trailer, 45);
        Put32(trailer, 0);
        Put32(trailer, 0);
        Put64(trailer, 1);
        Put64(trailer, 1);
        Put64(trailer, directorySize);
        Put64(trailer, directoryOffset);
        Put32(trailer, 0x07064B50);
        Put32(trailer, 0);
        // The locator gives the position of the ZIP64 end record, counted from the start of the
        // archive. A reader finds the locator right before the ordinary end record.
        Put64(trailer, record);
        Put32(trailer, 1);
    }
    // The ordinary end record is always written and comes last. It is 22 bytes long, as its
    // comment is empty.
    Put32(trailer, 0x06054B50);
    Put16(trailer, 0);
    Put16(trailer, 0);
    Put16(trailer, 1);
    Put16(trailer, 1);
    Put32(trailer, static_cast<std::uint32_t>(directorySize));
    Put32(trailer, directory64 ? kZip64Mark : static_cast<std::uint32_t>(directoryOffset));
    Put16(trailer, 0);
    return true;
}

// What the handler writes when it makes the one-entry archive: only the
// entry's data goes on to the host. The headers in front are skipped; the
// tail is held back until the archive is complete, when its directory tells
// where the data ends.
class ZipBridgeCoder::EntryDataStream final : public SevenZip::ISequentialOutStream {
public:
    // More than the data descriptor, directory and end records of one entry.
    static constexpr std::size_t kHeldBack = 64 * 1024;

    explicit EntryDataStream(ZipBridgeCoder& owner) : owner_(owner) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        return SevenZipLib::AnswerQueryInterface(this, id, object, SevenZip::IID_ISequentialOutStream);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // Collects the local header byte by byte until its length is known, then puts everything into
    // the tail. The handler may split its writes anywhere, even inside the header. Only a
    // sequential stream is offered, so the handler can't go back to correct what it has written.
    HRESULT STDMETHODCALLTYPE Write(const void* data, std::uint32_t size, std::uint32_t* processed) override
    {
        if (processed)
            *processed = 0;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        std::uint32_t used = 0;
        // The local header: its fixed part tells how long it is.
        while (used < size && !dataStartKnown_) {
            header_.push_back(bytes[used++]);
            if (header_.size() == 30) {
                if (Get32(header_.data()) != 0x04034B50)
                    return E_FAIL;
                // The name and extra field lengths at offsets 26 and 28 complete the header: a
                // one-letter name without an extra field gives 30 + 1 + 0 = 31. Until this is set
                // dataStart_ is 0, so the test below can't match early.
                dataStart_ = 30 + Get16(header_.data() + 26) + Get16(header_.data() + 28);
            }
            if (header_.size() >= 30 && header_.size() == dataStart_) {
                dataStartKnown_ = true;
                tailBase_ = dataStart_;
            }
        }
        tail_.insert(tail_.end(), bytes + used, bytes + size);
        // Only bytes more than kHeldBack from the end so far go out, since the last ones may turn
        // out to be archive records. Waiting for twice that amount saves an erase on each small
        // write: a tail of 130 KiB sends 66 and keeps 64.
        if (tail_.size() > 2 * kHeldBack) {
            const std::size_t count = tail_.size() - kHeldBack;
            if (!owner_.WriteOutput(tail_.data(), static_cast<std::uint32_t>(count)))
                return E_ABORT;
            tail_.erase(tail_.begin(), tail_.begin() + static_cast<std::ptrdiff_t>(count));
            tailBase_ += count;
        }
        if (processed)
            *processed = size;
        return S_OK;
    }

    // Once the archive is complete: the rest of the entry's data to the host.
    bool Finish()
    {
        if (!dataStartKnown_ || tail_.size() < 22)
            return false;
        const std::uint64_t end = tailBase_ + tail_.size();
        // The record is looked for only in the last 22 bytes, so an archive with a comment isn't
        // recognised.
        const std::uint8_t* record = tail_.data() + tail_.size() - 22;
        if (Get32(record) != 0x06054B50)
            return false;
        std::uint64_t directory = Get32(record + 16);
        if (directory == kZip64Mark) {
            if (tail_.size() < 22 + 20 + 56)
                return false;
            const std::uint8_t* locator = record - 20;
            if (Get32(locator) != 0x07064B50)
                return false;
            // Offsets in the records count from the start of the archive, so tailBase_ has to be
            // subtracted before they can index the tail.
            const std::uint64_t at = Get64(locator + 8);
            if (at < tailBase_ || at + 56 > end || Get32(tail_.data() + (at - tailBase_)) != 0x06064B50)
                return false;
            directory = Get64(tail_.data() + (at - tailBase_) + 48);
        }
        if (directory < tailBase_ || directory + 46 > end)
            return false;
        const std::uint8_t* entry = tail_.data() + (directory - tailBase_);
        if (Get32(entry) != 0x02014B50)
            return false;
        std::uint64_t packed = Get32(entry + 20);
        if (packed == kZip64Mark) {
            // The ZIP64 field lists the original size first when it is marked too.
            const std::uint64_t extraStart = directory + 46 + Get16(entry + 28);
            const std::uint64_t extraEnd = extraStart + Get16(entry + 30);
            if (extraEnd > end)
                return false;
            bool found = false;
            // Walks the extra fields, each with a 2-byte tag, a 2-byte length and its content,
            // until the ZIP64 field with tag 1 turns up.
            for (std::uint64_t at = extraStart; at + 4 <= extraEnd;) {
                const std::uint8_t* field = tail_.data() + (at - tailBase_);
                const std::uint32_t length = Get16(field + 2);
                if (Get16(field) == 1) {
                    // The ZIP64 field holds only the values that are marked in the entry. The
                    // packed size is therefore at 8 if the original size is marked too, and at 0
                    // if not.
                    const std::uint32_t skip = Get32(entry + 24) == kZip64Mark ? 8 : 0;
                    if (length < skip + 8)
                        return false;
                    packed = Get64(field + 4 + skip);
                    found = true;
                    break;
                }
                at += 4 + length;
            }
            if (!found)
                return false;
        }
        // An empty input is stored; anything else must be in the method asked for.
        const std::uint32_t method = Get16(entry + 10);
        if (method != owner_.method_.number && !(method == 0 && packed == 0))
            return false;
        // Whatever lies between this point and the directory, such as a data descriptor, is left
        // out. An end before tailBase_ would mean that bytes beyond the data have already gone to
        // the host.
        const std::uint64_t dataEnd = dataStart_ + packed;
        if (dataEnd < tailBase_ || dataEnd > end)
            return false;
        const std::size_t count = static_cast<std::size_t>(dataEnd - tailBase_);
        // Write leaves at most 128 KiB in the tail, so the count fits 32 bits. An empty entry
        // succeeds without a call to the host.
        return !count || owner_.WriteOutput(tail_.data(), static_cast<std::uint32_t>(count));
    }

private:
    ZipBridgeCoder& owner_;
    std::vector<std::uint8_t> header_;
    std::uint64_t dataStart_ = 0;
    bool dataStartKnown_ = false;
    std::vector<std::uint8_t> tail_;
    // The archive offset of the first byte in tail_. It grows with each flush by the number of
    // bytes removed.
    std::uint64_t tailBase_ = 0;
};

// Describes the single new entry to the handler and supplies its input. The name, time and
// attribute end up in headers that EntryDataStream drops, so they needn't match a real file.
class ZipBridgeCoder::UpdateCallback final : public SevenZip::IArchiveUpdateCallback {
public:
    UpdateCallback(SevenZip::ISequentialInStream* in, std::uint64_t size) : in_(in), size_(size) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        return SevenZipLib::AnswerQueryInterface(this, id, object, SevenZip::IID_IProgress,
                                                 SevenZip::IID_IArchiveUpdateCallback);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE SetTotal(std::uint64_t) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetCompleted(const std::uint64_t*) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE GetUpdateItemInfo(std::uint32_t, std::int32_t* newData, std::int32_t* newProperties,
                                                std::uint32_t* indexInArchive) override
    {
        if (newData)
            *newData = 1;
        if (newProperties)
            *newProperties = 1;
        // This index means that the entry has no counterpart in an existing archive; with both
        // flags above set, the handler takes all data and properties from this callback.
        if (indexInArchive)
            *indexInArchive = 0xFFFFFFFF;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetProperty(std::uint32_t, PROPID id, PROPVARIANT* value) override
    {
        if (!value)
            return E_POINTER;
        // Properties that aren't set below stay VT_EMPTY and are still answered with S_OK, which
        // tells the handler that there is no value.
        PropVariantInit(value);
        switch (id) {
        case SevenZip::kpidPath:
            value->vt = VT_BSTR;
            // The string passes to the caller, which frees it with the variant.
            value->bstrVal = SysAllocString(L"a");
            return value->bstrVal ? S_OK : E_OUTOFMEMORY;
        case SevenZip::kpidIsDir:
            value->vt = VT_BOOL;
            value->boolVal = VARIANT_FALSE;
            return S_OK;
        case SevenZip::kpidSize:
            // An unknown size is left empty rather than reported as the marker value, which the
            // handler would take for a real length.
            if (size_ != kUnknownSize) {
                value->vt = VT_UI8;
                value->uhVal.QuadPart = size_;
            }
            return S_OK;
        case SevenZip::kpidAttrib:
            value->vt = VT_UI4;
            value->ulVal = 0x20;
            return S_OK;
        case SevenZip::kpidMTime:
            // 1 January 2000.
            value->vt = VT_FILETIME;
            value->filetime.dwLowDateTime = 0xC8D3C000;
            value->filetime.dwHighDateTime = 0x01BF53EB;
            return S_OK;
        default:
            return S_OK;
        }
    }

    HRESULT STDMETHODCALLTYPE GetStream(std::uint32_t index, SevenZip::ISequentialInStream** in) override
    {
        if (!in)
            return E_POINTER;
        *in = index == 0 ? in_ : nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetOperationResult(std::int32_t result) override
    {
        result_ = result;
        return S_OK;
    }

    std::int32_t OperationResult() const { return result_; }

private:
    SevenZip::ISequentialInStream* in_;
    std::uint64_t size_;
    std::int32_t result_ = SevenZipLib::kOperationOk;
};

// Sets the method on a ZIP handler, has it write one entry and then lets Finish send the rest. The
// output argument is unused, because EntryDataStream writes through the owner's WriteOutput.
ResultWord ZipBridgeCoder::RunCompress(SevenZip::ISequentialInStream* in, SevenZip::ISequentialOutStream*)
{
    const SevenZipLib::Functions* library = SevenZipLib::Library();
    if (!library)
        return Result::CoderLoadFailed;
    if (!method_.encodes)
        return Result::NotAllowed;
    SevenZip::IOutArchive* archive = nullptr;
    if (FAILED(library->createObject(&SevenZip::CLSID_ZipHandler, &SevenZip::IID_IOutArchive,
                                     reinterpret_cast<void**>(&archive))) ||
        !archive)
        return Result::NotAllowed;
    ResultWord answer = Result::Success;
    SevenZip::ISetProperties* properties = nullptr;
    if (SUCCEEDED(archive->QueryInterface(SevenZip::IID_ISetProperties, reinterpret_cast<void**>(&properties))) &&
        properties) {
        // One thread: the library must call the streams on the host's thread.
        const wchar_t* names[3] = {L"m", L"mt", L"x"};
        PROPVARIANT values[3];
        for (PROPVARIANT& value : values)
            PropVariantInit(&value);
        values[0].vt = VT_BSTR;
        values[0].bstrVal = SysAllocString(method_.libraryName);
        values[1].vt = VT_UI4;
        values[1].ulVal = 1;
        values[2].vt = VT_UI4;
        values[2].ulVal = static_cast<ULONG>(Level());
        // Without a level from the host, the third property is left out of the call and the
        // library's default applies.
        const std::uint32_t count = Level() > 0 ? 3 : 2;
        if (!values[0].bstrVal || FAILED(properties->SetProperties(names, values, count)))
            answer = Result::NotAllowed;
        // Only the first value owns memory, the method's name; the other two are plain numbers.
        // Clearing it is also fine when the allocation failed.
        PropVariantClear(&values[0]);
        properties->Release();
    } else {
        // Without this interface the method can't be chosen, and the handler would write its
        // default method instead of the one asked for.
        answer = Result::NotAllowed;
    }
    if (Base::IsSuccess(answer)) {
        EntryDataStream data(*this);
        UpdateCallback callback(in, AnnouncedOriginalSize());
        // The conditions below are tested in order, so Finish runs only when the handler and its
        // callback both report success and the tail holds a complete archive.
        const HRESULT updated = archive->UpdateItems(&data, 1, &callback);
        if (updated == E_ABORT)
            answer = Result::Cancelled;
        else if (updated == E_OUTOFMEMORY)
            answer = Result::OutOfMemory;
        else if (updated != S_OK || callback.OperationResult() != SevenZipLib::kOperationOk || !data.Finish())
            answer = Result::BadArgument;
    }
    archive->Release();
    return answer;
}

// ---- LHA ----------------------------------------------------------------------

const GUID& LhaBridgeCoder::HandlerClass() const
{
    return SevenZipLib::CLSID_LzhHandler;
}

ResultWord LhaBridgeCoder::FillInfo(Common::Helper::CoderInfo& info)
{
    return FillCoderInfo(info, method_.name, method_.description);
}

ResultWord LhaBridgeCoder::CreateNew(Common::Coder::InnerObject** created)
{
    return NewCoder<LhaBridgeCoder>(created, method_);
}

// Builds a level-0 LHA header. The body is put together first, because the two bytes in front of
// it, its length and its checksum, depend on it.
bool LhaBridgeCoder::Frame(std::uint64_t packed, std::uint64_t original, std::vector<std::uint8_t>& header,
                           std::vector<std::uint8_t>& trailer) const
{
    // A level-0 header holds 32-bit sizes.
    if (packed > 0xFFFFFFFFu || original > 0xFFFFFFFFu)
        return false;
    std::vector<std::uint8_t> body;
    // Exactly five characters are copied without a terminator, so the id must have at least that
    // many.
    body.insert(body.end(), method_.id, method_.id + 5);
    Put32(body, static_cast<std::uint32_t>(packed));
    Put32(body, static_cast<std::uint32_t>(original));
    Put16(body, 0);        // time
    Put16(body, kDosDate);
    body.push_back(0x20);  // attribute
    body.push_back(0);     // header level
    body.push_back(1);     // name length
    body.push_back(kEntryName);
    Put16(body, 0);        // CRC-16 of the data
    // The checksum is the sum of the body's bytes modulo 256, and covers neither itself nor the
    // length byte.
    std::uint8_t sum = 0;
    for (std::uint8_t byte : body)
        sum = static_cast<std::uint8_t>(sum + byte);
    header.clear();
    // The length leaves out the two leading bytes: with the one-letter name the body has 23 bytes,
    // and the data starts at offset 25.
    header.push_back(static_cast<std::uint8_t>(body.size()));
    header.push_back(sum);
    header.insert(header.end(), body.begin(), body.end());
    // The archive ends with a header of length 0.
    trailer.assign(1, 0);
    return true;
}

}  // namespace Plugins::Coders
