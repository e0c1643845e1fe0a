#include "formats/KervX86Filter.h"

namespace NKerv {

namespace {

// Both directions examine the same positions: a converted operand keeps a high
// byte of 00 or FF, and every E8/E9 skips its four operand bytes either way.
template <bool encode>
void Convert(uint8_t* data, size_t size)
{
    if (size < 5)
        return;
    for (size_t i = 0; i < size - 4;) {
        if ((data[i] & 0xFE) != 0xE8) {
            ++i;
            continue;
        }
        uint8_t* operand = data + i + 1;
        if (operand[3] == 0x00 || operand[3] == 0xFF) {
            uint32_t value = static_cast<uint32_t>(operand[0]) | static_cast<uint32_t>(operand[1]) << 8 |
                             static_cast<uint32_t>(operand[2]) << 16 | static_cast<uint32_t>(operand[3]) << 24;
            const uint32_t position = static_cast<uint32_t>(i);
            value = encode ? value + position : value - position;
            // Only 25 bits carry the offset; bit 24 is spread over the high byte.
            value = (value & 0x01000000) ? (value | 0xFF000000u) : (value & 0x00FFFFFFu);
            operand[0] = static_cast<uint8_t>(value);
            operand[1] = static_cast<uint8_t>(value >> 8);
            operand[2] = static_cast<uint8_t>(value >> 16);
            operand[3] = static_cast<uint8_t>(value >> 24);
        }
        i += 5;
    }
}

}  // namespace

void X86FilterEncode(uint8_t* data, size_t size)
{
    Convert<true>(data, size);
}

void X86FilterDecode(uint8_t* data, size_t size)
{
    Convert<false>(data, size);
}

}  // namespace NKerv
