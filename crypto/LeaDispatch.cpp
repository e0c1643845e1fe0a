// The process-wide LEA dispatch table: 23 operation slots bound by init_simd
// to the SSE2 or the portable implementation set. Each public function calls
// through its slot and adds nothing.

#include "crypto/Lea.h"
#include "crypto/Ghash.h"
#include "crypto/LeaImplementations.h"
#include "crypto/LeaModes.h"

namespace Crypto {

namespace {

// The first two slots stand apart from the set because they depend on PCLMULQDQ, while the other
// 21 depend on SSE2 alone. That gives three possible bindings from two sets.
struct LeaDispatchTable {
    decltype(&LeaGcmInit) gcmInit;
    decltype(&LeaGhash) ghash;
    LeaImplementationSet operations;  // slots 3 to 23
    const char* name;
};

const char kUnboundName[] = "WARNING : init_simd() is not called.";

// Declared ahead of its body because the stubs below need the table, while the table's initialiser
// needs the stubs.
LeaDispatchTable& Dispatch();

// A slot's first-call stub: binds every slot, then continues into the
// operation now bound, so a call made by another start-up routine before the
// binding below still works.
template <class Function>
struct SlotStub;

// Matching on the function pointer type recovers the result and argument types, so each stub has
// exactly the signature of the slot it fills.
template <class Result, class... Args>
struct SlotStub<Result (*)(Args...)> {
    // The slot is a template argument, not a run-time one, because a stub must be a plain function
    // whose address fits in the table.
    template <Result (*LeaDispatchTable::*slot)(Args...)>
    static Result Call(Args... args)
    {
        init_simd();
        // The slot is read again after binding. It now holds a real target instead of this stub,
        // so the call does not recurse.
        return (Dispatch().*slot)(args...);
    }
    template <Result (*LeaImplementationSet::*slot)(Args...)>
    static Result CallOperation(Args... args)
    {
        init_simd();
        return (Dispatch().operations.*slot)(args...);
    }
};

// The field name is used twice: once for the slot's type, which selects the specialisation, and
// once for the member pointer, which selects the slot.
#define LEA_STUB(field) &SlotStub<decltype(LeaDispatchTable::field)>::Call<&LeaDispatchTable::field>
#define LEA_OPERATION_STUB(field) \
    &SlotStub<decltype(LeaImplementationSet::field)>::CallOperation<&LeaImplementationSet::field>

// Entries are matched to fields by position. Many slots share a type, ecbEncrypt and ecbDecrypt
// for example, so two swapped entries would still compile and send the first call to the wrong
// operation.
constexpr LeaDispatchTable kStubs = {
    LEA_STUB(gcmInit),
    LEA_STUB(ghash),
    {
        LEA_OPERATION_STUB(expandKey),
        LEA_OPERATION_STUB(ecbEncrypt),
        LEA_OPERATION_STUB(ecbDecrypt),
        LEA_OPERATION_STUB(cbcEncrypt),
        LEA_OPERATION_STUB(cbcDecrypt),
        LEA_OPERATION_STUB(ctrEncrypt),
        LEA_OPERATION_STUB(ctrDecrypt),
        LEA_OPERATION_STUB(ofbEncrypt),
        LEA_OPERATION_STUB(ofbDecrypt),
        LEA_OPERATION_STUB(cfbEncrypt),
        LEA_OPERATION_STUB(cfbDecrypt),
        LEA_OPERATION_STUB(cmacInit),
        LEA_OPERATION_STUB(cmacUpdate),
        LEA_OPERATION_STUB(cmacFinal),
        LEA_OPERATION_STUB(ccmEncrypt),
        LEA_OPERATION_STUB(ccmDecrypt),
        LEA_OPERATION_STUB(gcmSetIv),
        LEA_OPERATION_STUB(gcmSetAad),
        LEA_OPERATION_STUB(gcmEncrypt),
        LEA_OPERATION_STUB(gcmDecrypt),
        LEA_OPERATION_STUB(gcmFinal),
    },
    kUnboundName,
};

#undef LEA_STUB
#undef LEA_OPERATION_STUB

// Key setup takes the single-block cipher whichever set is bound, since both sets use the same
// LeaKey layout. The hash form is what tells this function from GcmInitClmul.
int GcmInitTable(LeaGcmState* state, const std::uint8_t* key, std::uint32_t keyLength)
{
    return GcmMode<LeaGenericCipher, GhashTableForm>::Init(state, key, keyLength);
}

int GcmInitClmul(LeaGcmState* state, const std::uint8_t* key, std::uint32_t keyLength)
{
    return GcmMode<LeaGenericCipher, GhashClmulForm>::Init(state, key, keyLength);
}

void GhashTable(std::uint8_t* accumulator, const std::uint8_t* data, std::size_t length, const LeaGcmState* state)
{
    // With no state the accumulator stays as it was. A short last piece is zero-padded within the
    // call, so 20 bytes count as two pieces; data split over several calls must be cut at
    // multiples of 16 to give the same hash.
    if (state)
        GhashTableUpdate(accumulator, data, length, state->hashKey);
}

void GhashClmul(std::uint8_t* accumulator, const std::uint8_t* data, std::size_t length, const LeaGcmState* state)
{
    // The update reads reflectedKey, which GhashClmulPrepare writes, so the state must have been
    // set up by GcmInitClmul and not by GcmInitTable.
    if (state)
        GhashClmulUpdate(accumulator, data, length, state->hashKey);
}

// Constant-initialised with the stubs, so the table is usable even before
// any dynamic initialisation has run.
LeaDispatchTable g_dispatch = kStubs;
// Declared before g_boundAtStartup, so any initialiser it has runs before the start-up binding
// writes to it.
CpuFeatures g_features;

LeaDispatchTable& Dispatch()
{
    return g_dispatch;
}

// Binding at start-up, before the program's main code and its threads.
[[maybe_unused]] const bool g_boundAtStartup = (init_simd(), true);

} // namespace

void LeaBindImplementations(const CpuFeatures& features)
{
    // Rebinding writes the same values every time, so a second, concurrent
    // run through a stub is harmless: readers see a stub or the final target.
    CpuFeatures record = features;
    // The other flags are dropped along with SSE2, so a record with PCLMULQDQ but no SSE2 ends up
    // as "generic" with the table form of GHASH. The work is done on a copy because the argument
    // is const.
    if (!record.Has(kCpuSse2)) {
        record.flags[kCpuPclmul] = 0;
        record.flags[kCpuXop] = 0;
        record.flags[kCpuAvx2] = 0;
    }
    // Keeps the adjusted record, so LeaCpuFeatures can show fewer features than the caller passed
    // in.
    g_features = record;

    const bool sse2 = record.Has(kCpuSse2);
    const bool clmul = sse2 && record.Has(kCpuPclmul);
    // Both slots must follow the same condition, because the hash function can only read a state
    // that the matching init prepared. For the same reason a GCM state should not be carried
    // across a rebinding that changes this choice.
    g_dispatch.gcmInit = clmul ? &GcmInitClmul : &GcmInitTable;
    g_dispatch.ghash = clmul ? &GhashClmul : &GhashTable;
    // Copies the whole set into the table, so a call costs one indirect jump and does not go
    // through a pointer to the set.
    g_dispatch.operations = sse2 ? kLeaSse2Set : kLeaGenericSet;
    g_dispatch.name = sse2 ? (clmul ? "sse2,pclmul" : "sse2") : "generic";
}

void init_simd()
{
    // Running this again after LeaBindImplementations replaces the chosen features with the probed
    // ones.
    CpuFeatures probed;
    ProbeCpuFeatures(probed);
    LeaBindImplementations(probed);
}

void LeaResetDispatch()
{
    // The name returns to the warning text too, but g_features keeps its last record. The next
    // call through a slot binds by probing, so a choice made earlier through
    // LeaBindImplementations is not restored.
    g_dispatch = kStubs;
}

const char* LeaImplementationName()
{
    // Does not go through a slot, so unlike the operations it never triggers a binding.
    return g_dispatch.name;
}

const CpuFeatures& LeaCpuFeatures()
{
    return g_features;
}

void LeaExpandKey(LeaKey* record, const std::uint8_t* key, std::uint32_t keyLength)
{
    g_dispatch.operations.expandKey(record, key, keyLength);
}

void LeaEcbEncrypt(std::uint8_t* output, const std::uint8_t* input, std::size_t length, const LeaKey* key)
{
    g_dispatch.operations.ecbEncrypt(output, input, length, key);
}

void LeaEcbDecrypt(std::uint8_t* output, const std::uint8_t* input, std::size_t length, const LeaKey* key)
{
    g_dispatch.operations.ecbDecrypt(output, input, length, key);
}

void LeaCbcEncrypt(std::uint8_t* output, const std::uint8_t* input, std::size_t length, const std::uint8_t* vector,
                   const LeaKey* key)
{
    g_dispatch.operations.cbcEncrypt(output, input, length, vector, key);
}

void LeaCbcDecrypt(std::uint8_t* output, const std::uint8_t* input, std::size_t length, const std::uint8_t* vector,
                   const LeaKey* key)
{
    g_dispatch.operations.cbcDecrypt(output, input, length, vector, key);
}

void LeaCtrEncrypt(std::uint8_t* output, const std::uint8_t* input, std::size_t length, std::uint8_t* counter,
                   const LeaKey* key)
{
    // The counter is not const, unlike the CBC and CFB vectors, so the bound operation can write
    // to it. The generic set binds one function to both CTR slots, since XOR with the same key
    // stream undoes itself.
    g_dispatch.operations.ctrEncrypt(output, input, length, counter, key);
}

void LeaCtrDecrypt(std::uint8_t* output, const std::uint8_t* input, std::size_t length, std::uint8_t* counter,
                   const LeaKey* key)
{
    g_dispatch.operations.ctrDecrypt(output, input, length, counter, key);
}

void LeaOfbEncrypt(std::uint8_t* output, const std::uint8_t* input, std::size_t length, std::uint8_t* vector,
                   const LeaKey* key)
{
    g_dispatch.operations.ofbEncrypt(output, input, length, vector, key);
}

void LeaOfbDecrypt(std::uint8_t* output, const std::uint8_t* input, std::size_t length, std::uint8_t* vector,
                   const LeaKey* key)
{
    g_dispatch.operations.ofbDecrypt(output, input, length, vector, key);
}

void LeaCfbEncrypt(std::uint8_t* output, const std::uint8_t* input, std::size_t length, const std::uint8_t* vector,
                   const LeaKey* key)
{
    g_dispatch.operations.cfbEncrypt(output, input, length, vector, key);
}

void LeaCfbDecrypt(std::uint8_t* output, const std::uint8_t* input, std::size_t length, const std::uint8_t* vector,
                   const LeaKey* key)
{
    g_dispatch.operations.cfbDecrypt(output, input, length, vector, key);
}

int LeaCmacInit(LeaCmacState* state, const std::uint8_t* key, std::uint32_t keyLength)
{
    return g_dispatch.operations.cmacInit(state, key, keyLength);
}

void LeaCmacUpdate(LeaCmacState* state, const std::uint8_t* data, std::size_t length)
{
    g_dispatch.operations.cmacUpdate(state, data, length);
}

int LeaCmacFinal(LeaCmacState* state, std::uint8_t* mac, std::size_t length)
{
    return g_dispatch.operations.cmacFinal(state, mac, length);
}

int LeaCcmEncrypt(std::uint8_t* output, std::uint8_t* tag, const std::uint8_t* input, std::size_t inputLength,
                  std::size_t tagLength, const std::uint8_t* nonce, std::size_t nonceLength, const std::uint8_t* aad,
                  std::size_t aadLength, const LeaKey* key)
{
    // The tag is an output here and comes second; in LeaCcmDecrypt it is an input and follows the
    // input length.
    return g_dispatch.operations.ccmEncrypt(output, tag, input, inputLength, tagLength, nonce, nonceLength, aad,
                                            aadLength, key);
}

int LeaCcmDecrypt(std::uint8_t* output, const std::uint8_t* input, std::size_t inputLength, const std::uint8_t* tag,
                  std::size_t tagLength, const std::uint8_t* nonce, std::size_t nonceLength, const std::uint8_t* aad,
                  std::size_t aadLength, const LeaKey* key)
{
    return g_dispatch.operations.ccmDecrypt(output, input, inputLength, tag, tagLength, nonce, nonceLength, aad,
                                            aadLength, key);
}

int LeaGcmInit(LeaGcmState* state, const std::uint8_t* key, std::uint32_t keyLength)
{
    // The form of GHASH is settled here for the life of the state; later hashing must go through
    // the matching ghash slot.
    return g_dispatch.gcmInit(state, key, keyLength);
}

void LeaGhash(std::uint8_t* accumulator, const std::uint8_t* data, std::size_t length, const LeaGcmState* state)
{
    // Also the way back in for the bound GCM operations, which hash through LeaDispatchedGhash and
    // so pass through the table a second time.
    g_dispatch.ghash(accumulator, data, length, state);
}

void LeaGcmSetIv(LeaGcmState* state, const std::uint8_t* iv, std::size_t ivLength)
{
    g_dispatch.operations.gcmSetIv(state, iv, ivLength);
}

void LeaGcmSetAad(LeaGcmState* state, const std::uint8_t* aad, std::size_t aadLength)
{
    g_dispatch.operations.gcmSetAad(state, aad, aadLength);
}

void LeaGcmEncrypt(LeaGcmState* state, std::uint8_t* output, const std::uint8_t* input, std::size_t length)
{
    g_dispatch.operations.gcmEncrypt(state, output, input, length);
}

void LeaGcmDecrypt(LeaGcmState* state, std::uint8_t* output, const std::uint8_t* input, std::size_t length)
{
    g_dispatch.operations.gcmDecrypt(state, output, input, length);
}

int LeaGcmFinal(LeaGcmState* state, std::uint8_t* tag, std::size_t tagLength)
{
    return g_dispatch.operations.gcmFinal(state, tag, tagLength);
}

} // namespace Crypto
