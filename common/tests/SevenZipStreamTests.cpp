/*
 * Checks the adapters that present a device item as a 7-Zip input or output stream: their results,
 * seeking, reference counts and who closes the item. The direct tests put an adapter over devices
 * that record what they are asked to do, or over a real file. The last fixture loads 7za.dll and
 * lets the library read an archive through the input stream. The input stream closes its item with
 * its last release, while the output stream leaves that to the caller, so streams and archives
 * have to be released before the close counts are compared.
 */
#include "common/DeviceHelper.h"
#include "common/FileDeviceForTest.h"
#include "common/FileListDevice.h"
#include "common/InStream7z.h"
#include "common/OutStream7z.h"
#include "platform/UniqueHandle.h"
#include "platform/tests/ScratchFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

using Base::ResultWord;
using Common::DeviceHelper;
using Common::InStream7z;
using Common::OutStream7z;
namespace Result = Base::Result;

namespace {

// HRESULT is a signed 32-bit type, so a literal with the top bit set needs the cast to become the
// negative failure code.
constexpr HRESULT kInvalidArgument = HRESULT(0x80070057);
constexpr HRESULT kNoInterface = HRESULT(0x80004002);
constexpr HRESULT kFail = HRESULT(0x80004005);

// Releases one reference when it goes.
template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    // Takes over a reference that the caller already owns, so there is no AddRef here.
    explicit ComRef(Interface* object) : object_(object) {}
    ~ComRef() { Reset(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    Interface* operator->() const { return object_; }
    Interface* Get() const { return object_; }
    // The held object is released first, because the callee overwrites the pointer and the old
    // reference would be lost.
    Interface** Put()
    {
        Reset();
        return &object_;
    }
    void Reset()
    {
        if (object_)
            object_->Release();
        // Clearing the pointer keeps a later Reset or the destructor from releasing the same
        // reference twice.
        object_ = nullptr;
    }

private:
    Interface* object_ = nullptr;
};

// A path-list device that counts the closes it is asked for.
class CountingFileDevice : public Common::FileListDevice {
public:
    ResultWord Close(std::uint32_t handle) override
    {
        // Noted before the base class is asked, so a close is counted even if the base refuses the
        // handle.
        closed.push_back(handle);
        return FileListDevice::Close(handle);
    }
    std::vector<std::uint32_t> closed;
};

// The discarding test device, counting writes, reporting a set count and
// recording the record given to SetItemInfo.
class RecordingOutputDevice : public Common::FileDeviceForTest {
public:
    // Answers Success even for a short write, so the shortfall is visible only in done. With
    // shortBy 1 a write of 4 reports 3, and a shortBy as large as the count reports 0 instead of
    // wrapping below zero.
    ResultWord Write(std::uint32_t, const void*, std::uint32_t count, std::uint32_t* done) override
    {
        ++writes;
        if (done)
            *done = shortBy < count ? count - shortBy : 0;
        return Result::Success;
    }
    ResultWord SetItemInfo(std::uint32_t handle, const Common::DeviceItemInfo* info) override
    {
        lastHandle = handle;
        // The record is copied, so a test can look at it after the call has returned. info must
        // not be null.
        lastInfo = *info;
        return Result::Success;
    }
    ResultWord Close(std::uint32_t) override
    {
        ++closes;
        return Result::Success;
    }

    int writes = 0;
    int closes = 0;
    std::uint32_t shortBy = 0;
    std::uint32_t lastHandle = 0;
    Common::DeviceItemInfo lastInfo;
};

class InStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file is 200 bytes long, and the read and seek expectations below are worked out from
        // that length.
        item_ = device_.AddName(folder_.WriteFile(L"two-hundred.bin", std::string(200, 'q')));
        ASSERT_EQ(InStream7z::Open(device_.GetCallbackTable(), item_, stream_.Put()), Result::Success);
        ASSERT_NE(stream_.Get(), nullptr);
    }

    // Members are destroyed in reverse order. The stream goes first, while the device can still
    // take its close, and the folder goes last, when the file is no longer open.
    MektoTest::ScratchFolder folder_;
    CountingFileDevice device_;
    std::uint32_t item_ = 0;
    ComRef<SevenZip::IInStream> stream_;
};

} // namespace

TEST_F(InStreamTest, AnswersThePublishedIdentifiers)
{
    struct Case {
        const char* label;
        GUID id;
        HRESULT expected;
    };
    const Case cases[] = {
        {"IUnknown", IID_IUnknown, S_OK},
        {"ISequentialInStream", SevenZip::IID_ISequentialInStream, S_OK},
        {"IInStream", SevenZip::IID_IInStream, S_OK},
        {"ISequentialOutStream", SevenZip::IID_ISequentialOutStream, kNoInterface},
        {"IOutStream", SevenZip::IID_IOutStream, kNoInterface},
        {"IInArchive", SevenZip::IID_IInArchive, kNoInterface},
    };
    for (const Case& c : cases) {
        // A non-null marker, so that a refused identifier has to clear the pointer visibly.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(stream_->QueryInterface(c.id, &object), c.expected) << c.label;
        if (c.expected == S_OK) {
            EXPECT_EQ(object, stream_.Get()) << c.label;
            // The fixture holds one reference and the successful query added another. Releasing
            // that one leaves 1, so the stream stays alive for the next case.
            EXPECT_EQ(stream_->Release(), 1u) << c.label << ": the answer carries one more reference";
        } else {
            EXPECT_EQ(object, nullptr) << c.label;
        }
    }
    EXPECT_EQ(stream_->QueryInterface(SevenZip::IID_IInStream, nullptr), kInvalidArgument);
}

TEST_F(InStreamTest, ReadsToTheEndAndThenGivesZeroBytes)
{
    std::vector<char> buffer(150);
    std::uint32_t processed = 0;
    // Of the 200 bytes the first read gives 150, the second the remaining 50 and the third none.
    // The 99 set before the third read shows that the zero is really written.
    ASSERT_EQ(stream_->Read(buffer.data(), 150, &processed), S_OK);
    EXPECT_EQ(processed, 150u);
    ASSERT_EQ(stream_->Read(buffer.data(), 150, &processed), S_OK);
    EXPECT_EQ(processed, 50u);
    processed = 99;
    EXPECT_EQ(stream_->Read(buffer.data(), 150, &processed), S_OK) << "the end is not an error";
    EXPECT_EQ(processed, 0u);
    // The processed count is optional, so a null pointer must be accepted.
    EXPECT_EQ(stream_->Read(buffer.data(), 150, nullptr), S_OK);
}

TEST_F(InStreamTest, SeeksLikeTheLibraryExpects)
{
    struct Case {
        std::int64_t offset;
        std::uint32_t origin;
        HRESULT expected;
        std::uint64_t position;  // after the call, from position 100
    };
    // Offsets are applied to position 100: -100 lands exactly on 0 and is allowed, -101 would fall
    // below the start and fails. The INT64_MIN case shows that the sum must not wrap into a valid
    // position. A failed seek leaves the position at 100.
    const Case cases[] = {
        {-10, SevenZip::SeekCurrent, S_OK, 90},
        {-100, SevenZip::SeekCurrent, S_OK, 0},
        {-101, SevenZip::SeekCurrent, kFail, 100},
        {-1, SevenZip::SeekSet, kFail, 100},
        {0, SevenZip::SeekEnd, S_OK, 200},
        {-5, SevenZip::SeekEnd, S_OK, 195},
        {5, SevenZip::SeekEnd, S_OK, 205},  // past the end, as the library means it
        {30, SevenZip::SeekCurrent, S_OK, 130},
        {7, 9, S_OK, 7},                    // an unknown origin counts as the begin
        {INT64_MIN, SevenZip::SeekCurrent, kFail, 100},
    };
    for (const Case& c : cases) {
        std::uint64_t position = 0;
        // Cases leave the position in different places, such as 205, so it is set back to 100
        // before the next one.
        ASSERT_EQ(stream_->Seek(100, SevenZip::SeekSet, &position), S_OK);
        ASSERT_EQ(position, 100u);
        EXPECT_EQ(stream_->Seek(c.offset, c.origin, &position), c.expected) << c.offset << " from " << c.origin;
        std::uint64_t now = 0;
        // A zero move from the current place reads the position back. This also works after a
        // failed seek, where the value returned through position is not checked.
        ASSERT_EQ(stream_->Seek(0, SevenZip::SeekCurrent, &now), S_OK);
        EXPECT_EQ(now, c.position) << c.offset << " from " << c.origin;
        if (c.expected == S_OK) {
            EXPECT_EQ(position, c.position) << c.offset << " from " << c.origin;
        }
    }
    EXPECT_EQ(stream_->Seek(0, SevenZip::SeekEnd, nullptr), S_OK);
}

TEST_F(InStreamTest, LastReleaseClosesTheItem)
{
    void* second = nullptr;
    ASSERT_EQ(stream_->QueryInterface(SevenZip::IID_ISequentialInStream, &second), S_OK);
    // This drops just the reference that the query added. The fixture's own one remains, so the
    // item must still be open.
    static_cast<IUnknown*>(second)->Release();
    EXPECT_TRUE(device_.closed.empty());
    stream_.Reset();
    // Expects one close, of handle 0. The braces make a list with the single element 0, not a
    // vector of size zero.
    EXPECT_EQ(device_.closed, std::vector<std::uint32_t>{0});
}

TEST(InStream7z, OpenFailures)
{
    // Starts as a non-null marker, so that the failing open has to set it to null.
    SevenZip::IInStream* stream = reinterpret_cast<SevenZip::IInStream*>(1);
    Common::FileListDevice device;
    device.AddName(Base::PathString(L"Z:\\nowhere\\missing.bin"));
    EXPECT_EQ(InStream7z::Open(nullptr, 0, &stream), Result::BadArgument);
    EXPECT_EQ(InStream7z::Open(device.GetCallbackTable(), 0, nullptr), Result::BadArgument);
    EXPECT_EQ(InStream7z::Open(device.GetCallbackTable(), 0, &stream), Result::PathNotFound);
    EXPECT_EQ(stream, nullptr);
    // A default table has no callbacks to open with, which gets its own result word, different
    // from the one for a missing table.
    const Common::DeviceCallbackTable empty;
    EXPECT_EQ(InStream7z::Open(&empty, 0, &stream), Result::FunctionMissing);
    EXPECT_EQ(stream, nullptr);
}

TEST(OutStream7z, WritesSeeksAndSetsTheSizeThroughTheHelper)
{
    RecordingOutputDevice device;
    const DeviceHelper helper(&device);
    EXPECT_EQ(OutStream7z::Create(nullptr, nullptr, 0), Result::BadArgument);
    ComRef<SevenZip::IOutStream> stream;
    // 6 is just a handle value for the recording device, which opens nothing. It comes back in
    // lastHandle when the size is set.
    ASSERT_EQ(OutStream7z::Create(&helper, stream.Put(), 6), Result::Success);

    for (const GUID& id : {IID_IUnknown, SevenZip::IID_ISequentialOutStream, SevenZip::IID_IOutStream}) {
        void* object = nullptr;
        ASSERT_EQ(stream->QueryInterface(id, &object), S_OK);
        EXPECT_EQ(object, stream.Get());
        stream->Release();
    }
    void* object = nullptr;
    EXPECT_EQ(stream->QueryInterface(SevenZip::IID_IInStream, &object), kNoInterface);
    EXPECT_EQ(stream->QueryInterface(SevenZip::IID_IOutStream, nullptr), kInvalidArgument);

    // The marker shows that an empty write still reports its count of zero, although the device is
    // not called.
    std::uint32_t processed = 77;
    EXPECT_EQ(stream->Write("", 0, &processed), S_OK);
    EXPECT_EQ(processed, 0u);
    EXPECT_EQ(device.writes, 0) << "an empty write makes no device call";

    EXPECT_EQ(stream->Write("abcd", 4, &processed), S_OK);
    EXPECT_EQ(processed, 4u);
    // The device now reports 3 of 4 bytes and still answers Success. The stream has to compare the
    // counts itself, fail the call and pass on the 3.
    device.shortBy = 1;
    EXPECT_EQ(stream->Write("abcd", 4, &processed), kFail) << "a short write fails";
    EXPECT_EQ(processed, 3u);
    EXPECT_EQ(device.writes, 2);

    // The size needs more than 32 bits, so cutting it to a 32-bit word on the way would show in
    // lastInfo.
    EXPECT_EQ(stream->SetSize(0x123456789ull), S_OK);
    EXPECT_EQ(device.lastHandle, 6u);
    EXPECT_EQ(device.lastInfo.mask, Common::DeviceInfoSize);
    EXPECT_EQ(device.lastInfo.size, 0x123456789ull);

    stream.Reset();
    EXPECT_EQ(device.closes, 0) << "the caller closes the output item";

    // Without SetItemInfo in the table the size cannot be set.
    Common::DeviceCallbackTable bare = *device.GetCallbackTable();
    // The entry is removed from a copy of the table, so the device's own table keeps its callback.
    bare.setItemInfo = nullptr;
    const DeviceHelper bareHelper(bare);
    // Creating the stream still succeeds without the callback. The lack of it shows when SetSize
    // is called.
    ASSERT_EQ(OutStream7z::Create(&bareHelper, stream.Put(), 6), Result::Success);
    EXPECT_EQ(stream->SetSize(10), kFail);
}

TEST(OutStream7z, SeeksAndCutsARealFile)
{
    MektoTest::ScratchFolder folder;
    const std::wstring path = folder / L"out.bin";
    Common::FileListDevice device;
    const std::uint32_t item = device.AddName(path);
    const DeviceHelper helper(&device);
    std::uint32_t handle = 0;
    // The file is created through the helper, and the stream just borrows the resulting handle,
    // which the test closes itself further down.
    ASSERT_EQ(helper.Create(nullptr, 0, &handle, &item), Result::Success);
    {
        // The scope releases the stream before its handle is closed, so no stream is left with a
        // closed handle.
        ComRef<SevenZip::IOutStream> stream;
        ASSERT_EQ(OutStream7z::Create(&helper, stream.Put(), handle), Result::Success);
        std::uint32_t processed = 0;
        // After ten bytes the position is 10, and moving back 8 gives 2. "AB" then replaces "23",
        // which makes 01AB456789, and the cut to 6 leaves 01AB45.
        ASSERT_EQ(stream->Write("0123456789", 10, &processed), S_OK);
        std::uint64_t position = 0;
        ASSERT_EQ(stream->Seek(-8, SevenZip::SeekCurrent, &position), S_OK);
        EXPECT_EQ(position, 2u);
        ASSERT_EQ(stream->Write("AB", 2, &processed), S_OK);
        ASSERT_EQ(stream->SetSize(6), S_OK);
    }
    ASSERT_EQ(helper.Close(handle), Result::Success);
    EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(path), "01AB45");
}

namespace {

std::wstring ProgramFolder()
{
    wchar_t module[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring folder = module;
    // The last backslash is kept, so a file name can be appended directly. With no backslash in
    // the path, npos + 1 is 0 and the result is empty.
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring FixturePath(const wchar_t* name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\devices\\" + name;
}

// Names are taken at line feeds, so text after the last one is dropped and the listing has to end
// with a line feed.
std::vector<std::wstring> ListedNames()
{
    std::vector<std::wstring> names;
    const std::string text = MektoTest::ScratchFolder::ReadFile(FixturePath(L"sample-names.txt"));
    std::wstring line;
    for (char c : text) {
        if (c == '\n') {
            // unzip lists a folder with a trailing slash, the library without.
            if (!line.empty() && line.back() == L'/')
                line.pop_back();
            names.push_back(line);
            line.clear();
        } else {
            // Bytes are widened one by one and not decoded. Going through unsigned char keeps
            // values from 0x80 upwards from being extended with their sign.
            line.push_back(wchar_t(static_cast<unsigned char>(c)));
        }
    }
    return names;
}

// The smallest callback the library can be given for opening: it accepts the progress calls and
// ignores their numbers. Reference counting comes from the base class.
class OpenCallback final : public Common::UnknownT<SevenZip::IArchiveOpenCallback> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        if (!object)
            return E_INVALIDARG;
        if (IsEqualGUID(id, IID_IUnknown) || IsEqualGUID(id, SevenZip::IID_IArchiveOpenCallback)) {
            *object = static_cast<SevenZip::IArchiveOpenCallback*>(this);
            // The pointer handed out carries a reference of its own, which the receiver must
            // release.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE SetTotal(const std::uint64_t*, const std::uint64_t*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetCompleted(const std::uint64_t*, const std::uint64_t*) override { return S_OK; }
};

class SevenZipLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The full path makes the loader take the copy beside the test program and not one found
        // along the search path.
        library_.reset(::LoadLibraryW((ProgramFolder() + L"7za.dll").c_str()));
        ASSERT_TRUE(library_) << "7za.dll is missing from the program folder";
        createObject_ = reinterpret_cast<SevenZip::CreateObjectFunction>(
            reinterpret_cast<void*>(::GetProcAddress(library_.get(), "CreateObject")));
        ASSERT_NE(createObject_, nullptr);
    }

    // Opens the item through the adapter; the library holds the stream from then on.
    HRESULT OpenArchive(Common::Device& device, std::uint32_t item, ComRef<SevenZip::IInArchive>& archive)
    {
        HRESULT made = createObject_(&SevenZip::CLSID_ZipHandler, &SevenZip::IID_IInArchive,
                                     reinterpret_cast<void**>(archive.Put()));
        if (made != S_OK)
            return made;
        // This local reference goes when the function returns. After a successful open the archive
        // needs a reference of its own to keep the stream and its item open.
        ComRef<SevenZip::IInStream> stream;
        if (!Base::IsSuccess(InStream7z::Open(device.GetCallbackTable(), item, stream.Put())))
            return E_FAIL;
        ComRef<SevenZip::IArchiveOpenCallback> callback(new OpenCallback);
        // Limits how far into the stream the library looks for the start of an archive, here 65536
        // bytes. The 5000 bytes of the refused file lie well within it.
        const std::uint64_t scanLimit = 1 << 16;
        return archive->Open(stream.Get(), &scanLimit, callback.Get());
    }

    // Unloads after every object of the library is gone.
    Base::UniqueLibrary library_;
    SevenZip::CreateObjectFunction createObject_ = nullptr;
};

} // namespace

TEST_F(SevenZipLibrary, ReadsAZipArchiveThroughTheInputStream)
{
    CountingFileDevice device;
    const std::uint32_t item = device.AddName(Base::PathString(FixturePath(L"sample.zip")));
    const std::vector<std::wstring> expected = ListedNames();
    ASSERT_FALSE(expected.empty()) << "the host listing is missing";
    {
        // The archive must be released before the closes are counted, and the device has to
        // outlive it, since the last release calls into the device.
        ComRef<SevenZip::IInArchive> archive;
        ASSERT_EQ(OpenArchive(device, item, archive), S_OK);

        std::uint32_t count = 0;
        ASSERT_EQ(archive->GetNumberOfItems(&count), S_OK);
        EXPECT_EQ(count, expected.size());

        std::vector<std::wstring> names;
        for (std::uint32_t index = 0; index < count; ++index) {
            PROPVARIANT value;
            ::PropVariantInit(&value);
            ASSERT_EQ(archive->GetProperty(index, SevenZip::kpidPath, &value), S_OK);
            ASSERT_EQ(value.vt, VT_BSTR);
            // The text is copied before PropVariantClear frees the string. Skipping that clear
            // would leak one string per item.
            std::wstring name = value.bstrVal;
            for (wchar_t& c : name) {
                // The library may give backslashes where the listing has slashes, so both are
                // brought to slashes. The comparison below also covers the order of the names.
                if (c == L'\\')
                    c = L'/';
            }
            names.push_back(name);
            ::PropVariantClear(&value);
        }
        EXPECT_EQ(names, expected);
        EXPECT_EQ(archive->Close(), S_OK);
    }
    // The library released every reference it took: the item was closed once.
    EXPECT_EQ(device.closed.size(), 1u);
}

TEST_F(SevenZipLibrary, RefusesDataThatIsNoArchive)
{
    MektoTest::ScratchFolder folder;
    CountingFileDevice device;
    const std::uint32_t item = device.AddName(folder.WriteFile(L"not-a.zip", std::string(5000, 'x')));
    {
        ComRef<SevenZip::IInArchive> archive;
        // Which failure comes back is left open, as it is the library's choice. What counts is
        // that the item was still closed once afterwards.
        EXPECT_NE(OpenArchive(device, item, archive), S_OK);
    }
    EXPECT_EQ(device.closed.size(), 1u);
}
