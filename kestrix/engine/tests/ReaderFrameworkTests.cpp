// The framework the built-in readers share: the COM-style object template,
// the record reader, the parsed-item arrays and the shared extraction loop.
#include <gtest/gtest.h>

#include "kestrix/engine/Decoders.h"
#include "kestrix/engine/ReaderFramework.h"
#include "kestrix/engine/tests/support/EngineTestSupport.h"

using namespace NKestrix;
using namespace EngineTest;

namespace {

// Items stored one after another in a memory archive; an item's CRC may be
// made wrong on purpose.
class CStoredItems : public CItemExtractor {
public:
    // `position` is the item's first byte in the joined buffer. `badCrc` spoils the checksum
    // handed to the decoder, not the data.
    struct Item {
        Bytes data;
        bool badCrc = false;
        std::uint64_t position = 0;
    };

    explicit CStoredItems(std::vector<Bytes> contents)
    {
        // An item's position is the buffer size before its own bytes are appended, so the push has
        // to come before the insert. Contents of 3000, 0, 70000 and 0 bytes get positions 0, 3000,
        // 3000 and 73000; an empty item shares its position with the one after it.
        Bytes archive;
        for (Bytes& content : contents) {
            items_.push_back({content, false, archive.size()});
            archive.insert(archive.end(), content.begin(), content.end());
        }
        archive_ = MakeObject<CMemoryInStream>(archive);
    }

    std::uint32_t ItemCount() const override { return std::uint32_t(items_.size()); }
    std::uint64_t ItemSize(std::uint32_t index) const override { return items_[index].data.size(); }
    HRESULT ExtractItem(std::uint32_t index, SevenZip::ISequentialOutStream* output, CDecodeContext& context,
                        std::int32_t& result) override
    {
        // Counted before anything can fail, so a test can tell an item the loop answered by itself
        // from one it asked the reader for.
        ++decoded;
        const Item& item = items_[index];
        // Flipping the lowest bit gives a CRC that cannot match the intact data. It is worked out
        // at each call, so a test may set `badCrc` after construction.
        const std::uint32_t crc = Crc32(item.data.data(), item.data.size()) ^ (item.badCrc ? 1 : 0);
        // Stored data is as long packed as unpacked, so the same size serves for both.
        return DecodeBlock(archive_.Get(), item.position, CoderMethod::Store, item.data.size(), item.data.size(),
                           crc, output, context, nullptr, result);
    }

    std::vector<Item> items_;
    TComPtr<CMemoryInStream> archive_;
    int decoded = 0;
};

} // namespace

TEST(TUnknown, AnswersItsInterfacesAndTheirParentsOnly)
{
    // Counts are compared with a starting value instead of zero, so objects that already live do
    // not disturb the test.
    const LONG before = LiveObjectCount();
    {
        auto stream = MakeObject<CMemoryInStream>(Bytes{1, 2, 3});
        EXPECT_EQ(LiveObjectCount(), before + 1);
        TComPtr<SevenZip::ISequentialInStream> sequential;
        EXPECT_EQ(stream.QueryInterface(sequential), S_OK);
        EXPECT_TRUE(sequential);
        TComPtr<SevenZip::IStreamGetSize> size;
        EXPECT_EQ(stream.QueryInterface(size), S_OK);
        // A raw pointer, so the reference has to be given back by hand; kept, it would raise the
        // count checked below from 4 to 5.
        IUnknown* unknown = nullptr;
        EXPECT_EQ(stream->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
        unknown->Release();

        // Starts as a non-null value, so that the null afterwards shows the refused query cleared
        // it.
        void* other = reinterpret_cast<void*>(1);
        EXPECT_EQ(stream->QueryInterface(SevenZip::IID_IOutStream, &other), E_NOINTERFACE);
        EXPECT_EQ(other, nullptr);
        // One reference from here, one from `sequential`, one from `size`.
        EXPECT_EQ(stream->AddRef(), 4u);
        EXPECT_EQ(stream->Release(), 3u);
    }
    // The block above has ended and released its three smart pointers, which leaves no reference
    // to the stream.
    EXPECT_EQ(LiveObjectCount(), before);
}

TEST(CInStreamReader, ReadOrThrowGivesTheEndOfDataAndTheStreamsFailure)
{
    // Six bytes, handed out at most two at a time.
    auto stream = MakeObject<CMemoryInStream>(Bytes{1, 2, 3, 4, 5, 6}, 2);
    CInStreamReader reader(stream.Get());
    // The bytes are taken lowest first: 01 02 03 04 gives 0x04030201. The next read uses up 05 and
    // 06, so the one-byte read after it meets the end.
    EXPECT_EQ(reader.ReadValue<std::uint32_t>(), 0x04030201u); // over two short reads
    EXPECT_EQ(reader.ReadValue<std::uint16_t>(), 0x0605u);
    try {
        reader.ReadValue<std::uint8_t>();
        FAIL();
    } catch (const operation_exception& error) {
        EXPECT_EQ(error.Result(), kEndOfData);
        EXPECT_STREQ(error.what(), "Operation is failed");
    }
    EXPECT_EQ(reader.Flags(), CInStreamReader::kEndOfDataFlag);

    // Unlike ReadValue, Read returns the failure instead of throwing it. The flags add up: the end
    // met earlier stays set beside the new failure.
    stream->failReads = E_HANDLE;
    std::uint8_t byte;
    EXPECT_EQ(reader.Read(&byte, 1, nullptr), E_HANDLE);
    EXPECT_EQ(reader.Flags(), CInStreamReader::kEndOfDataFlag | CInStreamReader::kFailedFlag);
    EXPECT_EQ(reader.LastResult(), E_HANDLE);
}

TEST(FileArrays, AttachAndSetTakeOnlyTheReadersOwnArrayClass)
{
    using Array = TPackedFileArray<int>;
    using Other = TPackedFileArray<long>;
    using Ops = FileArrayOperations<Array, int>;
    std::vector<int> items = {1, 2, 3};

    TComPtr<IFileArray> copy;
    // The copy is taken before Detach empties `items`, so the last step can fill the vector from
    // it again.
    ASSERT_EQ(Ops::Copy(items, copy.Out()), S_OK);
    EXPECT_EQ(items.size(), 3u);

    // This array offers the same interface but holds records of another type. Attach and Set have
    // to tell the classes apart, or its records would be taken for ints; a refusal leaves `items`
    // as it was.
    auto foreign = MakeObject<Other>();
    foreign->records = {7};
    EXPECT_EQ(Ops::Attach(items, foreign.Get()), E_INVALIDARG);
    EXPECT_EQ(Ops::Set(items, foreign.Get()), E_INVALIDARG);
    EXPECT_EQ(items, (std::vector<int>{1, 2, 3}));

    TComPtr<IFileArray> detached;
    // Detach hands the records over instead of copying them: the vector ends empty and the array
    // counts 3.
    ASSERT_EQ(Ops::Detach(items, detached.Out()), S_OK);
    EXPECT_TRUE(items.empty());
    std::uint64_t count = 0;
    detached->GetCount(&count);
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(Ops::Set(items, copy.Get()), S_OK);
    EXPECT_EQ(items, (std::vector<int>{1, 2, 3}));
}

TEST(PropertyLists, InfoAnswersEveryEntryAndRefusesTheIndexPastTheEnd)
{
    const CPropertyInfo list[] = {{SevenZip::kpidPath, VT_BSTR}, {SevenZip::kpidSize, VT_UI8}};
    PROPID id = 0;
    VARTYPE type = 0;
    // A non-null start shows that the name is really written, as null.
    BSTR name = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(GetPropertyInfoFromList(list, 2, 1, &name, &id, &type), S_OK);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(id, SevenZip::kpidSize);
    EXPECT_EQ(type, VT_UI8);
    // Each of the three outputs may be null when the caller does not want it.
    EXPECT_EQ(GetPropertyInfoFromList(list, 2, 0, nullptr, nullptr, nullptr), S_OK);
    // With two entries the valid indices are 0 and 1, so 2 is the first one refused.
    EXPECT_EQ(GetPropertyInfoFromList(list, 2, 2, &name, &id, &type), E_INVALIDARG);
}

TEST(ExtractLoop, SelectionTotalsAndResults)
{
    // One empty item follows a good item and one follows the item with the bad CRC, so a result
    // carried over from the failure would show. The total is 3000 + 0 + 70000 + 0 = 73000.
    CStoredItems reader({TextBytes(3000, 1), {}, TextBytes(70000, 2), {}});
    reader.items_[2].badCrc = true;

    {
        // Null list and count 0 both select every item in order.
        for (bool nullList : {true, false}) {
            auto callback = MakeObject<CRecordingExtractCallback>();
            // With a count of 0 this entry must not be looked at; if it were, item 3 alone would
            // be reported.
            const std::uint32_t some[] = {3};
            EXPECT_EQ(ExtractItems(reader, nullList ? nullptr : some, 0, callback.Get(), ExtractFlavor::Kob), S_OK);
            EXPECT_EQ(callback->indices, (std::vector<std::uint32_t>{0, 1, 2, 3}));
            EXPECT_EQ(callback->total, 73000u);
            // The empty item right after the failed one is reported OK.
            EXPECT_EQ(callback->results,
                      (std::vector<std::int32_t>{0, 0, SevenZip::kResultCrcError, 0}));
            EXPECT_TRUE(callback->outputs[0] == reader.items_[0].data);
        }
    }
    // Two passes over the two items with data, 2 * 2 = 4.
    EXPECT_EQ(reader.decoded, 4); // the empty items were never decoded

    // An index out of range fails the call before the total is set.
    auto callback = MakeObject<CRecordingExtractCallback>();
    // The valid 0 stands before the bad 4, so the empty `indices` shows that the whole list is
    // checked before the first item is handed out.
    const std::uint32_t bad[] = {0, 4};
    EXPECT_EQ(ExtractItems(reader, bad, 2, callback.Get(), ExtractFlavor::MktTar), E_INVALIDARG);
    EXPECT_FALSE(callback->totalSet);
    EXPECT_TRUE(callback->indices.empty());

    // The listed order holds.
    const std::uint32_t order[] = {2, 0};
    EXPECT_EQ(ExtractItems(reader, order, 2, callback.Get(), ExtractFlavor::MktTar), S_OK);
    EXPECT_EQ(callback->indices, (std::vector<std::uint32_t>{2, 0}));
}

TEST(ExtractLoop, ProgressOfSkippedAndDecodedItemsNeverGoesBack)
{
    CStoredItems reader({TextBytes(3000, 1), TextBytes(5000, 2), TextBytes(7000, 3)});
    auto callback = MakeObject<CRecordingExtractCallback>();
    // The callback gives no stream for items 0 and 2, so item 1 alone is decoded and gets a
    // result.
    callback->skip = {0, 2};
    EXPECT_EQ(ExtractItems(reader, nullptr, 0, callback.Get(), ExtractFlavor::Kob), S_OK);
    ASSERT_FALSE(callback->completed.empty());
    for (std::size_t i = 1; i < callback->completed.size(); ++i)
        EXPECT_GE(callback->completed[i], callback->completed[i - 1]);
    // Skipped items count as done with their full size: 3000 + 5000 + 7000 = 15000.
    EXPECT_EQ(callback->completed.back(), 15000u);
    EXPECT_EQ(callback->results.size(), 1u);
}

TEST(ExtractLoop, LeavesNoObjectAliveAfterSuccessFailureAndCancel)
{
    CStoredItems reader({TextBytes(3000, 1), TextBytes(5000, 2), TextBytes(7000, 3)});
    // Taken after the reader has made its own stream, which lives through all the cases and so
    // belongs to the starting value.
    const LONG before = LiveObjectCount();
    struct Case {
        const char* name;
        HRESULT expected;
        void (*set)(CRecordingExtractCallback&);
    } cases[] = {
        {"success", S_OK, [](CRecordingExtractCallback&) {}},
        {"stream failure", E_ACCESSDENIED,
         [](CRecordingExtractCallback& c) {
             // Failing at item 1 instead of 0 means one item has already been extracted when the
             // loop has to clean up.
             c.failIndex = 1;
             c.getStreamFailure = E_ACCESSDENIED;
         }},
        {"cancel", kCancelled, [](CRecordingExtractCallback& c) { c.operationResultAnswer = kCancelled; }},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        {
            auto callback = MakeObject<CRecordingExtractCallback>();
            one.set(*callback.Get());
            EXPECT_EQ(ExtractItems(reader, nullptr, 0, callback.Get(), ExtractFlavor::Kob), one.expected);
            EXPECT_EQ(ExtractItems(reader, nullptr, 0, callback.Get(), ExtractFlavor::MktTar), one.expected);
        }
        // Checked after the callback's block has ended, so anything still counted was left behind
        // by the loop.
        EXPECT_EQ(LiveObjectCount(), before);
    }
}
