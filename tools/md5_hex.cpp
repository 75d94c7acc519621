/*
 * Writes a digest as text, two digits a byte, high half first: 0xA7 gives "a7".
 */
#include "md5.h"

std::string Md5ToHex(const Md5Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(32);
    for (uint8_t byte : digest) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 15]);
    }
    return text;
}
