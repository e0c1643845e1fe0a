/*
 * Adapts the LEA block functions to the static interface that the mode templates expect, then
 * collects the resulting functions into a table of pointers. A cipher policy goes into
 * MakeLeaImplementationSet, which instantiates BlockModes and GcmMode over it and returns one
 * complete set. GCM hashing is the exception: it leaves the set and goes back through the dispatch
 * table, so the choice of GHASH form stays independent of the cipher policy.
 */
#pragma once

// Internal to the LEA module: the cipher policies over which the mode
// templates are instantiated, and the two implementation sets that the
// dispatch table binds.

#include "crypto/BlockModes.h"
#include "crypto/LeaModes.h"

namespace Crypto {

void LeaExpandKeyImpl(LeaKey* record, const std::uint8_t* key, std::uint32_t keyLength);

struct LeaGenericCipher {
    using Key = LeaKey;
    static constexpr bool kFourWide = false;
    // Turns the round count into a success flag: false for a null key or a length other than 16,
    // 24 or 32.
    static bool ExpandKey(Key& key, const std::uint8_t* bytes, std::uint32_t length)
    {
        LeaExpandKeyImpl(&key, bytes, length);
        return key.rounds != 0;
    }
    static void Encrypt(const Key& key, const std::uint8_t* in, std::uint8_t* out) { LeaEncryptBlock(&key, in, out); }
    static void Decrypt(const Key& key, const std::uint8_t* in, std::uint8_t* out) { LeaDecryptBlock(&key, in, out); }
};

// Inherits key expansion and the single-block calls, and hides the base's kFourWide with its own.
// Both policies read the same schedule, so a key expanded under one works under the other.
struct LeaSse2Cipher : LeaGenericCipher {
    static constexpr bool kFourWide = true;
    static void Encrypt4(const Key& key, const std::uint8_t* in, std::uint8_t* out) { LeaEncrypt4Blocks(in, out, &key); }
    static void Decrypt4(const Key& key, const std::uint8_t* in, std::uint8_t* out) { LeaDecrypt4Blocks(in, out, &key); }
};

// GHASH through dispatch slot 2, so the GCM operations of either set follow
// whichever form slot 1 prepared the state for.
struct LeaDispatchedGhash {
    static void Ghash(std::uint8_t* accumulator, const std::uint8_t* input, std::size_t length,
                      const LeaGcmState& state)
    {
        LeaGhash(accumulator, input, length, &state);
    }
};

// Slots 3 to 23 of the dispatch table, in slot order.
struct LeaImplementationSet {
    // Taking the types from the public functions makes a signature that drifts apart a compile
    // error.
    decltype(&LeaExpandKey) expandKey;
    decltype(&LeaEcbEncrypt) ecbEncrypt;
    decltype(&LeaEcbDecrypt) ecbDecrypt;
    decltype(&LeaCbcEncrypt) cbcEncrypt;
    decltype(&LeaCbcDecrypt) cbcDecrypt;
    decltype(&LeaCtrEncrypt) ctrEncrypt;
    decltype(&LeaCtrDecrypt) ctrDecrypt;
    decltype(&LeaOfbEncrypt) ofbEncrypt;
    decltype(&LeaOfbDecrypt) ofbDecrypt;
    decltype(&LeaCfbEncrypt) cfbEncrypt;
    decltype(&LeaCfbDecrypt) cfbDecrypt;
    decltype(&LeaCmacInit) cmacInit;
    decltype(&LeaCmacUpdate) cmacUpdate;
    decltype(&LeaCmacFinal) cmacFinal;
    decltype(&LeaCcmEncrypt) ccmEncrypt;
    decltype(&LeaCcmDecrypt) ccmDecrypt;
    decltype(&LeaGcmSetIv) gcmSetIv;
    decltype(&LeaGcmSetAad) gcmSetAad;
    decltype(&LeaGcmEncrypt) gcmEncrypt;
    decltype(&LeaGcmDecrypt) gcmDecrypt;
    decltype(&LeaGcmFinal) gcmFinal;
};

template <class Cipher>
constexpr LeaImplementationSet MakeLeaImplementationSet()
{
    using Modes = BlockModes<Cipher>;
    using Gcm = GcmMode<Cipher, LeaDispatchedGhash>;
    // The order must follow the fields above, as neighbours of equal type could be swapped
    // unnoticed. There is no GCM init here because LeaDispatchedGhash has no Prepare.
    return LeaImplementationSet{
        &LeaExpandKeyImpl,
        &Modes::EcbEncrypt,
        &Modes::EcbDecrypt,
        &Modes::CbcEncrypt,
        &Modes::CbcDecrypt,
        &Modes::template Ctr<16>,
        &Modes::template Ctr<16>,
        &Modes::Ofb,
        &Modes::Ofb,
        &Modes::CfbEncrypt,
        &Modes::CfbDecrypt,
        &Modes::CmacInit,
        &Modes::CmacUpdate,
        &Modes::CmacFinal,
        &Modes::CcmEncrypt,
        &Modes::CcmDecrypt,
        &Gcm::SetIv,
        &Gcm::SetAad,
        &Gcm::Encrypt,
        &Gcm::Decrypt,
        &Gcm::Final,
    };
}

// A const object at namespace scope is local to its source file by default; these declarations
// give the sets external linkage so the dispatch table can reach them.
extern const LeaImplementationSet kLeaGenericSet;
extern const LeaImplementationSet kLeaSse2Set;

} // namespace Crypto
