/*
 * Converts between bytes and hex or plain text, so that tests can compare binary results as
 * readable strings; the hex output is lower case.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace CryptoTest {

inline std::vector<std::uint8_t> FromHex(std::string_view hex)
{
    auto nibble = [](char c) {
        // Setting bit 0x20 folds upper case to lower, so 'F' and 'f' both give 15. Characters
        // other than hex digits are not detected.
        return std::uint8_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    };
    std::vector<std::uint8_t> bytes;
    // An odd digit at the end is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(std::uint8_t(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    return bytes;
}

inline std::string ToHex(const std::uint8_t* data, std::size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

inline std::string ToHex(const std::vector<std::uint8_t>& bytes)
{
    return ToHex(bytes.data(), bytes.size());
}

inline std::vector<std::uint8_t> Bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

} // namespace CryptoTest
