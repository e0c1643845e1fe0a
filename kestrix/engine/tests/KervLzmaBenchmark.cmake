# Counting copies of the Kerv decoder and of the LZMA SDK's decoder for the
# Kerv-against-LZMA benchmark: each binary decision of their range decoders
# adds one to a global count. The copies are renamed, so the benchmark times
# the real decoders and counts with the copies.
set(kestrix_counted_dir ${CMAKE_CURRENT_BINARY_DIR}/counted-decoders)

file(READ ${LZMA_SDK_DIR}/LzmaDec.c kestrix_lzma_source)
string(REPLACE "#define IF_BIT_0(p) ttt = *(p);" "#define IF_BIT_0(p) ++g_countedDecisions; ttt = *(p);"
    kestrix_lzma_source "${kestrix_lzma_source}")
# The direct bits of long distances (the first of two such loops; the second
# is the dry run near the end of the input).
string(FIND "${kestrix_lzma_source}" "range >>= 1;" kestrix_direct_bits)
string(SUBSTRING "${kestrix_lzma_source}" 0 ${kestrix_direct_bits} kestrix_head)
string(SUBSTRING "${kestrix_lzma_source}" ${kestrix_direct_bits} -1 kestrix_tail)
string(REGEX REPLACE "^range >>= 1;" "range >>= 1; ++g_countedDecisions;" kestrix_tail "${kestrix_tail}")
set(kestrix_renames "")
foreach(name LzmaDec_InitDicAndState LzmaDec_Init LzmaDec_DecodeToDic LzmaDec_DecodeToBuf LzmaDec_FreeProbs
             LzmaDec_Free LzmaProps_Decode LzmaDec_AllocateProbs LzmaDec_Allocate LzmaDecode)
    string(APPEND kestrix_renames "#define ${name} Counted_${name}\n")
endforeach()
file(CONFIGURE OUTPUT ${kestrix_counted_dir}/CountedLzmaDec.c CONTENT
    "/* Generated from the LZMA SDK's LzmaDec.c with decision counting. */\nextern unsigned long long g_countedDecisions;\n${kestrix_renames}${kestrix_head}${kestrix_tail}" @ONLY)

file(READ ${CMAKE_CURRENT_SOURCE_DIR}/KervDecoder.cpp kestrix_kerv_source)
string(REPLACE "const uint32_t split = Unit(bits) * cell;" "++g_countedKervDecisions; const uint32_t split = Unit(bits) * cell;"
    kestrix_kerv_source "${kestrix_kerv_source}")
string(REPLACE "const uint32_t unit = Unit(bits);" "g_countedKervDecisions += bits; const uint32_t unit = Unit(bits);"
    kestrix_kerv_source "${kestrix_kerv_source}")
file(CONFIGURE OUTPUT ${kestrix_counted_dir}/CountedKervDecoder.cpp CONTENT
    "// Generated from KervDecoder.cpp with decision counting.\nextern unsigned long long g_countedKervDecisions;\n#define KervDecoder CountedKervDecoder\n${kestrix_kerv_source}
bool CountedKervDecodeAll(const uint8_t* packed, size_t packedSize, uint8_t* output, size_t outputSize)
{
    CountedKervDecoder decoder;
    size_t left = outputSize;
    for (;;) {
        const int result = decoder.Decode(packed, packedSize, output, left);
        if (result != CountedKervDecoder::kOk || (packedSize == 0 && left == 0))
            return result == CountedKervDecoder::kEnd;
    }
}
" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${LZMA_SDK_DIR}/LzmaDec.c ${CMAKE_CURRENT_SOURCE_DIR}/KervDecoder.cpp)

add_library(kestrix_counted_decoders STATIC
    ${kestrix_counted_dir}/CountedLzmaDec.c ${kestrix_counted_dir}/CountedKervDecoder.cpp)
target_compile_definitions(kestrix_counted_decoders PRIVATE _7ZIP_ST)
target_compile_options(kestrix_counted_decoders PRIVATE -w)
target_link_libraries(kestrix_counted_decoders PUBLIC kestrix_engine lzma_sdk)
# The benchmark program is made after this file is read.
cmake_language(DEFER CALL target_link_libraries kestrix_engine_KervLzmaBenchmark PRIVATE kestrix_counted_decoders)
