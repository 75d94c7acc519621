// A FLAC stream writer for test fixtures.
//
// It writes byte-exact frames with any header code, every channel assignment, every
// subframe type and order, wasted bits, PARTITIONED_RICE and PARTITIONED_RICE2 with
// forced or chosen Rice parameters and escaped partitions, and deliberate damage. It
// computes residuals with exactly the decoder's prediction arithmetic (32-bit wrapping,
// or 64-bit where the decoder restores in 64 bits), so whatever it writes decodes back to
// the samples it was given. Invalid requests (a residual that no coding can carry, samples
// that do not fit their width) throw std::invalid_argument.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "flac_crc.h"  // HeaderCrc8, FrameCrc16
#include "stream_info.h"

namespace flac_writer {

// One vector of samples per channel, all of the same length (the block size).
using Channels = std::vector<std::vector<int32_t>>;

constexpr int AUTO = -1;

// Most-significant-bit-first bit packing.
class BitWriter {
  public:
    void Put(uint64_t value, uint32_t bits);       // the low `bits` bits, 0..64
    void PutSigned(int64_t value, uint32_t bits);  // two's complement in `bits` bits
    void PutUnary(uint64_t zeros);                 // `zeros` 0 bits, then a 1
    void AlignToByte();                            // zero padding
    uint64_t BitCount() const { return bytes_.size() * 8 + pendingBits_; }
    std::vector<uint8_t>& Bytes() { return bytes_; }  // complete bytes only

  private:
    std::vector<uint8_t> bytes_;
    uint32_t pending_ = 0;
    uint32_t pendingBits_ = 0;
};

enum class SubframeType { CONSTANT, VERBATIM, FIXED, LPC, AUTO };

struct PartitionPlan {
    int parameter = AUTO;   // the Rice parameter field as written (AUTO: the cheapest)
    int escapeBits = AUTO;  // >= 0: an escaped partition of this raw width
};

struct SubframePlan {
    SubframeType type = SubframeType::AUTO;
    // FIXED 0..4, LPC 1..32. For AUTO: the highest LPC order tried (0: FIXED only).
    uint32_t order = 0;
    // Wasted bits (AUTO: as many as the samples allow). A count above the width writes
    // the subframe header only, a negative-width subframe.
    int wastedBits = 0;
    uint32_t precision = 12;  // LPC coefficient precision, 1..15; 16 writes the reserved code 15
    int shift = AUTO;         // LPC shift -16..15; AUTO derives it from the coefficients
    std::vector<int32_t> coefficients;      // LPC coefficients; empty: estimated from the signal
    uint32_t method = 0;                    // 0 PARTITIONED_RICE, 1 PARTITIONED_RICE2, 2/3 reserved
    int partitionOrder = AUTO;              // 0..15 (AUTO: the cheapest up to 8)
    std::vector<PartitionPlan> partitions;  // per partition; missing entries are AUTO
    std::vector<int32_t> residual;          // non-empty: written instead of the computed one
    int typeCode = AUTO;                    // the 6-bit type code written (e.g. a reserved one)
    bool paddingBit = false;                // sets the reserved top bit of the subframe header
};

struct FramePlan {
    bool variableBlockSize = false;  // blocking strategy bit: number is a sample number
    uint64_t number = 0;             // frame number or sample number
    uint32_t numberBytes = 0;        // 0: the shortest coding; 1..7: exactly this many bytes
    int blockSizeCode = AUTO;        // 0..15
    uint32_t headerBlockSize = 0;    // the block size the header states (0: the samples')
    uint32_t sampleRate = 44100;
    // 0..15; 12..14 write the sample rate field (AUTO: the rate's code, 0 for a rate that
    // no code carries, which defers to STREAMINFO).
    int sampleRateCode = AUTO;
    int channelCode = AUTO;          // 0..15; 8/9/10 decorrelate left/right (AUTO: independent)
    uint32_t bitsPerSample = 16;     // 4..32
    int sampleSizeCode = AUTO;       // 0..7 (AUTO: the depth's code, 0 for 4..32 bits without one)
    bool reservedSyncBit = false;    // second sync byte 0xFA/0xFB
    bool reservedHeaderBit = false;  // bit 0 of the fourth header byte
    bool badCrc8 = false;
    bool badCrc16 = false;
    // Per channel (after decorrelation); missing entries are AUTO.
    std::vector<SubframePlan> subframes;
};

// One complete frame for the given samples (left/right for channel codes 8 to 10).
std::vector<uint8_t> WriteFrame(const FramePlan& frame, const Channels& channels);

// The subframe signals the frame carries: the input, or side/mid for codes 8 to 10.
std::vector<std::vector<int64_t>> Decorrelate(const Channels& channels, int channelCode);

// --- Whole streams ---

// The container's STREAMINFO record (container/stream_info.h) serves the writer too.
using StreamInfo = ::StreamInfo;

struct MetadataBlock {
    uint32_t type = 1;  // 1 PADDING, 4 VORBIS_COMMENT, ...
    std::vector<uint8_t> data;
};

// "fLaC", STREAMINFO, then the other blocks (the last one flagged as last).
std::vector<uint8_t> WriteStreamHeader(const StreamInfo& info, const std::vector<MetadataBlock>& others);

// A VORBIS_COMMENT block body with a vendor string and NAME=value comments.
std::vector<uint8_t> VorbisComment(const std::string& vendor, const std::vector<std::string>& comments);

struct EncodeOptions {
    uint32_t sampleRate = 44100;
    uint32_t bitsPerSample = 16;
    // Block sizes in order, repeated to the end of the signal; one entry: fixed blocking.
    std::vector<uint32_t> blockSizes{4096};
    bool variableBlockSize = false;  // number frames by their first sample
    int channelCode = AUTO;          // AUTO: the cheapest stereo assignment for two channels
    uint32_t maxLpcOrder = 8;
    // Called for each frame before it is written, to force choices.
    std::function<void(uint32_t frameIndex, uint64_t firstSample, uint32_t blockSize, FramePlan& frame)>
        adjust;
};

struct EncodedStream {
    std::vector<std::vector<uint8_t>> frames;  // one entry per frame
    StreamInfo info;                           // sizes, totals and MD5 filled in
    std::vector<uint8_t> Frames() const;       // the frames back to back
};

EncodedStream EncodeStream(const Channels& signal, const EncodeOptions& options);

// --- Samples and digests ---

// Interleaved little-endian two's complement in (bits + 7) / 8 bytes.
std::vector<uint8_t> NativePcm(const Channels& channels, uint32_t bitsPerSample);
// Interleaved signed 16-bit little-endian, shifted to 16 bits with truncation.
std::vector<uint8_t> S16Pcm(const Channels& channels, uint32_t bitsPerSample);
std::array<uint8_t, 16> Md5(const uint8_t* data, size_t size);
// Lower-case hexadecimal MD5, as the test bench manifest writes it.
std::string Md5Hex(const uint8_t* data, size_t size);
std::string Md5Hex(const std::vector<uint8_t>& bytes);

// --- Container and damage ---

// Offset of the first frame: past an ID3v2 tag, "fLaC" and the metadata blocks.
size_t FirstFrameOffset(const std::vector<uint8_t>& file);
// The file from its first frame on.
std::vector<uint8_t> Frames(const std::vector<uint8_t>& file);
// The bytes from "fLaC" up to the first frame: the marker and the metadata blocks
// (empty for a file without the marker).
std::vector<uint8_t> StreamHeader(const std::vector<uint8_t>& file);
// The fields of the 34 bytes of a STREAMINFO block.
StreamInfo ParseStreamInfo(const uint8_t* bytes);
// The file's STREAMINFO when its first metadata block is one; otherwise all zeros.
StreamInfo ReadStreamInfo(const std::vector<uint8_t>& file);

// Variants of a file with "fLaC" at its start: its SEEKTABLE turned into PADDING, its
// STREAMINFO sample count set to 0 (unknown), and an ID3v2 tag of tagBytes in front.
std::vector<uint8_t> WithoutSeekTable(std::vector<uint8_t> file);
std::vector<uint8_t> WithUnknownTotal(std::vector<uint8_t> file);
std::vector<uint8_t> WithId3Tag(const std::vector<uint8_t>& file, size_t tagBytes);

void FlipBit(std::vector<uint8_t>& bytes, size_t bitPosition);
std::vector<uint8_t> Truncated(const std::vector<uint8_t>& bytes, size_t size);
std::vector<uint8_t> Inserted(const std::vector<uint8_t>& bytes, size_t position,
                              const std::vector<uint8_t>& junk);

}  // namespace flac_writer
