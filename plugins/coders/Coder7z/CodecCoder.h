#pragma once

// The "Coder7z" coders: codecs of the 7-Zip library that no coder library of
// our own covers, used directly through the library's coder factories. Each
// coder's stream is the codec's raw stream, as ZIP stores it:
//   "Deflate64"  ZIP method 9, encoding and decoding.

#include "plugins/coders/Coder7z/LibraryCoder.h"

#include <cstdint>

namespace Plugins::Coders {

struct CodecDescription {
    const wchar_t* name;         // the coder's name, the lookup key
    const wchar_t* description;
    std::uint64_t libraryId;     // the codec's id in the library's method list
};

class CodecCoder final : public LibraryCoder {
public:
    explicit CodecCoder(const CodecDescription& codec) : codec_(codec) {}

    Base::ResultWord FillInfo(Common::Helper::CoderInfo& info) override;
    Base::ResultWord CreateNew(Common::Coder::InnerObject** created) override;

protected:
    bool CanCompress() const override;
    bool CanUncompress() const override;
    Base::ResultWord RunCompress(SevenZip::ISequentialInStream* in, SevenZip::ISequentialOutStream* out) override;
    Base::ResultWord RunUncompress(SevenZip::ISequentialInStream* in, SevenZip::ISequentialOutStream* out) override;

private:
    Base::ResultWord Run(bool encoder, SevenZip::ISequentialInStream* in, SevenZip::ISequentialOutStream* out);

    const CodecDescription& codec_;
};

class Coder7zLinker final : public Common::Coder::StaticLinker {
public:
    using StaticLinker::QueryCollectionInfo;
    Base::ResultWord QueryCollectionInfo(Common::Helper::CoderCollectionInfo& info) override;
    Common::Coder::InnerObject* CreateCoder(std::uint32_t index) override;
};

Coder7zLinker& Coder7zModule();

}  // namespace Plugins::Coders
