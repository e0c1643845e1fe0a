// The open callback, the file stream and the joined stream of split archives.
#include <gtest/gtest.h>

#include "kestrix/engine/InputStreams.h"
#include "kestrix/engine/tests/support/EngineTestSupport.h"

using namespace NKestrix;
using namespace EngineTest;

// The first call gives a full path, and the callback keeps its folder; later calls pass a bare
// name that is looked up in that folder. So b.k01 opens although the working directory is
// elsewhere, which is how a reader reaches the other volumes of a split set.
TEST(OpenCallback, RemembersTheFolderAndOpensLaterVolumesByBareName)
{
    TempFolder folder(L"open-callback");
    const std::wstring first = folder.Write(L"b.kob", Bytes{1});
    folder.Write(L"b.k01", Bytes{2});
    auto callback = MakeObject<COpenCallback>();

    TComPtr<SevenZip::IInStream> stream;
    ASSERT_EQ(callback->GetStream(first.c_str(), stream.Out()), S_OK);
    EXPECT_EQ(callback->Folder(), folder.Path());
    EXPECT_EQ(callback->Name(), L"b.kob");
    ASSERT_EQ(callback->GetStream(L"b.k01", stream.Out()), S_OK);
    std::uint8_t byte = 0;
    // The byte read shows which file is behind the stream: b.kob holds 1 and b.k01 holds 2, so a 2
    // proves that the second call replaced the stream of the first.
    stream->Read(&byte, 1, nullptr);
    EXPECT_EQ(byte, 2);

    PROPVARIANT value;
    PropVariantInit(&value);
    // The properties follow the volume opened last, so the path is now that of b.k01 and no longer
    // that of b.kob.
    ASSERT_EQ(callback->GetProperty(SevenZip::kpidPath, &value), S_OK);
    EXPECT_EQ(std::wstring(value.bstrVal), folder.Path(L"b.k01"));
    PropVariantClear(&value);
    ASSERT_EQ(callback->GetProperty(SevenZip::kpidName, &value), S_OK);
    EXPECT_EQ(std::wstring(value.bstrVal), L"b.k01");
    PropVariantClear(&value);
    EXPECT_EQ(callback->GetProperty(SevenZip::kpidSize, &value), E_INVALIDARG);

    // A missing volume is "no such volume", not an error.
    EXPECT_EQ(callback->GetStream(L"b.k02", stream.Out()), S_FALSE);
    // The variable still held b.k01 before the failed call, so a missing volume must also empty
    // the out pointer.
    EXPECT_FALSE(stream);
    EXPECT_EQ(callback->GetStream(nullptr, stream.Out()), E_INVALIDARG);
    // Without a password source a password cannot be had.
    BSTR password = nullptr;
    EXPECT_TRUE(FAILED(callback->CryptoGetTextPassword(&password)));
}

TEST(InFileStream, LongReadsComeWholeAndNegativeSeeksFail)
{
    TempFolder folder(L"file-stream");
    const Bytes data = PatternBytes(10u << 20, 3);
    const std::wstring path = folder.Write(L"big.bin", data);
    auto stream = MakeObject<CInFileStream>();
    ASSERT_TRUE(stream->Open(path.c_str()));

    // The buffer is 100 bytes longer than the file, so one call has to deliver all 10,485,760
    // bytes and then stop at the end with a short count and S_OK.
    Bytes read(data.size() + 100);
    std::uint32_t got = 0;
    ASSERT_EQ(stream->Read(read.data(), std::uint32_t(read.size()), &got), S_OK);
    EXPECT_EQ(got, data.size());
    read.resize(got);
    EXPECT_TRUE(read == data);
    // At the end of the file a read still succeeds; a count of 0 is the sign that nothing is left.
    EXPECT_EQ(stream->Read(read.data(), 10, &got), S_OK);
    EXPECT_EQ(got, 0u);

    std::uint64_t position = 0;
    EXPECT_EQ(stream->Seek(-22, SevenZip::SeekEnd, &position), S_OK);
    EXPECT_EQ(position, data.size() - 22);
    EXPECT_TRUE(FAILED(stream->Seek(-5, SevenZip::SeekSet, &position)));
    // Origins run from 0 to 2, so 3 is refused. The file stream answers STG_E_INVALIDFUNCTION
    // here, while the joined stream answers E_INVALIDARG for the same mistake.
    EXPECT_EQ(stream->Seek(0, 3, &position), STG_E_INVALIDFUNCTION);
    std::uint64_t size = 0;
    EXPECT_EQ(stream->GetSize(&size), S_OK);
    EXPECT_EQ(size, data.size());

    TComPtr<SevenZip::IStreamGetProps2> props;
    ASSERT_EQ(stream.QueryInterface(props), S_OK);
    SevenZip::CStreamFileProps info{};
    ASSERT_EQ(props->GetProps2(&info), S_OK);
    EXPECT_EQ(info.size, data.size());
    EXPECT_EQ(info.numberOfLinks, 1u);
    std::uint32_t attributes = 0;
    EXPECT_EQ(stream->GetProps(&size, nullptr, nullptr, nullptr, &attributes), S_OK);
    EXPECT_FALSE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(InMultipleStream, ReadsAcrossPartsAndClampsSeeks)
{
    auto joined = MakeObject<CInMultipleStream>();
    auto a = MakeObject<CMemoryInStream>(Bytes{'a', 'b', 'c'});
    auto b = MakeObject<CMemoryInStream>(Bytes{'d', 'e'});
    auto c = MakeObject<CMemoryInStream>(Bytes(30, 'z'));
    // Each part covers a start offset up to, but not including, an end offset. The ranges touch
    // without gaps: 0 to 3, 3 to 5 and 5 to 35, so the joined length is 35.
    joined->AddPart(a.Get(), 0, 3);
    joined->AddPart(b.Get(), 3, 5);
    joined->AddPart(c.Get(), 5, 35);
    joined->Begin(0);

    std::uint8_t bytes[8] = {};
    std::uint32_t got = 0;
    // Seven bytes take 3 from the first part, 2 from the second and 2 from the third, all in a
    // single call.
    ASSERT_EQ(joined->Read(bytes, 7, &got), S_OK);
    EXPECT_EQ(got, 7u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 7), "abcdezz");

    std::uint64_t position = 0;
    EXPECT_EQ(joined->Seek(0, SevenZip::SeekEnd, &position), S_OK);
    EXPECT_EQ(position, 35u);
    EXPECT_EQ(joined->Seek(-22, SevenZip::SeekEnd, &position), S_OK);
    EXPECT_EQ(position, 13u);
    // From 13, a step of 100 would land on 113; the stream stops at its end, 35, and reports
    // success. A target before the start fails instead of being clamped.
    EXPECT_EQ(joined->Seek(100, SevenZip::SeekCurrent, &position), S_OK);
    EXPECT_EQ(position, 35u);
    EXPECT_TRUE(FAILED(joined->Seek(-1, SevenZip::SeekSet, &position)));
    EXPECT_EQ(joined->Seek(0, 7, &position), E_INVALIDARG);

    // A target on a part boundary reads on into the next part.
    EXPECT_EQ(joined->Seek(3, SevenZip::SeekSet, &position), S_OK);
    ASSERT_EQ(joined->Read(bytes, 3, &got), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), got), "dez");
    EXPECT_EQ(joined->Seek(34, SevenZip::SeekSet, &position), S_OK);
    ASSERT_EQ(joined->Read(bytes, 8, &got), S_OK);
    EXPECT_EQ(got, 1u);
}

TEST(FormatString, TakesWideStringsAndGrows)
{
    std::wstring out;
    FormatString(out, L"%s\\%s (%c) %d%%", L"C:\\folder", L"name.kob", L'x', 5);
    EXPECT_EQ(out, L"C:\\folder\\name.kob (x) 5%");
    const std::wstring longText(5000, L'q');
    // The result is 5000 characters plus the two brackets, so the output has to grow well past the
    // short text it held before.
    FormatString(out, L"<%s>", longText.c_str());
    EXPECT_EQ(out.size(), 5002u);
    // An empty format must clear the text left by the previous call.
    FormatString(out, L"");
    EXPECT_TRUE(out.empty());
}
