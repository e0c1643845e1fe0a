// The x86 call filter of Kerv blocks: the operands of E8 (call) and E9 (jmp)
// whose high byte is 00 or FF are relative offsets in code; the encoder turns
// them into offsets from the block start, which repeat and compress better, and
// the decoder turns them back. Positions count from each block's first byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace NKerv {

void X86FilterEncode(uint8_t* data, size_t size);
void X86FilterDecode(uint8_t* data, size_t size);

}  // namespace NKerv
