#pragma once

// The step-script walker every native-format job derives from. The base
// fixes the walk and the contract of its fifteen operations; each job says
// what a step means (read header n, write header n, take the next entry ...).
// It also chooses the entry ciphers and runs the password loop.

#include "crypto/DeCryptor.h"
#include "crypto/EnCryptor.h"
#include "engine/EventIntfOrigin.h"
#include "engine/JobRecord.h"
#include "engine/SeqScripter.h"
#include "engine/Worker.h"

#include <cstdint>
#include <memory>

namespace srnd {

class Sequencer : public Worker {
public:
    // VerifyCrypt modes.
    static constexpr std::uint32_t kVerifyPassword = 1;
    static constexpr std::uint32_t kVerifyTrailer = 2;

    Sequencer() = default;

    // Virtual operations, in slot order (slot 0 is the destructor).
    ~Sequencer() override;
    // Begin, the walk when Begin succeeded, and End in every case. Answers
    // End's result when the walk succeeded, else the failure.
    ResultWord Run() override;
    // The status word of the job's event origin; 1 without an origin.
    virtual ResultWord GetStatus();
    virtual ResultWord RunScript();
    virtual ResultWord OnPrepare();
    virtual void OnReset();
    virtual ResultWord Begin();
    virtual ResultWord EnterLoop();
    virtual ResultWord LeaveLoop();
    virtual ResultWord EnterGroup();
    virtual ResultWord LeaveGroup();
    virtual ResultWord StepZero();
    virtual ResultWord Step(std::int32_t code);
    // Decides whether the walk goes on: a result without bit 0 stops it.
    virtual ResultWord FilterResult(ResultWord result);
    virtual ResultWord End();

    // Makes the sequencer ready for Run: 0x200 without a job format instance
    // or a job archive record; for a native format the step script of the
    // job archive must load (0xe00 when it is missing, StepScriptInvalid when
    // it cannot be walked); then OnPrepare (0xe00 when it fails).
    ResultWord Prepare(const JobRecord& record);
    // Back to the unprepared state; also the first step of Prepare.
    ResultWord Reset();

    // Chooses the decryptor by crypt type: 0 none; 1 ZIP traditional; 2-4
    // AES; 5-7 LEA; any other 0x2000600 with no decryptor.
    ResultWord CreateDecryptor(std::uint32_t cryptType);
    // Chooses and initialises the encryptor by the entry's crypt type (FileInfo
    // id 33) and stores its header in the entry (id 31, and id 35 for ZIP
    // traditional). A null or empty password, and an encryptor that refuses
    // its password, leave no encryptor and answer a failure word.
    ResultWord CreateEncryptor(Common::Helper::FileInfo& entry, const wchar_t* password, std::uint32_t checkValue);
    // Mode 1 asks for the password until the decryptor accepts it; mode 2
    // checks the authentication trailer of AES and LEA entries.
    ResultWord VerifyCrypt(std::uint32_t entryIndex, std::uint32_t cryptType, std::uint32_t mode,
                           const std::uint8_t* bytes, std::uint32_t length, std::uint32_t checkValue,
                           std::uint32_t checkWord, std::uint32_t checkSource);

    // Events through the job's origin; 1 when the job has none.
    ResultWord RaiseItemBegin(std::uint32_t item, std::uint32_t kind);
    // Raised only once the job has raised an item begin.
    ResultWord RaiseItemEnd(std::uint32_t item, ResultWord result, std::uint32_t kind);
    ResultWord RequestText(std::uint32_t kind, std::uint32_t attempt, std::uint32_t item, const wchar_t** text);
    ResultWord RaiseError(ResultWord result, std::uint32_t item, std::uint32_t kind);
    ResultWord RaiseProgress(std::uint32_t kind, std::uint64_t done, std::uint64_t total);
    ResultWord RaiseVolumeChanged(std::uint32_t volume);
    ResultWord RaiseNotice(const wchar_t* path, std::uint32_t* proceed);

    bool IsPrepared() const { return prepared_ != 0; }
    const JobRecord& GetJob() const { return job; }
    Common::EnCryptor* GetEncryptor() const { return encryptor.get(); }
    Common::DeCryptor* GetDecryptor() const { return decryptor.get(); }
    const SeqScripter& GetScript() const { return script; }

protected:
    // The password loop over the entry's encryption header.
    ResultWord UnlockEntry(std::uint32_t entryIndex, std::uint32_t cryptType, const std::uint8_t* header,
                           std::uint32_t headerLength, std::uint32_t checkValue, std::uint32_t checkWord,
                           std::uint32_t checkSource);
    ResultWord Dispatch(std::int32_t code);

    std::unique_ptr<Common::EnCryptor> encryptor;
    std::unique_ptr<Common::DeCryptor> decryptor;
    JobRecord job;
    EntryCursor sourceCursor;
    EntryCursor jobCursor;
    SeqScripter script;

private:
    std::uint32_t prepared_ = 0;
    std::uint32_t itemBegun_ = 0;
};

}  // namespace srnd
