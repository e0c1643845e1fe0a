# Counting copies of the Kerv decoder and of the LZMA SDK's decoder for the
# Kerv-against-LZMA benchmark: each binary decision of their range decoders
# adds one to a global count. The copies are renamed, so the benchmark times
# the real decoders and counts with the copies.
set(formats_counted_dir ${CMAKE_CURRENT_BINARY_DIR}/counted-decoders)

file(READ ${LZMA_SDK_DIR}/LzmaDec.c formats_lzma_source)
string(REPLACE "#define IF_BIT_0(p) ttt = *(p);" "#define IF_BIT_0(p) ++g_countedDecisions; ttt = *(p);"
    formats_lzma_source "${formats_lzma_source}")
# The direct bits of long distances (the first of two such loops; the second
# is the dry run near the end of the input).
string(FIND "${formats_lzma_source}" "range >>= 1;" formats_direct_bits)
string(SUBSTRING "${formats_lzma_source}" 0 ${formats_direct_bits} formats_head)
string(SUBSTRING "${formats_lzma_source}" ${formats_direct_bits} -1 formats_tail)
string(REGEX REPLACE "^range >>= 1;" "range >>= 1; ++g_countedDecisions;" formats_tail "${formats_tail}")
set(formats_renames "")
foreach(name LzmaDec_InitDicAndState LzmaDec_Init LzmaDec_DecodeToDic LzmaDec_DecodeToBuf LzmaDec_FreeProbs
             LzmaDec_Free LzmaProps_Decode LzmaDec_AllocateProbs LzmaDec_Allocate LzmaDecode)
    string(APPEND formats_renames "#define ${name} Counted_${name}\n")
endforeach()
file(CONFIGURE OUTPUT ${formats_counted_dir}/CountedLzmaDec.c CONTENT
    "/* Generated from the LZMA SDK's LzmaDec.c with decision counting. */\nextern unsigned long long g_countedDecisions;\n${formats_renames}${formats_head}${formats_tail}" @ONLY)

file(READ ${CMAKE_CURRENT_SOURCE_DIR}/KervDecoder.cpp formats_kerv_source)
string(REPLACE "const uint32_t split = Unit(bits) * cell;" "++g_countedKervDecisions; const uint32_t split = Unit(bits) * cell;"
    formats_kerv_source "${formats_kerv_source}")
string(REPLACE "const uint32_t unit = Unit(bits);" "g_countedKervDecisions += bits; const uint32_t unit = Unit(bits);"
    formats_kerv_source "${formats_kerv_source}")
file(CONFIGURE OUTPUT ${formats_counted_dir}/CountedKervDecoder.cpp CONTENT
    "// Generated from KervDecoder.cpp with decision counting.\nextern unsigned long long g_countedKervDecisions;\n#define KervDecoder CountedKervDecoder\n${formats_kerv_source}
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

add_library(formats_counted_decoders STATIC
    ${formats_counted_dir}/CountedLzmaDec.c ${formats_counted_dir}/CountedKervDecoder.cpp)
target_compile_definitions(formats_counted_decoders PRIVATE _7ZIP_ST)
target_compile_options(formats_counted_decoders PRIVATE -w)
target_link_libraries(formats_counted_decoders PUBLIC formats lzma_sdk)
# The benchmark program is made after this file is read.
cmake_language(DEFER CALL target_link_libraries formats_KervLzmaBenchmark PRIVATE formats_counted_decoders)
