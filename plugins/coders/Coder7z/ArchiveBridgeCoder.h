#pragma once

// Coders for methods whose decoders (and encoders) the 7-Zip library keeps
// inside its archive handlers rather than in its codec list: ZIP's PPMd
// (method 98) and Implode (method 6), and the LHA methods. The coder's
// stream is wrapped, without a copy, in a one-entry archive that exists only
// as a stream: headers made from the sizes the host announced, the stream's
// bytes as they arrive, and the archive's closing records. The library's
// handler opens that archive and extracts its entry into the host's room.
//
// The made-up entry carries no checksum of its own, so the handler's checksum
// verdict is ignored: the format that stored the stream checks its data.
//
// Encoding, where a handler can write the method, runs the other way: the
// handler writes a one-entry archive of the input, and only the entry's data
// reaches the host.

#include "plugins/coders/Coder7z/LibraryCoder.h"

#include <cstdint>
#include <vector>

namespace Plugins::Coders {

class ArchiveBridgeCoder : public LibraryCoder {
protected:
    // The handler that reads the made-up archive.
    virtual const GUID& HandlerClass() const = 0;
    // The archive's bytes before and after the entry's data, for a stream of
    // packed bytes that decodes to original bytes. False when the sizes do not
    // fit the archive kind.
    virtual bool Frame(std::uint64_t packed, std::uint64_t original, std::vector<std::uint8_t>& header,
                       std::vector<std::uint8_t>& trailer) const = 0;

    Base::ResultWord RunUncompress(SevenZip::ISequentialInStream* in, SevenZip::ISequentialOutStream* out) override;

private:
    class ArchiveStream;
    class ExtractCallback;
};

// ZIP's methods through the library's ZIP handler.
class ZipBridgeCoder final : public ArchiveBridgeCoder {
public:
    struct Method {
        const wchar_t* name;
        const wchar_t* description;
        std::uint16_t number;   // ZIP method number
        bool encodes;           // the handler writes it
        const wchar_t* libraryName;  // the handler's name of the method, for writing
    };

    explicit ZipBridgeCoder(const Method& method) : method_(method) {}

    Base::ResultWord FillInfo(Common::Helper::CoderInfo& info) override;
    Base::ResultWord CreateNew(Common::Coder::InnerObject** created) override;

protected:
    bool CanCompress() const override { return method_.encodes; }
    bool CanUncompress() const override { return true; }
    const GUID& HandlerClass() const override;
    bool Frame(std::uint64_t packed, std::uint64_t original, std::vector<std::uint8_t>& header,
               std::vector<std::uint8_t>& trailer) const override;
    Base::ResultWord RunCompress(SevenZip::ISequentialInStream* in, SevenZip::ISequentialOutStream* out) override;

private:
    class UpdateCallback;
    class EntryDataStream;

    const Method& method_;
};

// The LHA methods (-lh4- to -lh7-) through the library's LHA handler; decoding only.
class LhaBridgeCoder final : public ArchiveBridgeCoder {
public:
    struct Method {
        const wchar_t* name;
        const wchar_t* description;
        const char* id;  // the five characters of the LHA method, "-lh5-"
    };

    explicit LhaBridgeCoder(const Method& method) : method_(method) {}

    Base::ResultWord FillInfo(Common::Helper::CoderInfo& info) override;
    Base::ResultWord CreateNew(Common::Coder::InnerObject** created) override;

protected:
    bool CanCompress() const override { return false; }
    bool CanUncompress() const override { return true; }
    const GUID& HandlerClass() const override;
    bool Frame(std::uint64_t packed, std::uint64_t original, std::vector<std::uint8_t>& header,
               std::vector<std::uint8_t>& trailer) const override;
    Base::ResultWord RunCompress(SevenZip::ISequentialInStream*, SevenZip::ISequentialOutStream*) override
    {
        return Base::Result::NotAllowed;
    }

private:
    const Method& method_;
};

}  // namespace Plugins::Coders
