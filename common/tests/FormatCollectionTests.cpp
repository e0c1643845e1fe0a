/*
 * Checks the collection that loads archive formats from linkers, keeps them sorted, looks them up
 * and asks them to recognise an archive. A registered linker yields one prototype per format it
 * can create, and the sorted position is the index that lookups and detection return. Formats that
 * sort later are preferred in both. Objects handed out either share a prototype or own a fresh
 * instance, and each keeps its linker alive. The fake linkers write deletions, code pages and
 * header checks to a FakeModuleLog, which has to outlive them.
 */
#include "common/DeviceCallbackTable.h"
#include "common/FormatCollection.h"

#include "support/FakeFormatLinker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <cstdint>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

using Common::Format::Collection;
using Common::Format::Object;
using Common::Testing::CheckHeaderCall;
using Common::Testing::FakeFormat;
using Common::Testing::FakeFormatLinker;
using Common::Testing::FakeModuleLog;

namespace {

// A detection value that keeps a format out of DetectHeader altogether.
constexpr std::uint32_t kNoDetection = 0x1000000;

// The collection takes ownership of the linker. The log is only borrowed and is written to when
// the linker is deleted, so tests declare it before the collection.
Base::ResultWord Register(Collection& collection, std::vector<FakeFormat> formats, FakeModuleLog* log = nullptr)
{
    return collection.RegisterLinker(std::make_unique<FakeFormatLinker>(std::move(formats), log));
}

// Lists the names by index, which is the sorted order and not the order of registration.
std::vector<std::wstring> Names(Collection& collection)
{
    std::vector<std::wstring> names;
    for (std::uint32_t i = 0; i < collection.GetCount(); ++i)
        names.emplace_back(collection.GetFormatInfo(static_cast<std::int32_t>(i)).GetName());
    return names;
}

// Holds the template as its own string, so the record does not depend on the pointer passed to the
// callback.
struct NamingEvent {
    void* deviceUser;
    std::wstring nameTemplate;
    std::uint32_t detecting;
};

// The context must point to a vector of NamingEvent. The template must not be null, since a
// std::wstring is built from it; a format without a template arrives as an empty string.
Base::ResultWord RecordNaming(void* context, void* deviceUser, const wchar_t* nameTemplate, std::uint32_t detecting)
{
    static_cast<std::vector<NamingEvent>*>(context)->push_back({deviceUser, nameTemplate, detecting});
    return 1;
}

}  // namespace

TEST(FormatCollection, EntriesSortByKindRankThenOrderAndTiesKeepLoadingOrder)
{
    Collection collection;
    // Kind 0 is native (rank 2), 1 external (rank 1), anything else rank 0;
    // only the low 24 bits of the order count.
    ASSERT_EQ(Register(collection, {FakeFormat(L"NativeLate", L"a;", 0, 0x800000),
                                    FakeFormat(L"External", L"b;", 1, 5),
                                    FakeFormat(L"NativeEarly", L"c;", 0, 1)}),
              1u);
    // 0x1000001 cut to 24 bits is 1, the same order as NativeEarly, so NativeTie follows it as the
    // later arrival. Odd has the largest order of all and still comes first, because the kind's
    // rank is compared before the order.
    ASSERT_EQ(Register(collection, {FakeFormat(L"NativeTie", L"d;", 0, 0x1000001),
                                    FakeFormat(L"Odd", L"e;", 7, 0xFFFFFF)}),
              1u);
    EXPECT_EQ(Names(collection),
              (std::vector<std::wstring>{L"Odd", L"External", L"NativeEarly", L"NativeTie", L"NativeLate"}));
}

TEST(FormatCollection, RegistrationKeepsWhatTheModuleCouldMake)
{
    Collection collection;
    FakeModuleLog log;
    EXPECT_EQ(collection.RegisterLinker(nullptr), 512u);

    auto failing = std::make_unique<FakeFormatLinker>(std::vector<FakeFormat>{FakeFormat(L"A")}, &log);
    // A linker that cannot deliver its collection passes its own answer on to the caller.
    failing->collectionAnswer = 0x200;
    EXPECT_EQ(collection.RegisterLinker(std::move(failing)), 0x200u);
    auto empty = std::make_unique<FakeFormatLinker>(std::vector<FakeFormat>{FakeFormat(L"B")}, &log);
    // A linker without a collection is no error, so the answer is 1, but it has nothing to offer
    // and is deleted.
    empty->nullCollection = true;
    EXPECT_EQ(collection.RegisterLinker(std::move(empty)), 1u);
    EXPECT_EQ(log.linkersDeleted, 2);  // neither is kept
    EXPECT_EQ(collection.GetCount(), 0u);

    // One format that cannot be created is left out without failing the others or the call.
    EXPECT_EQ(Register(collection, {FakeFormat(L"Good"), FakeFormat(L"Broken").FailCreate(), FakeFormat(L"Fine")},
                       &log),
              1u);
    EXPECT_EQ(Names(collection), (std::vector<std::wstring>{L"Good", L"Fine"}));
    // Each prototype is given code page 0 once.
    EXPECT_EQ(log.codePages, (std::vector<std::uint32_t>{0, 0}));
}

TEST(FormatCollection, ClearReleasesEveryPrototypeBeforeTheModulesGo)
{
    // Declared outside the inner scope, because the collection's destructor still deletes a linker
    // that writes to it.
    FakeModuleLog log;
    {
        Collection collection;
        Register(collection, {FakeFormat(L"A"), FakeFormat(L"B")}, &log);
        Register(collection, {FakeFormat(L"C")}, &log);
        Object shared = collection.GetFormat(0);
        shared.Reset();  // a job's object is gone before the collection is cleared
        collection.Clear();
        EXPECT_EQ(log.linkersDeleted, 2);
        // Instances belong to the linker that made them, so the count of those alive must be 0 at
        // the moment the linker is deleted.
        EXPECT_EQ(log.instancesAliveAtLinkerDeletion, 0);
        EXPECT_EQ(collection.GetCount(), 0u);
        // A cleared collection can be filled again; this third linker is left for the destructor.
        Register(collection, {FakeFormat(L"D")}, &log);
    }
    EXPECT_EQ(log.linkersDeleted, 3);  // the destructor clears as well
    EXPECT_EQ(log.instancesAliveAtLinkerDeletion, 0);
}

TEST(FormatCollection, ALinkerOutlivesTheCollectionWhileAnObjectHoldsIt)
{
    FakeModuleLog log;
    Object job;
    {
        Collection collection;
        Register(collection, {FakeFormat(L"A"), FakeFormat(L"B")}, &log);
        Register(collection, {FakeFormat(L"C")}, &log);
        // The last argument asks for a fresh instance, so the job holds something of its own from
        // the first linker when the collection is cleared.
        ASSERT_EQ(collection.GetFormatByName(L"B", job, true), 1u);
        collection.Clear();
        // The unused linker went; the one the job holds stays with its instance.
        EXPECT_EQ(log.linkersDeleted, 1);
    }
    EXPECT_EQ(log.linkersDeleted, 1);
    // A copy shares the instance and the hold on the linker, so the linker goes only when the last
    // of the two is reset.
    Object copy = job;
    job.Reset();
    EXPECT_EQ(log.linkersDeleted, 1);
    copy.Reset();
    EXPECT_EQ(log.linkersDeleted, 2);
    EXPECT_EQ(log.instancesAliveAtLinkerDeletion, 0);
}

TEST(FormatCollection, FindByNameIgnoresCaseAndTheHighestOrderWins)
{
    Collection collection;
    Register(collection, {FakeFormat(L"Zip", L"zip;", 0, 0x900000), FakeFormat(L"ZIP", L"zip;", 0, 0x100),
                          FakeFormat(L"Tar", L"tar;")});
    // Both spellings match, and 0x900000 beats 0x100 although Zip was registered first.
    const std::int32_t found = collection.FindByName(L"zip");
    ASSERT_GE(found, 0);
    EXPECT_STREQ(collection.GetFormatInfo(found).GetName(), L"Zip");
    EXPECT_EQ(collection.FindByName(L"Rar"), -1);
    EXPECT_EQ(collection.FindByName(nullptr), -1);
}

TEST(FormatCollection, FindByExtensionMatchesWholeItemsOfTheList)
{
    Collection collection;
    Register(collection, {FakeFormat(L"7z", L"7z;"), FakeFormat(L"Rar", L"rar;r00;"),
                          FakeFormat(L"Zip", L"zip;JAR;", 0, 0x900000),
                          FakeFormat(L"GZip", L"*.GZ;*.tgz;", 0, 0x100), FakeFormat(L"Lha", L".lzh;.lha;", 0, 0x100)});
    // An item is compared whole and without regard to case, after a leading "*." or "." and a
    // closing ';' are taken off. So "z;" does not match the end of "7z;", and "zip;jar" is not one
    // item even though the list holds both. An extension with nothing left, such as "*.", finds no
    // format.
    const struct {
        const wchar_t* extension;
        const wchar_t* expected;  // null: no format
    } cases[] = {
        {L"zip", L"Zip"},  {L"ZIP", L"Zip"}, {L"jar", L"Zip"},   {L"jar;", L"Zip"},  {L"r00", L"Rar"},
        {L"7Z", L"7z"},    {L"z", nullptr},  {L"ar", nullptr},   {L"ip;", nullptr},  {L"zip;jar", nullptr},
        {L"", nullptr},    {L";", nullptr},  {nullptr, nullptr},
        // Lists and callers write an item bare, with its dot or as a filter pattern.
        {L"gz", L"GZip"},  {L"*.tgz;", L"GZip"}, {L".lzh", L"Lha"}, {L"LHA", L"Lha"}, {L"*.zip;", L"Zip"},
        {L".jar", L"Zip"}, {L"*.", nullptr}, {L"*", nullptr}, {L"z;", nullptr},
    };
    for (const auto& c : cases) {
        const std::int32_t index = collection.FindByExtension(c.extension);
        // A null extension is a case of its own, and a std::wstring cannot be built from it.
        const std::wstring shown = c.extension ? c.extension : L"(null)";
        if (!c.expected) {
            EXPECT_EQ(index, -1) << shown.c_str();
            continue;
        }
        ASSERT_GE(index, 0) << shown.c_str();
        EXPECT_STREQ(collection.GetFormatInfo(index).GetName(), c.expected) << shown.c_str();
    }
}

TEST(FormatCollection, EqualKindAndOrderClaimingOneExtensionGivesTheOneLoadedLater)
{
    Collection collection;
    Register(collection, {FakeFormat(L"First", L"tgz;")});
    Register(collection, {FakeFormat(L"Second", L"gz;tgz;")});
    // Equal formats keep loading order and the later position is preferred, so the last one
    // registered wins.
    EXPECT_STREQ(collection.GetFormatInfo(collection.FindByExtension(L"tgz")).GetName(), L"Second");
}

TEST(FormatCollection, LookupByNameOrExtensionGivesThatFormatWhileOthersLoad)
{
    // Formats that sort first keep arriving on another thread and shift every
    // entry; a lookup must still hand back the format it found.
    Collection collection;
    Register(collection, {FakeFormat(L"Wanted", L"want;", 0, 0x800000)});
    std::atomic<bool> done{false};
    std::thread loader([&] {
        // Kind 7 has rank 0 and sorts before Wanted, so each registration moves Wanted up by one.
        // Finding an index and fetching the format in two separate steps could therefore return a
        // neighbour.
        for (int i = 0; i < 400; ++i)
            Register(collection, {FakeFormat(L"Early" + std::to_wstring(i), L"e;", 7, 0)});
        done = true;
    });
    int wrong = 0, lookups = 0;
    // The second condition guarantees one lookup even when the loader finishes before the loop
    // starts.
    while (!done || lookups == 0) {
        Object byName, byExtension;
        ASSERT_EQ(collection.GetFormatByName(L"wanted", byName, false), 1u);
        ASSERT_EQ(collection.GetFormatByExtension(L".want", byExtension), 1u);
        wrong += std::wstring(byName.GetFormatInfo().GetName()) != L"Wanted";
        wrong += std::wstring(byExtension.GetFormatInfo().GetName()) != L"Wanted";
        ++lookups;
    }
    // The thread uses the collection and the flag by reference, so it must have ended before they
    // go out of scope.
    loader.join();
    EXPECT_EQ(wrong, 0) << "in " << lookups << " lookups";
}

TEST(FormatCollection, GettingAFormatSharesThePrototypeOrMakesAFreshInstance)
{
    Collection collection;
    auto owned = std::make_unique<FakeFormatLinker>(std::vector<FakeFormat>{FakeFormat(L"Zip", L"zip;")});
    // Kept for counting references after ownership moves; it stays valid because the collection
    // holds the linker until the end of the test.
    FakeFormatLinker* linker = owned.get();
    collection.RegisterLinker(std::move(owned));
    const Object prototype = collection.GetFormat(0);

    Object shared;
    ASSERT_EQ(collection.GetFormatByExtension(L"ZIP", shared), 1u);
    EXPECT_EQ(shared.GetInstance(), prototype.GetInstance());
    EXPECT_EQ(linker->References(prototype.GetInstance()), 3);  // collection, prototype copy, shared

    Object fresh;
    ASSERT_EQ(collection.GetFormatByName(L"zip", fresh, true), 1u);
    EXPECT_NE(fresh.GetInstance(), prototype.GetInstance());
    // A fresh instance has a single holder, since the collection keeps no reference to it.
    EXPECT_EQ(linker->References(fresh.GetInstance()), 1);
    EXPECT_STREQ(fresh.GetFormatInfo().GetName(), L"Zip");

    // A failed lookup leaves the object unbound. A name or extension that is not found gives 3328,
    // an index out of range gives 512.
    Object untouched;
    EXPECT_EQ(collection.GetFormatByName(nullptr, untouched, false), 3328u);
    EXPECT_EQ(collection.GetFormatByName(L"Rar", untouched, false), 3328u);
    EXPECT_EQ(collection.GetFormatByExtension(L"rar", untouched), 3328u);
    EXPECT_EQ(collection.GetFormat(5, untouched, false), 512u);
    EXPECT_FALSE(untouched.IsBound());

    Common::Helper::FormatInfo record;
    EXPECT_EQ(collection.GetFormatInfoInto(3, record), 512u);
    EXPECT_TRUE(record.IsEmpty());
    ASSERT_EQ(collection.GetFormatInfoInto(0, record), 1u);
    // The record is shared with the prototype, not rebuilt for the caller.
    EXPECT_EQ(record.GetRaw(), prototype.GetFormatInfo().GetRaw());
}

TEST(FormatDetection, AnEmptyCollectionFindsNothingWith3328)
{
    Collection collection;
    Common::DeviceCallbackTable device;
    const auto result = collection.DetectHeader(&device, nullptr, nullptr);
    EXPECT_EQ(result.index, -1);
    EXPECT_EQ(result.answer, 3328u);
    // A missing device is rejected with 512 even when there is no format to ask, while the naming
    // callback may be null.
    EXPECT_EQ(collection.DetectHeader(nullptr, nullptr, nullptr).answer, 512u);
}

TEST(FormatDetection, FormatsAreAskedFromTheHighestOrderDownAndARetryAnswerShrinksTheWindow)
{
    Collection collection;
    FakeModuleLog log;
    // Registered out of order; detection follows the sorted order.
    Register(collection,
             {FakeFormat(L"Claims", L"c;", 0, 0x300).Answer(0x2000200).Template(L"{name}.part{n}"),
              FakeFormat(L"NotMine", L"n;", 0, 0x600).Answer(0x2000E00),
              FakeFormat(L"Retry", L"r;", 0, 0x500).Answer(0x2001100),
              FakeFormat(L"Hidden", L"h;", 0, 0x400).Answer(1).Detection(kNoDetection),
              FakeFormat(L"NeverAsked", L"v;", 0, 0x100).Answer(1)},
             &log);
    Common::DeviceCallbackTable device;
    // Only the address matters: it has to come back in the naming events as the device's user
    // value.
    int deviceOwner = 0;
    device.user = &deviceOwner;
    std::vector<NamingEvent> naming;

    const auto result = collection.DetectHeader(&device, RecordNaming, &naming);

    EXPECT_EQ(result.answer, 0x2000200u);
    ASSERT_GE(result.index, 0);
    EXPECT_STREQ(collection.GetFormatInfo(result.index).GetName(), L"Claims");
    // Name, first-try flag and window. The first two formats see the full window; after Retry
    // answers 0x2001100, the next one is asked with the flag cleared and the window cut to
    // 0x3FFFFF. Hidden would have claimed the archive with its answer 1 but is skipped, and
    // NeverAsked comes after the claim.
    const std::vector<std::tuple<std::wstring, std::uint32_t, std::uint32_t>> expected = {
        {L"NotMine", 1, 0x800000}, {L"Retry", 1, 0x800000}, {L"Claims", 0, 0x3FFFFF}};
    ASSERT_EQ(log.checks.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(log.checks[i].name, std::get<0>(expected[i]));
        EXPECT_EQ(log.checks[i].firstTry, std::get<1>(expected[i]));
        EXPECT_EQ(log.checks[i].window, std::get<2>(expected[i]));
    }
    // One naming event before each format asked, none for the format kept out.
    ASSERT_EQ(naming.size(), 3u);
    EXPECT_EQ(naming[0].deviceUser, &deviceOwner);
    EXPECT_EQ(naming[0].nameTemplate, L"");
    EXPECT_EQ(naming[2].nameTemplate, L"{name}.part{n}");
    EXPECT_EQ(naming[2].detecting, 1u);
}

TEST(FormatDetection, WhichAnswersEndTheSearch)
{
    // The whole word decides, not its low part: 0x2000200 ends the search and 0x200 does not.
    const struct {
        Base::ResultWord answer;
        bool stops;
    } cases[] = {
        {1, true}, {0x2000601, true}, {0x2000200, true}, {0x2000F00, true},
        {0x2000E00, false}, {0x200, false}, {0x2001100, false}, {0, false},
    };
    for (const auto& c : cases) {
        Collection collection;
        Register(collection, {FakeFormat(L"Top", L"t;", 0, 0x200).Answer(c.answer),
                              FakeFormat(L"Bottom", L"b;", 0, 0x100).Answer(0x2000E00)});
        Common::DeviceCallbackTable device;
        const auto result = collection.DetectHeader(&device, nullptr, nullptr);
        if (c.stops) {
            // Top has the higher order and so sits at position 1, after Bottom, and is asked
            // first.
            EXPECT_EQ(result.index, 1) << std::hex << c.answer;
            EXPECT_EQ(result.answer, c.answer);
        } else {
            // Nobody claimed the archive: -1 with the last format's answer.
            EXPECT_EQ(result.index, -1) << std::hex << c.answer;
            EXPECT_EQ(result.answer, 0x2000E00u);
        }
    }
}

TEST(FormatDetection, AFormatKeptOutLastLeavesItsOwnAnswer)
{
    Collection collection;
    Register(collection, {FakeFormat(L"Hidden", L"h;", 0, 0x100).Answer(1).Detection(kNoDetection),
                          FakeFormat(L"Top", L"t;", 0, 0x200).Answer(0x200)});
    Common::DeviceCallbackTable device;
    const auto result = collection.DetectHeader(&device, nullptr, nullptr);
    EXPECT_EQ(result.index, -1);
    // Hidden has the lowest order, so its turn comes last. Being skipped counts as 0x2000E00,
    // which replaces Top's 0x200, and its own prepared answer of 1 is not used.
    EXPECT_EQ(result.answer, 0x2000E00u);
}
