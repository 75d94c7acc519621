// The frame decoder's records and its decode call.
//
// One FrameDecoder holds the whole state of one stream. FrameDecoderDecode takes a
// window of compressed bytes and a window of output memory, decodes as many whole
// FLAC frames as both allow, and reports progress through the two windows.
//
// The engine's public interface is this header, frame_header.h (the sync search and
// the frame header reader, for probing frames) with the bit_reader.h it needs, the
// channel masks of FLAC's channel orders (channel_masks.h), and the allocation seam
// engine_memory.h. The other headers are internal to the engine and
// its tests.
#pragma once

#include <cstdint>

// Result codes of FrameDecoderDecode and of the engine's other procedures. DECODE_OK,
// success, comes from the calls other than decoding and from inside the engine.
enum : int {
    DECODE_OK = 0,
    DECODE_OUTPUT_FULL = 1,
    DECODE_NEED_DATA = 2,
    DECODE_BAD_FRAME = 3,
    // A frame decoded whole (its CRC-16 matches) but has another shape than the one set
    // with FrameDecoderSetOutputShape: none of it is written; it is consumed and stays
    // pending until a shape it fits is set (FrameDecoderReset drops it).
    DECODE_FORMAT_CHANGE = 4,
    DECODE_NO_MEMORY = 6,
    DECODE_INVALID = 7,
};

constexpr uint32_t MAX_CHANNELS = 8;

// The depths the format allows: 4 to 32 bits per sample.
constexpr uint32_t MIN_BITS_PER_SAMPLE = 4;
constexpr uint32_t MAX_BITS_PER_SAMPLE = 32;

enum : uint32_t {
    CHANNEL_ASSIGNMENT_INDEPENDENT = 0,
    CHANNEL_ASSIGNMENT_LEFT_SIDE = 1,
    CHANNEL_ASSIGNMENT_RIGHT_SIDE = 2,
    CHANNEL_ASSIGNMENT_MID_SIDE = 3,
};

enum : uint32_t {
    FRAME_NUMBER_TYPE_FRAME_NUMBER = 0,
    FRAME_NUMBER_TYPE_SAMPLE_NUMBER = 1,
};

enum : uint32_t {
    SUBFRAME_CONSTANT = 0,
    SUBFRAME_VERBATIM = 1,
    SUBFRAME_FIXED = 2,
    SUBFRAME_LPC = 3,
};

enum : uint32_t {
    PARTITIONED_RICE = 0,
    PARTITIONED_RICE2 = 1,
};

// How WritePendingPcm stores samples.
enum : uint32_t {
    // Signed 16-bit little-endian, whatever the frame's depth (the default).
    PCM_FORMAT_S16 = 0,
    // The frame's own depth: little-endian two's complement in (bits + 7) / 8 bytes.
    PCM_FORMAT_NATIVE = 1,
    // The same containers with each value left-justified in its container's top bits.
    PCM_FORMAT_LEFT_JUSTIFIED = 2,
    // 32-bit little-endian IEEE floats: each value divided by 2^(bits - 1).
    PCM_FORMAT_FLOAT = 3,
    PCM_FORMAT_COUNT = 4,
};

// The kernel sets: the per-sample loops (LPC restoration, stereo decorrelation, PCM
// packing) a decoder runs. All give the same output; the scalar set is portable and the
// reference, the others exist in x86 builds for the processors that have them.
enum : uint32_t {
    KERNEL_SET_SCALAR = 0,
    KERNEL_SET_SSE2 = 1,
    KERNEL_SET_SSE41 = 2,
    KERNEL_SET_AVX2 = 3,
    KERNEL_SET_COUNT = 4,
};

struct KernelTable;

// What the stream's STREAMINFO gives the frames whose header defers to it (sample-rate
// code 0, sample-size code 0); 0 where it is not known, and such frames are rejected.
struct StreamDefaults {
    uint32_t sampleRate;
    uint32_t bitsPerSample;
};

// What the caller's output holds: the channel count, rate and depth a frame must have
// to be written; 0 in a field admits any value.
struct FrameShape {
    uint32_t channels;
    uint32_t sampleRate;
    uint32_t bitsPerSample;
};

struct FrameHeader {
    uint32_t blockSize;
    uint32_t sampleRate;
    uint32_t channels;
    uint32_t channelAssignment;
    uint32_t bitsPerSample;
    uint32_t numberType;
    uint64_t number;
};

// Growing per-channel storage of partitioned-Rice parameters.
struct RicePartitionStore {
    uint32_t* parameters;
    uint32_t* rawBits;
    uint32_t capacityOrder;
};

struct SubframeConstant {
    int32_t value;
};

struct SubframeVerbatim {
    const int32_t* data;
};

struct SubframeFixed {
    uint32_t residualMethod;
    uint32_t partitionOrder;
    RicePartitionStore* riceStore;
    uint32_t order;
    int32_t warmup[4];
    int32_t* residual;
};

struct SubframeLpc {
    uint32_t residualMethod;
    uint32_t partitionOrder;
    RicePartitionStore* riceStore;
    uint32_t order;
    uint32_t precision;
    int32_t shift;
    int32_t coefficients[32];
    int32_t warmup[32];
    int32_t* residual;
};

struct SubframeRecord {
    uint32_t type;
    union {
        SubframeConstant constant;
        SubframeVerbatim verbatim;
        SubframeFixed fixed;
        SubframeLpc lpc;
    } params;
    uint32_t wastedBits;
};

struct FrameDecoder {
    int32_t* channelSamples[MAX_CHANNELS];
    int32_t* residualBuffers[MAX_CHANNELS];
    RicePartitionStore riceContents[MAX_CHANNELS];
    uint32_t allocatedBlockSize;
    uint32_t allocatedChannels;
    // The 33-bit side channel of a 32-bit stereo frame, in 64 bits; made for such frames
    // only, for allocatedSideBlockSize samples.
    int64_t* sideSamples;
    uint32_t allocatedSideBlockSize;
    FrameHeader frameHeader;
    SubframeRecord subframes[MAX_CHANNELS];
    uint32_t pendingSamples;
    uint32_t pendingOutput;
    // PCM_FORMAT_S16 unless FrameDecoderSetPcmFormat chose otherwise; kept across reset.
    uint32_t pcmFormat;
    // Zero unless FrameDecoderSetStreamInfo gave them; kept across reset.
    StreamDefaults streamDefaults;
    // The kernel set's loops (kernel_table.h), chosen at creation; kept across reset.
    const KernelTable* kernels;
    uint32_t kernelSet;
    // Zero (any shape) unless FrameDecoderSetOutputShape gave it; kept across reset.
    FrameShape outputShape;
};

// Compressed bytes lent to one decode call.
struct InputWindow {
    const uint8_t* data;
    uint32_t size;
    uint32_t consumed;
};

// Output memory lent to one decode call.
struct PcmWindow {
    uint8_t* base;
    uint32_t capacity;
    uint32_t written;
};

FrameDecoder* FrameDecoderCreate();
int FrameDecoderDestroy(FrameDecoder* decoder);
int FrameDecoderReset(FrameDecoder* decoder);

// Decodes from input->data + input->consumed into output->base + output->written.
int FrameDecoderDecode(FrameDecoder* decoder, InputWindow* input, PcmWindow* output);

// The same for a caller that knows every frame of the stream ends within largestFrame
// bytes of its sync code (STREAMINFO's largest frame): a candidate frame is parsed only
// when that many bytes follow its sync code in the window, so that no call spends work on
// a frame the window cuts; the call stops at the first sync code with fewer, which stays
// unconsumed, as at a frame that runs out. A frame longer than the bound (a STREAMINFO
// that understates it) can still run out, like one of FrameDecoderDecode. 0: no bound.
int FrameDecoderDecodeBounded(FrameDecoder* decoder, InputWindow* input, PcmWindow* output,
                              uint32_t largestFrame);

// The same for a caller that knows no more input will follow (end of file, drain):
// a candidate frame that runs out of input is rejected like a damaged one and the
// search goes on behind its sync code, so everything decodable is decoded.
int FrameDecoderDecodeFinal(FrameDecoder* decoder, InputWindow* input, PcmWindow* output);

// Chooses the sample layout of later writes (one of the PCM_FORMAT_ values).
// Returns DECODE_OK, or DECODE_INVALID for a null decoder or an unknown format.
int FrameDecoderSetPcmFormat(FrameDecoder* decoder, uint32_t format);

// The largest size the format allows the frame whose sync code is the first byte of data
// (size bytes, at least its header): every channel VERBATIM at its width, which is how
// an encoder stores samples that do not compress. Frames that defer to STREAMINFO take
// the decoder's values. 0 when no usable frame header starts there.
uint32_t FrameDecoderLargestFrame(const FrameDecoder* decoder, const uint8_t* data, uint32_t size);

// The last offset in from .. size - 2 where a frame header the decoder can read begins
// whole (FrameDecoderLargestFrame is not 0 there), or size when there is none. A caller
// that gathers input can show a decode call the bytes before it: the frames there
// decode whole, and the frame from there on is not parsed before it can complete.
uint32_t FrameDecoderLastFrameStart(const FrameDecoder* decoder, const uint8_t* data, uint32_t size,
                                    uint32_t from);

// Gives the stream's sample rate and depth from its STREAMINFO, for the frames whose
// header defers to them; 0 leaves a value unknown. Returns DECODE_OK, or DECODE_INVALID
// for a null decoder or a depth outside 4..32 (nothing changes then).
int FrameDecoderSetStreamInfo(FrameDecoder* decoder, uint32_t sampleRate, uint32_t bitsPerSample);

// Switches the decoder to a kernel set (KERNEL_SET_*), for tests and benchmarks; a new
// decoder has the most capable set available. Returns DECODE_OK, or DECODE_INVALID for
// a null decoder or a set that is not available (the decoder keeps its set).
int FrameDecoderSelectKernels(FrameDecoder* decoder, uint32_t set);

// True when this build has the set and this processor runs it.
bool FrameDecoderKernelSetAvailable(uint32_t set);

// The set a new decoder takes: the most capable available one (tests may prefer another,
// kernel_preference.h).
uint32_t FrameDecoderDefaultKernelSet();

// The frame CRC-16 register crc continued over count bytes, as the set computes it (the
// portable kernel for a set that is not available). For callers without a decoder, which
// pick theirs once and keep it.
using Crc16Function = uint32_t (*)(uint32_t crc, const uint8_t* data, uint32_t count);
Crc16Function FrameDecoderCrc16Function(uint32_t set);

// "scalar", "sse2", "sse41", "avx2"; "unknown" for any other value.
const char* FrameDecoderKernelSetName(uint32_t set);

// Sets the shape the caller's output has been negotiated for (0 in a field admits any
// value). A decoded frame of another shape ends the call with DECODE_FORMAT_CHANGE and
// waits; a damaged frame of another shape is silence of its block size in this shape.
// Returns DECODE_OK, or DECODE_INVALID for a null decoder.
int FrameDecoderSetOutputShape(FrameDecoder* decoder, uint32_t channels, uint32_t sampleRate,
                               uint32_t bitsPerSample);

// The shape of the frame whose samples are pending (the one a DECODE_FORMAT_CHANGE
// waits with). Returns DECODE_OK, DECODE_NEED_DATA when nothing is pending (*shape is
// then all zeros), or DECODE_INVALID for a null argument.
int FrameDecoderPendingShape(const FrameDecoder* decoder, FrameShape* shape);
