#include "plugins/coders/Coder7z/CodecCoder.h"

#include "plugins/coders/Coder7z/SevenZipLibrary.h"
#include "plugins/coders/CoderFactory.h"

#include <new>

namespace Plugins::Coders {

using Base::ResultWord;
namespace Result = Base::Result;

namespace {

const CodecDescription kCodecs[] = {
    {L"Deflate64", L"Deflate64 coder (7-Zip library)", 0x040109},
};
constexpr std::uint32_t kCodecCount = sizeof(kCodecs) / sizeof(kCodecs[0]);

}  // namespace

ResultWord CodecCoder::FillInfo(Common::Helper::CoderInfo& info)
{
    return FillCoderInfo(info, codec_.name, codec_.description);
}

ResultWord CodecCoder::CreateNew(Common::Coder::InnerObject** created)
{
    return NewCoder<CodecCoder>(created, codec_);
}

bool CodecCoder::CanCompress() const
{
    return SevenZipLib::FindMethod(codec_.libraryId, true) >= 0;
}

bool CodecCoder::CanUncompress() const
{
    return SevenZipLib::FindMethod(codec_.libraryId, false) >= 0;
}

ResultWord CodecCoder::Run(bool encoder, SevenZip::ISequentialInStream* in, SevenZip::ISequentialOutStream* out)
{
    const SevenZipLib::Functions* library = SevenZipLib::Library();
    const std::int32_t index = SevenZipLib::FindMethod(codec_.libraryId, encoder);
    if (!library || index < 0)
        return Result::NotAllowed;
    SevenZipLib::ICompressCoder* coder = nullptr;
    const HRESULT created = (encoder ? library->createEncoder : library->createDecoder)(
        static_cast<std::uint32_t>(index), &SevenZipLib::IID_ICompressCoder, reinterpret_cast<void**>(&coder));
    if (FAILED(created) || !coder)
        return created == E_OUTOFMEMORY ? Result::OutOfMemory : Result::NotAllowed;
    // The level the host asked for, where the codec takes one; its default otherwise.
    if (encoder && Level() > 0) {
        SevenZipLib::ICompressSetCoderProperties* properties = nullptr;
        if (SUCCEEDED(coder->QueryInterface(SevenZipLib::IID_ICompressSetCoderProperties,
                                            reinterpret_cast<void**>(&properties))) &&
            properties) {
            const PROPID id = SevenZipLib::kCoderPropertyLevel;
            PROPVARIANT value;
            PropVariantInit(&value);
            value.vt = VT_UI4;
            value.ulVal = static_cast<ULONG>(Level());
            properties->SetCoderProperties(&id, &value, 1);
            properties->Release();
        }
    }
    const std::uint64_t packed = PackedSize();
    // The decoder is told no original size: it decodes to the stream's own
    // end, so a stream cut short fails even when its last blocks would not
    // be needed for the announced size; the host checks the size it gets.
    const HRESULT coded =
        coder->Code(in, out, !encoder && packed != kUnknownSize ? &packed : nullptr, nullptr, nullptr);
    // A decoder reads ahead of its stream's end; it knows how much of the
    // input the stream took, and the rest lies after the end.
    bool trailing = false;
    if (coded == S_OK && !encoder && packed != kUnknownSize) {
        SevenZipLib::ICompressGetInStreamProcessedSize* processed = nullptr;
        if (SUCCEEDED(coder->QueryInterface(SevenZipLib::IID_ICompressGetInStreamProcessedSize,
                                            reinterpret_cast<void**>(&processed))) &&
            processed) {
            std::uint64_t used = 0;
            trailing = SUCCEEDED(processed->GetInStreamProcessedSize(&used)) && used < packed;
            processed->Release();
        }
    }
    coder->Release();
    if (trailing)
        return kDamagedData;
    if (coded == S_OK)
        return Result::Success;
    if (coded == E_OUTOFMEMORY)
        return Result::OutOfMemory;
    if (coded == E_ABORT)
        return Result::Cancelled;
    return encoder ? Result::BadArgument : kDamagedData;
}

ResultWord CodecCoder::RunCompress(SevenZip::ISequentialInStream* in, SevenZip::ISequentialOutStream* out)
{
    return Run(true, in, out);
}

ResultWord CodecCoder::RunUncompress(SevenZip::ISequentialInStream* in, SevenZip::ISequentialOutStream* out)
{
    return Run(false, in, out);
}

ResultWord Coder7zLinker::QueryCollectionInfo(Common::Helper::CoderCollectionInfo& info)
{
    return info.SetCount(kCodecCount);
}

Common::Coder::InnerObject* Coder7zLinker::CreateCoder(std::uint32_t index)
{
    return index < kCodecCount ? new (std::nothrow) CodecCoder(kCodecs[index]) : nullptr;
}

Coder7zLinker& Coder7zModule()
{
    static Coder7zLinker linker;
    return linker;
}

}  // namespace Plugins::Coders
