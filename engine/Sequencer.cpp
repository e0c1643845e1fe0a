/*
 * Walks a native format's step script for a job and holds the ciphers and event calls its steps
 * use. Prepare clears old state, takes the job record and loads the script; Run then calls Begin,
 * walks the script and calls End. For each code, Dispatch picks the virtual operation and
 * FilterResult judges its answer before the cursor moves on. CreateDecryptor must come before
 * VerifyCrypt, which works on the decryptor left by that call.
 */
#include "engine/Sequencer.h"

#include "crypto/CryptorAes.h"
#include "crypto/CryptorKeyBaseXor.h"
#include "crypto/CryptorLea.h"
#include "engine/JobHelpers.h"

#include <cwchar>
#include <new>

namespace srnd {
namespace {

// What a failed initialisation reports: its own failure word, or "no usable
// password" when it answered a bare 0.
ResultWord InitFailure(ResultWord answer)
{
    // A bare 0 already counts as a failure but gives the caller no reason, so it is replaced;
    // other words pass unchanged.
    return answer == 0 ? Result::MissingArgument : answer;
}

}  // namespace

Sequencer::~Sequencer() = default;

ResultWord Sequencer::Run()
{
    if (!IsPrepared())
        return Result::NotPrepared;
    ResultWord result = Begin();
    if (IsSuccess(result))
        result = RunScript();
    // End runs even when Begin or the walk failed, so overrides must cope with a job that only
    // partly started. Its answer counts only when nothing failed earlier.
    const ResultWord ended = End();
    return IsSuccess(result) ? ended : result;
}

ResultWord Sequencer::GetStatus()
{
    return job.origin ? job.origin->GetStatus() : Result::Success;
}

ResultWord Sequencer::RunScript()
{
    if (!IsPrepared())
        return Result::NotPrepared;
    // A closing bracket keeps jumping back until something calls script.LeaveLoop or FilterResult
    // answers a failure. With no script loaded, GetCode gives 0, so StepZero runs once and Next
    // ends the walk.
    for (;;) {
        const ResultWord filtered = FilterResult(Dispatch(script.GetCode()));
        if (!IsSuccess(filtered))
            return filtered;
        if (!script.Next())
            return filtered;
    }
}

ResultWord Sequencer::Dispatch(std::int32_t code)
{
    switch (code) {
    case kCodeEnterLoop:
        return EnterLoop();
    case kCodeLeaveLoop:
        return LeaveLoop();
    case kCodeEnterGroup:
        return EnterGroup();
    case kCodeLeaveGroup:
        return LeaveGroup();
    case kCodeLoopMark:
    case kCodeLoopBack:
    case kCodeGroupMark:
    case kCodeGroupBack:
        // The cursor never rests on these.
        return Result::Success;
    // Code 0 comes from the step "00", from a token without a leading digit, and from a position
    // past the end; none of them reaches Step.
    case kCodeStepZero:
        return StepZero();
    default:
        return Step(code);
    }
}

ResultWord Sequencer::OnPrepare() { return Result::Success; }
void Sequencer::OnReset() {}
ResultWord Sequencer::Begin() { return Result::Success; }
ResultWord Sequencer::EnterLoop() { return Result::Success; }
ResultWord Sequencer::LeaveLoop() { return Result::Success; }
ResultWord Sequencer::EnterGroup() { return Result::Success; }
ResultWord Sequencer::LeaveGroup() { return Result::Success; }
ResultWord Sequencer::StepZero() { return Result::Success; }
ResultWord Sequencer::Step(std::int32_t) { return Result::Success; }
// The base turns every answer into success, so a job whose steps can fail must override this for a
// failure to stop the walk.
ResultWord Sequencer::FilterResult(ResultWord) { return Result::Success; }
ResultWord Sequencer::End() { return Result::Success; }

ResultWord Sequencer::Prepare(const JobRecord& record)
{
    // Reset clears job before record is read, so record must not be the reference that GetJob
    // returns.
    Reset();
    if (!record.jobFormat.GetInstance() || record.jobArchive.IsEmpty())
        return Result::MissingArgument;
    job = record;

    ResultWord loaded = Result::Success;
    // A format without a kind reads as 0 and so needs a script. Other kinds keep the empty script
    // and go straight to OnPrepare.
    if (job.jobFormat.GetFormatInfo().GetInt(Common::Helper::FormatInfo::kKind, 0) == 0)
        loaded = script.Load(job.jobArchive.GetStepScript());
    const ResultWord prepared = IsSuccess(loaded) ? OnPrepare() : loaded;
    prepared_ = IsSuccess(prepared) ? 1 : 0;
    if (prepared_)
        return Result::Success;
    // A script that is there but cannot be walked says so; everything else
    // is "not prepared".
    return loaded == Result::StepScriptInvalid ? loaded : Result::NotPrepared;
}

ResultWord Sequencer::Reset()
{
    prepared_ = 0;
    itemBegun_ = 0;
    script.Reset();
    job.Clear();
    sourceCursor.ResetCounters();
    jobCursor.ResetCounters();
    encryptor.reset();
    decryptor.reset();
    OnReset();
    // Cleared again so that the sequencer ends up unprepared whatever an OnReset override did.
    prepared_ = 0;
    return Result::Success;
}

ResultWord Sequencer::CreateDecryptor(std::uint32_t cryptType)
{
    if (!IsPrepared())
        return Result::NotPrepared;
    return MakeDecryptor(cryptType, decryptor);
}

ResultWord Sequencer::CreateEncryptor(Common::Helper::FileInfo& entry, const wchar_t* password,
                                      std::uint32_t checkValue)
{
    if (!IsPrepared())
        return Result::NotPrepared;
    // The old encryptor goes first, so an unencrypted entry or a failure below leaves none. The
    // new one stays in a local pointer until its header is stored in the entry.
    encryptor.reset();
    const auto cryptType = static_cast<std::uint32_t>(entry.GetCryptType());
    if (cryptType == Common::kCryptNone)
        return Result::Success;

    std::unique_ptr<Common::EnCryptor> made;
    if (cryptType == Common::kCryptKeyBaseXor)
        made.reset(new (std::nothrow) Common::EnCryptorKeyBaseXor);
    else if (IsAesCrypt(cryptType))
        made.reset(new (std::nothrow) Common::EnCryptorAes);
    else if (IsLeaCrypt(cryptType))
        made.reset(new (std::nothrow) Common::EnCryptorLea);
    else
        return Result::CryptTypeUnsupported;
    if (!made)
        return Base::Result::OutOfMemory;

    // An entry is never written under a header that claims encryption
    // without a key the user chose.
    if (!password || !*password)
        return Result::MissingArgument;
    made->SetType(cryptType);
    const ResultWord initialised =
        made->InitWithPassword(password, static_cast<std::uint32_t>(std::wcslen(password)), checkValue);
    if (!IsSuccess(initialised))
        return InitFailure(initialised);

    std::uint8_t header[64] = {};
    std::uint8_t length = 0;
    // The call without a buffer only asks for the length. The longest header accepted is 63 bytes,
    // since the zero written after it needs the last of the 64.
    made->GetHeader(nullptr, length);
    if (length >= sizeof(header))
        return Result::CryptTypeUnsupported;
    made->GetHeader(header, length);
    header[length] = 0;
    ResultWord stored = entry.SetCryptHeader(header, length);
    if (IsSuccess(stored) && cryptType == Common::kCryptKeyBaseXor)
        stored = entry.SetCheckValue(checkValue);
    if (!IsSuccess(stored))
        return stored;
    encryptor = std::move(made);
    return Result::Success;
}

ResultWord Sequencer::VerifyCrypt(std::uint32_t entryIndex, std::uint32_t cryptType, std::uint32_t mode,
                                  const std::uint8_t* bytes, std::uint32_t length, std::uint32_t checkValue,
                                  std::uint32_t checkWord, std::uint32_t checkSource)
{
    if (!IsPrepared())
        return Result::NotPrepared;
    if (cryptType == Common::kCryptNone || cryptType == 8)
        return Result::Success;
    // This type ignores mode and runs the password loop in either case. For AES and LEA, a mode
    // other than kVerifyPassword means the trailer check.
    if (cryptType == Common::kCryptKeyBaseXor)
        return UnlockEntry(entryIndex, cryptType, bytes, length, checkValue, checkWord, checkSource);
    if (!IsAesCrypt(cryptType) && !IsLeaCrypt(cryptType))
        return Result::CryptTypeUnsupported;
    if (mode == kVerifyPassword)
        return UnlockEntry(entryIndex, cryptType, bytes, length, checkValue, checkWord, checkSource);
    // The trailer is checked with the decryptor kept from the password call, so it must not be
    // replaced between the two.
    if (!decryptor)
        return Result::NotPrepared;
    return decryptor->VerifyTrailer(bytes, length) ? Result::Success : Result::IntegrityFailed;
}

ResultWord Sequencer::UnlockEntry(std::uint32_t entryIndex, std::uint32_t cryptType, const std::uint8_t* header,
                                  std::uint32_t headerLength, std::uint32_t checkValue, std::uint32_t checkWord,
                                  std::uint32_t checkSource)
{
    if (!decryptor)
        return Result::NotPrepared;
    // No password can match a header cut short: asking again would never end.
    if (!header || headerLength < MinimumCryptHeaderLength(cryptType))
        return Result::HeaderDamaged;
    const bool traditional = cryptType == Common::kCryptKeyBaseXor;
    // Attempts have no upper limit: the loop ends on a match, a failure answer, or a null or empty
    // text. Without an origin, RequestText answers success with a null text, so the first pass
    // ends it.
    for (std::uint32_t attempt = 1;; ++attempt) {
        const wchar_t* text = nullptr;
        const ResultWord answer = RequestText(kTextEntryPassword, attempt, entryIndex, &text);
        if (!IsSuccess(answer))
            return answer;
        if (!text || !*text)
            return Result::MissingArgument;
        decryptor->InitWithPassword(text, static_cast<std::uint32_t>(std::wcslen(text)),
                                    traditional ? checkValue : 0, header, headerLength,
                                    traditional ? checkSource : 0);
        // For the traditional type only the low 16 bits of the check word count, so 0x12345678 is
        // passed as 0x5678. A mismatch asks again with the next attempt number.
        if (decryptor->PasswordMatched(traditional ? (checkWord & 0xFFFFu) : 0))
            return Result::Success;
    }
}

ResultWord Sequencer::RaiseItemBegin(std::uint32_t item, std::uint32_t kind)
{
    // Set even without an origin and kept until Reset, so one begin lets later item ends through.
    itemBegun_ = 1;
    return job.origin ? job.origin->RaiseItemBegin(item, kind) : Result::Success;
}

ResultWord Sequencer::RaiseItemEnd(std::uint32_t item, ResultWord result, std::uint32_t kind)
{
    if (!itemBegun_ || !job.origin)
        return Result::Success;
    // The origin takes the kind before the result, the reverse of this method's parameters.
    return job.origin->RaiseItemEnd(item, kind, result);
}

ResultWord Sequencer::RequestText(std::uint32_t kind, std::uint32_t attempt, std::uint32_t item,
                                  const wchar_t** text)
{
    // Cleared first so that the caller finds null, not an old pointer, when there is no origin.
    if (text)
        *text = nullptr;
    return job.origin ? job.origin->RequestText(kind, attempt, item, text) : Result::Success;
}

ResultWord Sequencer::RaiseError(ResultWord result, std::uint32_t item, std::uint32_t kind)
{
    return job.origin ? job.origin->RaiseError(item, kind, result, 0, 0) : Result::Success;
}

ResultWord Sequencer::RaiseProgress(std::uint32_t kind, std::uint64_t done, std::uint64_t total)
{
    return job.origin ? job.origin->RaiseProgress(kind, done, total) : Result::Success;
}

ResultWord Sequencer::RaiseVolumeChanged(std::uint32_t volume)
{
    return job.origin ? job.origin->RaiseVolumeChanged(volume, 0, 0xFFFFFFFFu, 0xFFFFFFFFu) : Result::Success;
}

ResultWord Sequencer::RaiseNotice(const wchar_t* path, std::uint32_t* proceed)
{
    // Without an origin proceed is not written, so the caller must give it a value beforehand.
    return job.origin ? job.origin->RaiseNotice(path, proceed) : Result::Success;
}

}  // namespace srnd
