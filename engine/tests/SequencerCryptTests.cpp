// Entry ciphers of the sequencer: which cryptor each crypt type gets, the
// password loop, and that no refused or empty password and no encryptor that
// failed to start ever leaves the entry claiming encryption.

#include "common/tests/support/FakeFormatLinker.h"
#include "crypto/CryptorAes.h"
#include "crypto/CryptorKeyBaseXor.h"
#include "crypto/CryptorLea.h"
#include "engine/Sequencer.h"
#include "engine/WorkSpace.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Common::Helper::FileInfo;
using srnd::ResultWord;
using srnd::Testing::EventLog;

// The tests run the sequencer's entry encryption in both directions with real cryptors. For
// reading, an encryptor writes a header, the sequencer creates a decryptor for the type, and
// VerifyCrypt asks for passwords through the origin work space, where the event log answers from
// its list and records each question. For writing, CreateEncryptor takes a password and puts its
// header into the entry. A decryptor has to be created before a password or trailer is verified,
// and the log's answers have to be set before that call, since the questions are raised during it.
constexpr std::uint32_t kEntry = 4;

class SequencerCryptTest : public ::testing::Test {
protected:
    // Prepares the sequencer with a small job. The linker is set before the format object is
    // created through it, and the origin is what connects the sequencer's questions to the log.
    void SetUp() override
    {
        log_.Attach(origin_);
        format_.SetLinker(&linker_);
        ASSERT_EQ(format_.Create(0), 1u);
        srnd::JobRecord job;
        job.jobFormat.Assign(format_);
        job.jobArchive.Create();
        job.jobArchive.SetString(Common::Helper::ArchiveInfo::kStepScript, L"01");
        job.origin = &origin_;
        ASSERT_EQ(sequencer_.Prepare(job), 1u);
    }

    // The header an encryptor of the type writes for the password.
    static std::vector<std::uint8_t> HeaderFor(std::uint32_t type, const char* password, std::uint32_t checkValue = 0)
    {
        // The crypt types are ordered, so one comparison is enough to tell AES, up to
        // kCryptAes256, from LEA above it.
        std::unique_ptr<Common::EnCryptor> encryptor;
        if (type == Common::kCryptKeyBaseXor)
            encryptor = std::make_unique<Common::EnCryptorKeyBaseXor>();
        else if (type <= Common::kCryptAes256)
            encryptor = std::make_unique<Common::EnCryptorAes>();
        else
            encryptor = std::make_unique<Common::EnCryptorLea>();
        encryptor->SetType(type);
        EXPECT_EQ(encryptor->Init(password, std::uint32_t(std::strlen(password)), checkValue), 1u);
        std::uint8_t length = 0;
        // Room for any header used here, the longest being 18 bytes. It is then cut to the length
        // the encryptor reports, as the tests pass the vector's size on as the header length.
        std::vector<std::uint8_t> header(32);
        encryptor->GetHeader(header.data(), length);
        header.resize(length);
        return header;
    }

    // A header the right password opens and none of the wrong ones does: a
    // verifier of one or two bytes lets a wrong password through now and then.
    static std::vector<std::uint8_t> HeaderRejecting(std::uint32_t type, const char* password,
                                                     std::uint32_t checkValue,
                                                     const std::vector<std::wstring>& wrongPasswords)
    {
        // Repeats until a header turns every wrong password away, which relies on the encryptor
        // writing a different header each time. With a one byte verifier and two wrong passwords,
        // about 2 in 256 headers are thrown away, so the loop rarely runs long.
        for (;;) {
            const std::vector<std::uint8_t> header = HeaderFor(type, password, checkValue);
            bool clean = true;
            for (const std::wstring& wrong : wrongPasswords) {
                std::unique_ptr<Common::DeCryptor> decryptor;
                if (type == Common::kCryptKeyBaseXor)
                    decryptor = std::make_unique<Common::DeCryptorKeyBaseXor>();
                else if (type <= Common::kCryptAes256)
                    decryptor = std::make_unique<Common::DeCryptorAes>();
                else
                    decryptor = std::make_unique<Common::DeCryptorLea>();
                decryptor->SetType(type);
                decryptor->InitWithPassword(wrong.c_str(), std::uint32_t(wrong.size()), checkValue, header.data(),
                                            std::uint32_t(header.size()), 1);
                clean = clean && !decryptor->PasswordMatched(0);
            }
            if (clean)
                return header;
        }
    }

    // Creates a new decryptor for each call, so no state of an earlier password is carried over,
    // and returns the answer of the password check unchanged.
    ResultWord Unlock(std::uint32_t type, const std::vector<std::uint8_t>& header, std::uint32_t checkValue = 0)
    {
        EXPECT_EQ(sequencer_.CreateDecryptor(type), 1u);
        return sequencer_.VerifyCrypt(kEntry, type, srnd::Sequencer::kVerifyPassword, header.data(),
                                      std::uint32_t(header.size()), checkValue, 0, 1);
    }

    // Collects the attempt numbers of the password questions, which count from 1. An empty result
    // means that nobody was asked.
    std::vector<std::uint32_t> Attempts() const
    {
        std::vector<std::uint32_t> attempts;
        for (const auto& event : log_.Events()) {
            if (event.code == srnd::kEventTextRequest) {
                EXPECT_EQ(event.words[0], kEntry);  // item
                EXPECT_EQ(event.words[1], 0u);      // kind: an entry's password
                attempts.push_back(event.words[2]);
            }
        }
        return attempts;
    }

    EventLog log_;
    srnd::WorkSpace origin_{nullptr};
    Common::Testing::FakeFormatLinker linker_;
    Common::Format::Object format_;
    srnd::Sequencer sequencer_;
};

TEST_F(SequencerCryptTest, PasswordLoopAsksUntilTheVerifierMatches)
{
    // Covers each cipher family. The log is cleared for each type, so its attempts are expected to
    // be 1, 2, 3 again.
    for (std::uint32_t type : {1u, 2u, 4u, 5u, 7u}) {
        log_.Clear();
        log_.passwords = {L"first", L"second", L"right"};
        const std::uint32_t crc = 0xA1B2C3D4;
        // The same check value must go into the header and into the verification, because a
        // verifier may be derived from it. The two wrong passwords are ruled out beforehand,
        // otherwise the loop could end at attempt 1 or 2.
        EXPECT_EQ(Unlock(type, HeaderRejecting(type, "right", crc, {L"first", L"second"}), crc), 1u) << type;
        EXPECT_EQ(Attempts(), (std::vector<std::uint32_t>{1, 2, 3})) << type;
    }
}

TEST_F(SequencerCryptTest, PasswordLoopEndsOnCancelOrWithoutText)
{
    const std::vector<std::uint8_t> header = HeaderRejecting(Common::kCryptAes256, "right", 0, {L"wrong"});

    log_.passwords = {L"wrong"};
    // The first password is wrong, so a second question follows, and the refusal given to it comes
    // back as the result of the whole loop.
    log_.refuseAttempt = {{2, 0xF00}};
    EXPECT_EQ(Unlock(Common::kCryptAes256, header), 0xF00u);
    EXPECT_EQ(Attempts(), (std::vector<std::uint32_t>{1, 2}));

    log_.Clear();
    log_.refuseAttempt.clear();
    // An empty password ends the loop with 0x200; it does not count as a wrong one to ask about
    // again.
    log_.passwords = {L""};
    EXPECT_EQ(Unlock(Common::kCryptAes256, header), 0x200u);

    log_.Clear();
    log_.passwords.clear();  // answered with success but no text
    EXPECT_EQ(Unlock(Common::kCryptAes256, header), 0x200u);

    // Without a caller every question takes its default: no text.
    origin_.SetEventSink(nullptr, nullptr);
    EXPECT_EQ(Unlock(Common::kCryptAes256, header), 0x200u);
}

TEST_F(SequencerCryptTest, PasswordLoopRefusesHeadersNoPasswordCanMatch)
{
    log_.passwords = {L"right"};
    const std::vector<std::uint8_t> shortAes(11, 0x11);  // AES-256 needs 16 + 2
    EXPECT_EQ(Unlock(Common::kCryptAes256, shortAes), srnd::Result::HeaderDamaged);
    // One byte less than the 12 this cipher writes. The length is checked before the first
    // question, so no password is requested for either header.
    const std::vector<std::uint8_t> shortZip(11, 0x11);
    EXPECT_EQ(Unlock(Common::kCryptKeyBaseXor, shortZip), srnd::Result::HeaderDamaged);
    EXPECT_TRUE(Attempts().empty());

    // Asking without a decryptor never calls through a null one.
    const std::vector<std::uint8_t> header = HeaderFor(Common::kCryptAes128, "right");
    // Type 0 is answered with success but leaves no decryptor, which sets up the refusal checked
    // below.
    EXPECT_EQ(sequencer_.CreateDecryptor(0), 1u);
    EXPECT_EQ(sequencer_.GetDecryptor(), nullptr);
    EXPECT_EQ(sequencer_.VerifyCrypt(kEntry, Common::kCryptAes128, 1, header.data(), 12, 0, 0, 1), 0xE00u);
}

TEST_F(SequencerCryptTest, DecryptorAndVerifierByCryptType)
{
    EXPECT_EQ(sequencer_.CreateDecryptor(9), 0x2000600u);
    EXPECT_EQ(sequencer_.GetDecryptor(), nullptr);
    EXPECT_EQ(sequencer_.VerifyCrypt(kEntry, 9, 1, nullptr, 0, 0, 0, 1), 0x2000600u);
    // Types 0 and 8 have nothing to verify, so they succeed even with no header and no decryptor,
    // while the unknown type 9 is refused.
    EXPECT_EQ(sequencer_.VerifyCrypt(kEntry, 0, 1, nullptr, 0, 0, 0, 1), 1u);
    EXPECT_EQ(sequencer_.VerifyCrypt(kEntry, 8, 1, nullptr, 0, 0, 0, 1), 1u);

    // Mode 2 checks the trailer of a LEA entry without data.
    Common::EnCryptorLea encryptor;
    encryptor.SetType(Common::kCryptLea128);
    ASSERT_EQ(encryptor.Init("pw", 2, 0), 1u);
    std::uint8_t header[32];
    std::uint8_t headerLength = 0;
    encryptor.GetHeader(header, headerLength);
    std::uint8_t trailer[32];
    std::uint8_t trailerLength = 0;
    encryptor.GetTrailer(trailer, trailerLength);

    log_.passwords = {L"pw"};
    // All three steps work on one decryptor: create it, unlock it with the header in mode 1, then
    // compare the trailer in mode 2.
    ASSERT_EQ(sequencer_.CreateDecryptor(Common::kCryptLea128), 1u);
    ASSERT_EQ(sequencer_.VerifyCrypt(kEntry, 5, 1, header, headerLength, 0, 0, 1), 1u);
    EXPECT_EQ(sequencer_.VerifyCrypt(kEntry, 5, 2, trailer, trailerLength, 0, 0, 1), 1u);
    // Flipping a single bit of the trailer must be enough to make the check fail.
    trailer[3] ^= 1;
    EXPECT_EQ(sequencer_.VerifyCrypt(kEntry, 5, 2, trailer, trailerLength, 0, 0, 1), 0x2000000u);
}

TEST_F(SequencerCryptTest, EncryptorStoresItsHeaderInTheEntry)
{
    struct HeaderCase {
        std::uint32_t type;
        std::uint32_t storedLength;  // header plus the zero byte behind it
    };
    // For type 4 the length is 16 bytes of salt, 2 of verifier and the zero byte, 19 in all. Type
    // 1 has a 12 byte header and so stores 13.
    for (const HeaderCase& c : {HeaderCase{1, 13}, {2, 11}, {3, 15}, {4, 19}, {5, 11}, {7, 19}}) {
        FileInfo entry;
        entry.SetCryptType(std::int32_t(c.type));
        ASSERT_EQ(sequencer_.CreateEncryptor(entry, L"secret", 0x12345678), 1u) << c.type;
        EXPECT_NE(sequencer_.GetEncryptor(), nullptr);
        EXPECT_EQ(entry.GetSize(FileInfo::kCryptHeader), c.storedLength) << c.type;
        EXPECT_EQ(entry.GetCryptHeader()[c.storedLength - 1], 0u);
        if (c.type == 1) {
            EXPECT_EQ(entry.GetCheckValue(), 0x12345678u);
        }
    }
    FileInfo plain;
    // An entry without a crypt type succeeds and also drops the encryptor left from the loop, so
    // its data cannot be encrypted by accident.
    EXPECT_EQ(sequencer_.CreateEncryptor(plain, L"secret", 0), 1u);
    EXPECT_EQ(sequencer_.GetEncryptor(), nullptr);

    FileInfo unknown;
    unknown.SetCryptType(12);
    EXPECT_EQ(sequencer_.CreateEncryptor(unknown, L"secret", 0), 0x2000600u);
}

// A refused or unusable password leaves no encryptor and no header behind,
// so nothing can be written under a header that claims encryption.
TEST_F(SequencerCryptTest, EncryptorThatCannotStartLeavesTheEntryAlone)
{
    const std::wstring overLimit(200, L'p');  // AES takes at most 128 bytes
    struct RefusalCase {
        std::uint32_t type;
        const wchar_t* password;
    };
    // The rows cover a password that is too long, empty, null or not convertible to bytes.
    const RefusalCase cases[] = {
        {Common::kCryptAes256, overLimit.c_str()},
        {Common::kCryptLea128, L""},
        {Common::kCryptLea128, nullptr},
        {Common::kCryptKeyBaseXor, L""},
        {Common::kCryptAes128, L"\xD800"},  // an unpaired surrogate has no lossless byte form
    };
    for (const RefusalCase& c : cases) {
        FileInfo entry;
        entry.SetCryptType(std::int32_t(c.type));
        // A previous encryptor must not survive a failed choice either.
        FileInfo earlier;
        earlier.SetCryptType(Common::kCryptAes128);
        ASSERT_EQ(sequencer_.CreateEncryptor(earlier, L"ok", 0), 1u);

        const ResultWord answer = sequencer_.CreateEncryptor(entry, c.password, 0);
        // The answer must be a failure and also not 0, so that the caller is given a word it can
        // report.
        EXPECT_FALSE(srnd::IsSuccess(answer)) << c.type;
        EXPECT_NE(answer, 0u) << "a failure names its reason";
        EXPECT_EQ(sequencer_.GetEncryptor(), nullptr) << c.type;
        // Size 0 shows that no header was stored at all, not even an empty one with its zero byte.
        EXPECT_EQ(entry.GetSize(FileInfo::kCryptHeader), 0u) << c.type;
    }
}

}  // namespace
