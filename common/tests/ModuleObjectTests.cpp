/*
 * Tests the objects that hold one plug-in instance for a format or a coder: how they take, share,
 * replace and give back references through their linker. Fake linkers play the module and keep
 * counts, so a test can check what reached the module as well as what the object answered. A
 * linker has to be set before an instance can be created or taken over; without one the object
 * answers 1024. Objects release through their linker when they are destroyed, so a linker must be
 * declared before the objects that use it.
 */
#include "common/CoderObject.h"
#include "common/FormatObject.h"

#include "support/FakeFormatLinker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

using Common::InstanceHandle;
using Common::Format::Object;
using Common::Testing::FakeFormat;
using Common::Testing::FakeFormatLinker;

namespace {

// Creates instance 0 of the linker's first format in a fresh object.
Object CreatedOn(FakeFormatLinker& linker)
{
    Object object;
    object.SetLinker(&linker);
    // A fatal assertion needs a function that returns void, so a failed Create is reported here
    // and the object is returned all the same.
    EXPECT_EQ(object.Create(0), 1u);
    return object;
}

// A coder module that keeps the create requests it receives and counts
// references, with a switch to make cloning fail.
class FakeCoderLinker : public Common::Coder::LinkerIntf {
public:
    Base::ResultWord Create(InstanceHandle* instance, std::uintptr_t argument) override
    {
        const auto* request = reinterpret_cast<const Common::Coder::CreateRequest*>(argument);
        // The request is copied because the argument is just its address, and the test reads the
        // values after Create has returned.
        requests.push_back(*request);
        *instance = next++;
        return 1;
    }
    // An unseen handle starts at 0 in the map, so Create and Clone hand out instances without a
    // reference and the object's AddRef makes the first one.
    std::uint32_t AddRef(InstanceHandle instance) override { return ++references[instance]; }
    std::uint32_t Release(InstanceHandle instance) override { return --references[instance]; }
    Base::ResultWord Clone(InstanceHandle, InstanceHandle* clone) override
    {
        if (cloneFails)
            return 0x200;
        *clone = next++;
        return 1;
    }
    Base::ResultWord QueryCollectionInfo(Common::RawHandle*) override { return 256; }
    Base::ResultWord QueryInfo(InstanceHandle, Common::RawHandle* record) override
    {
        *record = info.GetRaw();
        return 1;
    }
    Base::ResultWord InitCompress(InstanceHandle, Common::RawHandle, CoderBufferBlock*) override { return 256; }
    Base::ResultWord PrepareCompressBuffer(InstanceHandle, const void*, std::uint32_t) override { return 256; }
    Base::ResultWord FlushCompressBuffer(InstanceHandle) override { return 256; }
    Base::ResultWord CompressBuffer(InstanceHandle, void*, std::uint32_t, std::uint32_t*) override { return 256; }
    Base::ResultWord FinalCompress(InstanceHandle) override { return 256; }
    Base::ResultWord InitUncompress(InstanceHandle, Common::RawHandle, CoderBufferBlock*) override { return 256; }
    Base::ResultWord PrepareUncompressBuffer(InstanceHandle, const void*, std::uint32_t) override { return 256; }
    Base::ResultWord UncompressBuffer(InstanceHandle, void*, std::uint32_t, std::uint32_t*) override { return 256; }
    Base::ResultWord FinalUncompress(InstanceHandle) override { return 256; }

    std::vector<Common::Coder::CreateRequest> requests;
    std::map<InstanceHandle, std::uint32_t> references;
    Common::Helper::CoderInfo info;
    bool cloneFails = false;
    // Handles count up and are not reused, so a new instance can be told from a released one; 0
    // stays free to mean no instance.
    InstanceHandle next = 0x100;
};

}  // namespace

TEST(ModuleObject, CreateTakesOneReferenceAndReadsTheDescription)
{
    FakeFormatLinker linker({FakeFormat(L"Zip")});
    Object object;
    object.SetLinker(&linker);
    ASSERT_EQ(object.Create(0), 1u);
    ASSERT_NE(object.GetInstance(), 0u);
    EXPECT_EQ(linker.References(object.GetInstance()), 1);
    EXPECT_STREQ(object.GetFormatInfo().GetName(), L"Zip");
}

TEST(ModuleObject, CreateOnAnObjectThatHoldsAnInstanceCallsNothing)
{
    FakeFormatLinker linker;
    Object object = CreatedOn(linker);
    const InstanceHandle held = object.GetInstance();
    // The answer 1 is also what a real creation gives, so the call count is what shows that the
    // module was not asked.
    const int callsBefore = linker.Calls();

    EXPECT_EQ(object.Create(0), 1u);
    EXPECT_EQ(linker.Calls(), callsBefore);
    EXPECT_EQ(object.GetInstance(), held);
}

TEST(ModuleObject, CreateFailuresLeaveTheObjectEmpty)
{
    FakeFormatLinker linker({FakeFormat(L"Broken").FailCreate()});
    Object unbound;
    EXPECT_EQ(unbound.Create(0), 1024u);

    Object object;
    object.SetLinker(&linker);
    // The module's own answer comes through unchanged, whereas the 1024 above comes from the
    // object, which has no linker to ask.
    EXPECT_EQ(object.Create(0), 0x200u);
    EXPECT_EQ(object.GetInstance(), 0u);
    EXPECT_TRUE(object.GetFormatInfo().IsEmpty());
}

TEST(ModuleObject, ReleasingTwiceAnswersZeroTheSecondTimeWithoutALinkerCall)
{
    FakeFormatLinker linker;
    Object object = CreatedOn(linker);

    EXPECT_EQ(object.ReleaseInstance(), 0u);  // the count the module reports after the last release
    EXPECT_EQ(linker.LiveInstances(), 0);
    EXPECT_TRUE(object.GetFormatInfo().IsEmpty());
    const int callsBefore = linker.Calls();
    // Both releases answer 0, so the unchanged call count is what tells them apart. The linker
    // stays set after the instance is gone.
    EXPECT_EQ(object.ReleaseInstance(), 0u);
    EXPECT_EQ(linker.Calls(), callsBefore);
    EXPECT_TRUE(object.IsBound());
}

TEST(ModuleObject, CopiesShareTheInstanceAndEachGivesItsReferenceBack)
{
    FakeFormatLinker linker;
    {
        Object original = CreatedOn(linker);
        const InstanceHandle instance = original.GetInstance();
        {
            Object copy(original);
            Object assigned;
            assigned = original;
            assigned = assigned;  // assigning to itself keeps the one reference
            EXPECT_EQ(copy.GetInstance(), instance);
            EXPECT_EQ(assigned.GetInstance(), instance);
            // One reference each for original, copy and assigned; when the inner block ends, two
            // go back and 1 remains.
            EXPECT_EQ(linker.References(instance), 3);
            EXPECT_STREQ(copy.GetFormatInfo().GetName(), L"Fake");
        }
        EXPECT_EQ(linker.References(instance), 1);
    }
    EXPECT_EQ(linker.LiveInstances(), 0);
}

TEST(ModuleObject, SetInstanceAndSetLinkerKeepTheReferenceRule)
{
    FakeFormatLinker first;
    FakeFormatLinker second;
    Object object = CreatedOn(first);

    InstanceHandle other = 0;
    // Made directly on the linker, this instance has no reference yet; SetInstance takes the
    // first, which is why the count is 1 and not 2.
    ASSERT_EQ(first.Create(&other, 0), 1u);
    EXPECT_EQ(object.SetInstance(other), 1u);
    EXPECT_EQ(first.References(other), 1);
    EXPECT_EQ(first.LiveInstances(), 1);  // the replaced instance went

    const int callsBefore = first.Calls();
    EXPECT_EQ(object.SetLinker(&first), 1u);  // the same linker: nothing happens
    EXPECT_EQ(first.Calls(), callsBefore);
    // A handle means nothing to another linker, so the object has to release its instance through
    // the old one, and it ends up bound but empty.
    EXPECT_EQ(object.SetLinker(&second), 1u);
    EXPECT_EQ(first.LiveInstances(), 0);
    EXPECT_EQ(object.GetInstance(), 0u);

    Object unbound;
    EXPECT_EQ(unbound.SetInstance(0x1234), 1024u);
    EXPECT_EQ(unbound.Reset(), 1u);
    EXPECT_FALSE(unbound.IsBound());
}

TEST(ModuleObject, NewInstanceIntoGivesTheDestinationItsOwnInstance)
{
    FakeFormatLinker linker;
    Object prototype = CreatedOn(linker);
    EXPECT_EQ(prototype.NewInstanceInto(nullptr), 1024u);
    EXPECT_EQ(Object().NewInstanceInto(&prototype), 1024u);

    Object job;
    // Unlike a copy, which shares the instance, the job gets one of its own, so each side counts a
    // single reference.
    ASSERT_EQ(prototype.NewInstanceInto(&job), 1u);
    EXPECT_EQ(job.GetLinker(), &linker);
    EXPECT_NE(job.GetInstance(), prototype.GetInstance());
    EXPECT_EQ(linker.References(job.GetInstance()), 1);
    EXPECT_EQ(linker.References(prototype.GetInstance()), 1);
    EXPECT_STREQ(job.GetFormatInfo().GetName(), L"Fake");
}

TEST(ModuleObject, FailedCloneEmptiesAFormatObject)
{
    FakeFormatLinker linker;
    Object source = CreatedOn(linker);
    Object target = CreatedOn(linker);
    linker.cloneFails = true;
    // A format object gives up its own instance even when the clone fails, so the live count falls
    // from 2 to 1. The coder object in the last test keeps its instance instead.
    EXPECT_EQ(target.CloneFrom(source), 0x200u);
    EXPECT_EQ(target.GetInstance(), 0u);
    EXPECT_TRUE(target.GetFormatInfo().IsEmpty());
    EXPECT_EQ(linker.LiveInstances(), 1);

}

TEST(ModuleObject, CloneFromItselfReplacesTheInstanceWithAFreshOne)
{
    FakeFormatLinker linker;
    Object object = CreatedOn(linker);
    const InstanceHandle before = object.GetInstance();
    // Source and target are the same object, so the clone has to be taken from the old instance
    // before that one is released.
    EXPECT_EQ(object.CloneFrom(object), 1u);
    EXPECT_NE(object.GetInstance(), before);
    EXPECT_EQ(linker.LiveInstances(), 1);
    EXPECT_EQ(linker.References(object.GetInstance()), 1);
}

TEST(FormatObject, QueryInfoWithoutARecordAnswers512AndNeverKeepsAStaleDescription)
{
    FakeFormatLinker linker;
    Object object = CreatedOn(linker);
    ASSERT_FALSE(object.GetFormatInfo().IsEmpty());
    linker.nullInfo = true;
    EXPECT_EQ(object.QueryInfo(), 512u);

    InstanceHandle other = 0;
    ASSERT_EQ(linker.Create(&other, 0), 1u);
    // The new instance gets no record from the module either, so the description of the earlier
    // instance must not remain.
    object.SetInstance(other);
    EXPECT_TRUE(object.GetFormatInfo().IsEmpty());
}

TEST(FormatObject, KindFollowsTheDescription)
{
    const struct {
        std::int32_t kind;
        std::int32_t expected;
    } cases[] = {{0, 2}, {1, 1}, {2, 0}, {-1, 0}};
    // The answer runs against the kind: 0 gives 2 and 1 gives 1, while the other values tried, a
    // negative one included, give 0.
    for (const auto& c : cases) {
        FakeFormatLinker linker({FakeFormat(L"F", L"f;", c.kind)});
        EXPECT_EQ(CreatedOn(linker).GetKind(), c.expected) << "kind " << c.kind;
    }
    EXPECT_EQ(Object().GetKind(), 2);  // no description reads the default kind 0
}

TEST(FormatObject, OpenArchiveCreatesTheRecordWithItsDefaultsAndPassesTheBlock)
{
    FakeFormatLinker linker;
    Object object = CreatedOn(linker);
    Common::Helper::ArchiveInfo archive;
    Common::Format::OpenBlock block{};

    ASSERT_EQ(object.OpenArchive(archive, &block), 1u);
    ASSERT_FALSE(archive.IsEmpty());
    // The record exists before the module is called, and the module gets its handle and the
    // address of the caller's block, not copies.
    EXPECT_EQ(linker.openedArchive, archive.GetRaw());
    EXPECT_EQ(linker.openedBlock, &block);
    EXPECT_TRUE(archive.HasValue(Common::Helper::ArchiveInfo::kEntries) & 1);  // defaults ran

    // A record the caller already has is used as it is.
    const Common::RawHandle existing = archive.GetRaw();
    ASSERT_EQ(object.OpenArchive(archive, &block), 1u);
    EXPECT_EQ(archive.GetRaw(), existing);

    EXPECT_EQ(Object().OpenArchive(archive, &block), 1024u);
}

TEST(CoderObject, CreateSendsTheTwoWordRequestAndAFailedCloneLeavesTheObjectAlone)
{
    FakeCoderLinker linker;
    linker.info.SetString(Common::Helper::CoderInfo::kName, L"LZMA");
    Common::Coder::Object source;
    Common::Coder::Object target;
    source.SetLinker(&linker);
    target.SetLinker(&linker);
    ASSERT_EQ(source.Create(3), 1u);
    ASSERT_EQ(target.Create(0), 1u);
    ASSERT_EQ(linker.requests.size(), 2u);
    // Create(3) travels as a request of two words, 0 first and the index second.
    EXPECT_EQ(linker.requests[0].word, 0u);
    EXPECT_EQ(linker.requests[0].index, 3u);
    EXPECT_STREQ(source.GetCoderInfo().GetName(), L"LZMA");

    const InstanceHandle kept = target.GetInstance();
    linker.cloneFails = true;
    EXPECT_EQ(target.CloneFrom(source), 0x200u);
    // On failure the target still has its instance, its one reference and its description, so a
    // caller can go on using it.
    EXPECT_EQ(target.GetInstance(), kept);
    EXPECT_EQ(linker.references[kept], 1u);
    EXPECT_STREQ(target.GetCoderInfo().GetName(), L"LZMA");

    linker.cloneFails = false;
    // A clone that succeeds does replace the instance: the old one drops to 0 references and the
    // new one holds 1.
    ASSERT_EQ(target.CloneFrom(source), 1u);
    EXPECT_NE(target.GetInstance(), kept);
    EXPECT_EQ(linker.references[kept], 0u);
    EXPECT_EQ(linker.references[target.GetInstance()], 1u);
}
