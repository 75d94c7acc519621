/*
 * Compares the MD5 and byte count gathered by the sink with the manifest's values, and describes
 * both when either differs.
 */
#include "output_digest.h"

namespace bench {

std::string OutputDigest::Mismatch(const testbench::Entry& entry, bool native) {
    const std::string md5 = Md5ToHex(md5_.Finish());
    const std::string& expected = native ? entry.nativeMd5 : entry.s16Md5;
    // Bits round up to whole bytes: 20 bits give (20 + 7) / 8 = 3.
    const uint64_t width = native ? (entry.bitsPerSample + 7) / 8 : 2;
    const uint64_t expectedBytes = entry.totalSamples * entry.channels * width;
    if (md5 == expected && bytes_ == expectedBytes) return "";
    return entry.path + (native ? " native" : " 16-bit") + " output: MD5 " + md5 + ", " +
           std::to_string(bytes_) + " bytes; expected " + expected + ", " +
           std::to_string(expectedBytes) + " bytes";
}

}  // namespace bench
