// Kestrix's TAR reader and the plug-in's header reader list the same
// archives alike: the same entries in the same order with the same names,
// sizes, times, types, link targets and data positions. The one difference is
// meant: an archive cut inside its last entry's data, which Kestrix refuses
// and the plug-in lists.

#include "kestrix/engine/InputStreams.h"
#include "kestrix/engine/TarArchive.h"
#include "plugins/formats/Tar/TarHeaders.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::wstring Path(const wchar_t* folder, const wchar_t* name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\" + folder + L"\\" + name;
}

// Keeps a reference to the caller's bytes, so the vector must outlive the input and must not be
// changed while it is read.
class MemoryInput final : public Tar::TarInput {
public:
    explicit MemoryInput(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    bool Read(void* buffer, std::size_t count, bool& atEnd) override
    {
        // Skip can leave position_ beyond the end, where the plain subtraction would wrap: with
        // 1024 bytes and position_ at 2048, left is 0 and no copy is made.
        const std::size_t left = position_ < bytes_.size() ? static_cast<std::size_t>(bytes_.size() - position_) : 0;
        const std::size_t piece = std::min(count, left);
        if (piece)
            std::memcpy(buffer, bytes_.data() + position_, piece);
        position_ += piece;
        // A short read is not the end: with 100 bytes left and 512 asked, 100 are copied, atEnd
        // stays false and the result is false. The next call copies nothing and sets atEnd.
        atEnd = piece == 0;
        return piece == count;
    }
    bool Skip(std::uint64_t count) override
    {
        // Succeeds even past the last byte, so data cut short goes unnoticed until the next Read
        // finds nothing there.
        position_ += count;
        return true;
    }
    std::uint64_t Position() const override { return position_; }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::uint64_t position_ = 0;
};

std::int64_t SecondsOf(const FILETIME& time)
{
    const std::uint64_t ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // FILETIME counts 100 ns ticks from 1601, so 116444736000000000 ticks make 11644473600 seconds
    // and come out as 0, the start of 1970. Zero ticks also give 0 instead of a date in 1601,
    // matching the default time of a TarItem.
    return ticks == 0 ? 0 : static_cast<std::int64_t>(ticks / 10000000ull) - 11644473600ll;
}

TEST(TarAgreement, KestrixAndThePluginListArchivesAlike)
{
    // The tar-written archive is made by the TarWriting tests, which must run first, or the ASSERT
    // on opening it ends this test.
    const struct {
        const wchar_t* folder;
        const wchar_t* file;
    } archives[] = {
        {L"tar-fixtures", L"tar_gnu.tar"},   {L"tar-fixtures", L"tar_ustar.tar"}, {L"tar-fixtures", L"tar_posix.tar"},
        {L"tar-fixtures", L"py_pax.tar"},    {L"tar-fixtures", L"py_gnu.tar"},    {L"tar-fixtures", L"not_tar.txt"},
        {L"tar-fixtures", L"zero_first.tar"}, {L"tar-fixtures", L"no_checksum.tar"}, {L"tar-written", L"w_tree.tar"},
    };
    for (const auto& one : archives) {
        const std::wstring path = Path(one.folder, one.file);
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        auto stream = NKestrix::MakeObject<NKestrix::CInFileStream>();
        ASSERT_TRUE(stream->Open(path.c_str()));
        auto kestrix = NKestrix::MakeObject<NArchive::NTar::CInArchive>();
        const HRESULT opened = kestrix->Open(stream.Get(), nullptr, nullptr);
        std::uint32_t count = 0;
        if (opened == S_OK)
            kestrix->GetNumberOfItems(&count);

        std::ifstream in(path.c_str(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        MemoryInput input(bytes);
        std::vector<Tar::TarItem> items;
        Tar::ReadStatus status = Tar::ReadStatus::Entry;
        // The item is reset after each push_back, so no long name or link carries over into the
        // next entry. The status that ended the loop is judged below.
        for (Tar::TarItem item; (status = Tar::ReadEntry(input, item)) == Tar::ReadStatus::Entry; item = {})
            items.push_back(item);
        // An end block with no entry before it counts as a refusal, just as Bad does.
        const bool pluginReads = status == Tar::ReadStatus::End && !items.empty();

        // Both refusing the file is agreement too, and leaves no entries to compare.
        EXPECT_EQ(opened == S_OK, pluginReads);
        if (!pluginReads)
            continue;
        // Must stop the test on a mismatch, since count also bounds the index into items below.
        ASSERT_EQ(items.size(), count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const NArchive::NTar::CItem& theirs = kestrix->Item(i);
            const Tar::TarItem& ours = items[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(Tar::NameText(ours.path), theirs.path);
            EXPECT_EQ(Tar::NameText(ours.linkName), theirs.linkName);
            EXPECT_EQ(ours.size, theirs.size);
            EXPECT_EQ(ours.time, SecondsOf(theirs.modificationTime));
            EXPECT_EQ(ours.type, theirs.type);
            EXPECT_EQ(ours.dataPosition, theirs.dataPosition);
            EXPECT_EQ(ours.sparse, theirs.sparse);
        }
    }
}

}  // namespace
