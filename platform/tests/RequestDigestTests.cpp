// The suite's request digest: equal exactly for equal sections, whatever the
// order of their values; the same bytes as an independent implementation; and
// the values of a section read back as they were written.

#include <gtest/gtest.h>

#include "RegistryTestKey.h"
#include "platform/RequestDigest.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace Base;

namespace {

// Digests of small request sections are checked against fixed texts, against one another and
// against values read back from the registry. ProtectedRequest supplies the base request and With
// extends a copy of it, so the cases of the pair table stay close to the base and differ in the
// point they test. The registry test passes the same values through WriteRequestValue,
// ReadRequestValues and RequestDigestMatches. The last test stands apart: it sets an override that
// outlasts the call and has to drop it again before it ends.
const std::wstring kSection = L"20261215071200123";

// The request the shell extension writes for a protected extraction.
std::vector<RequestValue> ProtectedRequest()
{
    // The pair table picks values out by position: 0 is statistics, 1 count, 2 file0, 3
    // addruncount, 4 protection. A change of this order changes what those cases test, and a
    // change of any value changes the fixed digest below.
    return {RequestMultiString(L"statistics", {L"Qvt110_003", L"Qvt1215_005"}), RequestDword(L"count", 1),
            RequestText(L"file0", L"C:\\d\\a.zip"), RequestText(L"addruncount", L"1"),
            RequestText(L"protection", L"1")};
}

// Takes the list by value, so the caller's stays as it was and calls can be nested to add several
// values. It appends without looking for a value of the same name.
std::vector<RequestValue> With(std::vector<RequestValue> values, const RequestValue& extra)
{
    values.push_back(extra);
    return values;
}

TEST(RequestDigest, MatchesAnIndependentImplementation)
{
    // From Python's hashlib over the canonical form of the header.
    EXPECT_EQ(L"63a60ffbf219f75d413adc6faaaf728fa3a37a4eb84a5eb0e803c68e59ea442d",
              ComputeRequestDigest(kSection, ProtectedRequest()));
    EXPECT_EQ(L"af5570f5a1810b7af78caf4bc70a660f0df51e42baf91d4de5b2328de0e83dfc", ComputeRequestDigest(L"", {}));
}

TEST(RequestDigest, EqualExactlyWhereTheSectionsAreEqual)
{
    struct Case
    {
        const char* name;
        int same; // cases with the same number are the same section
        std::wstring section;
        std::vector<RequestValue> values;
    };
    const std::vector<RequestValue> base = ProtectedRequest();
    std::vector<RequestValue> reversed(base.rbegin(), base.rend());
    std::vector<RequestValue> rotated = base;
    // The order becomes file0, addruncount, protection, statistics, count.
    std::rotate(rotated.begin(), rotated.begin() + 2, rotated.end());
    std::vector<RequestValue> noNul = base;
    std::vector<RequestValue> withNul = base;
    // The NUL is added to a std::wstring, which carries its length; inside a plain literal it
    // would end the text and the case would equal the base.
    withNul[2] = RequestText(L"file0", std::wstring(L"C:\\d\\a.zip") + L'\0');

    // Groups 1 and 3 have several members, which must agree; the other numbers stand alone. Cases
    // 4 to 6 keep one name and vary the type, and 6 borrows the bytes of a text so that only the
    // type sets it apart from 5. Cases 8 and 9 hold the same names and the same paths, paired
    // differently.
    const std::vector<Case> cases = {
        {"as written", 1, kSection, base},
        {"listed backwards", 1, kSection, reversed},
        {"listed from the third value", 1, kSection, rotated},
        {"another section name", 2, L"20261215071200124", base},
        {"an empty destination", 3, kSection, With(base, RequestText(L"destination", L""))},
        {"an empty destination listed first", 3, kSection,
         [&] {
             // With can only append, so the list with the new value in front is built here.
             std::vector<RequestValue> values = {RequestText(L"destination", L"")};
             values.insert(values.end(), base.begin(), base.end());
             return values;
         }()},
        {"deletearchive as the number 1", 4, kSection, With(base, RequestDword(L"deletearchive", 1))},
        {"deletearchive as the text 1", 5, kSection, With(base, RequestText(L"deletearchive", L"1"))},
        {"deletearchive as an expandable text", 6, kSection,
         With(base, RequestValue{L"deletearchive", REG_EXPAND_SZ, RequestText(L"", L"1").data})},
        {"the file's text moved to another name",
         7,
         kSection,
         {base[0], base[1], RequestText(L"file1", L"C:\\d\\a.zip"), base[3], base[4]}},
        {"a path moved between two files", 8, kSection,
         With(With({base[0], RequestDword(L"count", 2), base[3], base[4]}, RequestText(L"file0", L"C:\\d\\a.zip")),
              RequestText(L"file1", L"C:\\d\\b.zip"))},
        {"the two paths swapped", 9, kSection,
         With(With({base[0], RequestDword(L"count", 2), base[3], base[4]}, RequestText(L"file0", L"C:\\d\\b.zip")),
              RequestText(L"file1", L"C:\\d\\a.zip"))},
        // A name's end moved into its data: the lengths keep them apart.
        {"name ab with data c", 10, kSection, {RequestText(L"ab", L"c")}},
        {"name a with data bc", 11, kSection, {RequestText(L"a", L"bc")}},
        {"a text stored with its NUL", 12, kSection, withNul},
        {"a text stored without its NUL", 1, kSection, noNul},
        {"one tag fewer",
         13,
         kSection,
         {RequestMultiString(L"statistics", {L"Qvt110_003"}), base[1], base[2], base[3], base[4]}},
    };

    // Starting j after i meets each pair once: 17 cases make 136 pairs, of which 7 must agree, 6
    // within group 1 and 1 within group 3.
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::wstring first = ComputeRequestDigest(cases[i].section, cases[i].values);
        ASSERT_EQ(64u, first.size()) << cases[i].name;
        EXPECT_EQ(std::wstring::npos, first.find_first_not_of(L"0123456789abcdef")) << cases[i].name;
        for (size_t j = i + 1; j < cases.size(); ++j) {
            const std::wstring second = ComputeRequestDigest(cases[j].section, cases[j].values);
            // Comparing the two answers checks both directions: a difference inside a group fails,
            // and so does a match between groups.
            EXPECT_EQ(cases[i].same == cases[j].same, first == second)
                << "\"" << cases[i].name << "\" against \"" << cases[j].name << "\"";
        }
    }
}

TEST(RequestDigest, ASectionReadsBackByteForByteWithTheDigestItWasWrittenWith)
{
    RegistryTest::ScratchKey scratch(L"request-digest");
    std::vector<RequestValue> written = ProtectedRequest();
    written.push_back(RequestText(L"destination", L""));
    // 3000 characters take 6000 bytes in UTF-16, before any terminator.
    written.push_back(RequestText(L"long", std::wstring(3000, L'x'))); // more than the first buffer holds
    for (const RequestValue& value : written)
        ASSERT_EQ(ERROR_SUCCESS, WriteRequestValue(scratch.Key(), value));

    std::vector<RequestValue> read;
    ASSERT_EQ(DWORD{ERROR_SUCCESS}, ReadRequestValues(scratch.Key(), read));
    // The equal count rules out extra values and the search below finds missing or altered ones,
    // so the order in which the registry lists them does not matter.
    ASSERT_EQ(written.size(), read.size());
    for (const RequestValue& value : written)
        EXPECT_NE(read.end(), std::find(read.begin(), read.end(), value))
            << std::string(value.name.begin(), value.name.end());

    const std::wstring digest = ComputeRequestDigest(kSection, written);
    EXPECT_TRUE(RequestDigestMatches(digest, kSection, read));
    EXPECT_FALSE(RequestDigestMatches(digest, L"20261215071200124", read));
    EXPECT_FALSE(RequestDigestMatches(L"", kSection, read));
    // The first digit becomes 0, or 1 where it already was 0, so the altered digest is sure to
    // differ while its length stays right.
    EXPECT_FALSE(
        RequestDigestMatches(std::wstring(digest).replace(0, 1, 1, digest[0] == L'0' ? L'1' : L'0'), kSection, read));

    ASSERT_EQ(ERROR_SUCCESS, ::RegDeleteValueW(scratch.Key(), L"destination"));
    ASSERT_EQ(DWORD{ERROR_SUCCESS}, ReadRequestValues(scratch.Key(), read));
    EXPECT_FALSE(RequestDigestMatches(digest, kSection, read)) << "an empty text is not a missing value";
}

TEST(RequestDigest, ElevatedStartFollowsTheTokenOrTheTest)
{
    // Wine's processes all hold full rights with User Account Control off.
    EXPECT_FALSE(IsElevatedStart());
    SetElevatedStartForTesting(true);
    EXPECT_TRUE(IsElevatedStart());
    SetElevatedStartForTesting(false);
    EXPECT_FALSE(IsElevatedStart());
    // Without a value the override is gone and the token decides again; a setting left behind
    // would reach tests that run later in this process.
    SetElevatedStartForTesting(std::nullopt);
    EXPECT_FALSE(IsElevatedStart());
}

} // namespace
