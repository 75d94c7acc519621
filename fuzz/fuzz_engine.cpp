// Feeds arbitrary bytes to the frame decoder the way a streaming caller does: windows
// of fuzzer-chosen sizes, the unconsumed bytes kept at the front of the next window,
// output windows of fuzzer-chosen capacities, final windows at the end. Checks the
// window accounting and the pending-output state after every call, that every call
// makes progress, and that the PCM equals that of one whole-stream decode.
//
// Input layout: 4 control bytes, then the compressed stream.
//   byte 0  bits 0 and 7: the PCM format, bit 0 + 2 x bit 7 (PCM_FORMAT_S16, _NATIVE,
//           _LEFT_JUSTIFIED, _FLOAT)
//           bits 1-5: STREAMINFO's depth for frames that defer to it: 0 none, 1-29 give
//           4 to 32 bits, 30 and 31 a depth the decoder must refuse
//           bit 6: STREAMINFO's rate (705,600 Hz) for frames that defer to it
//   byte 1  input chunks of 1 .. 2^(byte1 % 17) bytes (doubled after each window
//           that made no progress)
//   byte 2  output capacities of MIN_CAPACITY .. MIN_CAPACITY + 2^(byte2 % 19) bytes
//   byte 3  seed of the size sequence; modulo 4 also the kernel set of the chunked decode
//           (KERNEL_SET_*, the decoder's own where this machine lacks it), which must give
//           what the whole-stream decode with the scalar set gives; bit 7 also sets an
//           output shape (2 channels, 44,100 Hz, 16 bits) that each format change
//           replaces with the waiting frame's; bits 2-6, when not 0, bound the chunked
//           decode's calls by a largest frame of 2^(bits % 17) bytes, which a frame may
//           exceed
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "frame_decoder.h"
#include "fuzz_entry.h"
#include "pcm_writer.h"

namespace {

// The largest sample frame: 8 channels of 32-bit native samples. Every output window
// has room for one, so a decoder with pending output always makes progress.
constexpr uint32_t MIN_CAPACITY = 8 * 4;
// A few header bytes can describe megabytes of samples; decoding stops past this much
// PCM so that every input runs in bounded time and memory.
constexpr size_t PCM_LIMIT = 2u << 20;

// A small deterministic generator for the chunk and capacity sequence.
struct Sizes {
    uint32_t state;
    uint32_t Next(uint32_t range) {
        state = state * 1664525u + 1013904223u;
        return range ? (state >> 8) % range : 0;
    }
};

uint32_t BytesPerSampleFrame(const FrameDecoder& decoder, uint32_t format) {
    return decoder.frameHeader.channels * PcmBytesPerSample(format, decoder.frameHeader.bitsPerSample);
}

// One decode call with every check of the window accounting and the pending state.
// bound: a largest frame for a bounded call (0: FrameDecoderDecode).
int CheckedDecode(FrameDecoder* decoder, uint32_t format, bool final, uint32_t bound, InputWindow& in,
                  PcmWindow& out) {
    const uint32_t sizeBefore = in.size, capacityBefore = out.capacity;
    const uint32_t consumedBefore = in.consumed, writtenBefore = out.written;
    const int result = final        ? FrameDecoderDecodeFinal(decoder, &in, &out)
                       : bound != 0 ? FrameDecoderDecodeBounded(decoder, &in, &out, bound)
                                    : FrameDecoderDecode(decoder, &in, &out);

    Check(result == DECODE_OUTPUT_FULL || result == DECODE_NEED_DATA || result == DECODE_BAD_FRAME ||
              result == DECODE_FORMAT_CHANGE,
          "result is one of the data results");
    Check(in.size == sizeBefore && out.capacity == capacityBefore, "the window sizes are left alone");
    Check(in.consumed >= consumedBefore && in.consumed <= in.size,
          "consumed moves forward, never past size");
    Check(out.written >= writtenBefore && out.written <= out.capacity,
          "written moves forward, never past capacity");
    if (format == PCM_FORMAT_S16) Check((out.written - writtenBefore) % 2 == 0, "whole 16-bit samples");
    if (format == PCM_FORMAT_FLOAT) Check((out.written - writtenBefore) % 4 == 0, "whole floats");

    Check((decoder->pendingOutput != 0) == (decoder->pendingSamples != 0),
          "pending flag agrees with the count");
    if (decoder->pendingOutput) {
        Check(result == DECODE_OUTPUT_FULL || result == DECODE_FORMAT_CHANGE,
              "pending output only after a full window or with a format change");
        Check(decoder->pendingSamples <= decoder->frameHeader.blockSize,
              "pending samples within the block");
        Check(decoder->frameHeader.channels >= 1 && decoder->frameHeader.channels <= MAX_CHANNELS,
              "pending frame has a valid channel count");
        Check(decoder->frameHeader.bitsPerSample >= MIN_BITS_PER_SAMPLE &&
                  decoder->frameHeader.bitsPerSample <= MAX_BITS_PER_SAMPLE,
              "pending frame has a valid depth");
    }
    if (result == DECODE_FORMAT_CHANGE) {
        FrameShape shape{};
        Check(FrameDecoderPendingShape(decoder, &shape) == DECODE_OK,
              "a format change waits with a frame");
        Check(shape.channels != decoder->outputShape.channels ||
                  shape.sampleRate != decoder->outputShape.sampleRate ||
                  shape.bitsPerSample != decoder->outputShape.bitsPerSample,
              "the waiting frame has another shape");
    }
    if (result == DECODE_OUTPUT_FULL) {
        Check(out.capacity - out.written < BytesPerSampleFrame(*decoder, format),
              "a full window has no room for another sample frame");
    }
    return result;
}

// Decodes the whole stream; chunk and capacity 0 mean one window over everything and
// output windows of 1 MiB.
// STREAMINFO's values as byte 0 chooses them.
struct StreamChoice {
    uint32_t sampleRate;
    uint32_t bitsPerSample;
    bool refused;  // a depth outside 4..32, which leaves the decoder without one
};

StreamChoice ChooseStream(uint8_t control) {
    const uint32_t depthCode = (control >> 1) & 0x1Fu;
    StreamChoice choice{(control & 0x40u) ? 705600u : 0u, 0, depthCode >= 30};
    if (depthCode >= 1 && depthCode <= 29) choice.bitsPerSample = depthCode + 3;
    if (choice.refused) choice.bitsPerSample = depthCode == 30 ? 3 : 33;
    return choice;
}

std::vector<uint8_t> DecodeStream(const uint8_t* data, size_t size, uint32_t format, StreamChoice stream,
                                  bool shaped, uint32_t chunkRange, uint32_t capacityRange,
                                  uint32_t seed, uint32_t kernelSet, uint32_t bound) {
    FrameDecoder* decoder = FrameDecoderCreate();
    if (!decoder) Fail("decoder created");
    if (FrameDecoderKernelSetAvailable(kernelSet))
        Check(FrameDecoderSelectKernels(decoder, kernelSet) == DECODE_OK, "kernel set taken");
    Check(FrameDecoderSetPcmFormat(decoder, format) == DECODE_OK, "format accepted");
    const int given = FrameDecoderSetStreamInfo(decoder, stream.sampleRate, stream.bitsPerSample);
    Check(given == (stream.refused ? DECODE_INVALID : DECODE_OK), "STREAMINFO values taken or refused");
    if (stream.refused) {
        Check(decoder->streamDefaults.sampleRate == 0 && decoder->streamDefaults.bitsPerSample == 0,
              "a refused call keeps nothing");
    }
    if (shaped) {
        Check(FrameDecoderSetOutputShape(decoder, 2, 44100, 16) == DECODE_OK, "output shape taken");
    }
    Sizes sizes{seed};
    std::vector<uint8_t> window, pcm, output;
    size_t fed = 0;
    // A window that made no progress is followed by a larger one, so that a long frame
    // is not decoded again for every few bytes that arrive.
    uint32_t growth = 0;
    // Each call either moves a window on or returns for more input, so the calls are
    // bounded by the bytes and the samples; this bound only catches a wedge.
    long callsLeft = 64 + 8 * static_cast<long>(size) + 2 * static_cast<long>(PCM_LIMIT / MIN_CAPACITY);

    auto run = [&](bool final) {
        for (;;) {
            const uint32_t capacity =
                capacityRange ? MIN_CAPACITY + sizes.Next(capacityRange) : 1u << 20;
            output.resize(capacity);
            InputWindow in{window.data(), static_cast<uint32_t>(window.size()), 0};
            PcmWindow out{output.data(), capacity, 0};
            const int result = CheckedDecode(decoder, format, final, bound, in, out);
            if (--callsLeft < 0) Fail("decoding makes progress");
            pcm.insert(pcm.end(), output.begin(), output.begin() + out.written);
            growth = (in.consumed || out.written) ? 0 : (growth < 20 ? growth + 1 : growth);
            window.erase(window.begin(), window.begin() + in.consumed);
            if (pcm.size() >= PCM_LIMIT) return;
            if (result == DECODE_FORMAT_CHANGE) {
                // The caller takes the new shape, as a renegotiating pipeline does.
                FrameShape shape{};
                FrameDecoderPendingShape(decoder, &shape);
                FrameDecoderSetOutputShape(decoder, shape.channels, shape.sampleRate,
                                           shape.bitsPerSample);
                continue;
            }
            if (result == DECODE_OUTPUT_FULL) continue;
            // A final window is decoded until a call finds nothing more.
            if (final && (in.consumed > 0 || out.written > 0)) continue;
            return;
        }
    };
    while (fed < size && pcm.size() < PCM_LIMIT) {
        const size_t n = chunkRange ? (size_t{1} + sizes.Next(chunkRange)) << growth : size;
        const size_t take = n < size - fed ? n : size - fed;
        window.insert(window.end(), data + fed, data + fed + take);
        fed += take;
        run(false);
    }
    if (pcm.size() < PCM_LIMIT) {
        run(true);
        if (pcm.size() < PCM_LIMIT)
            Check(decoder->pendingOutput == 0, "nothing pending after the final window");
    }
    FrameDecoderDestroy(decoder);
    return pcm;
}

}  // namespace

KV_FUZZ_ENTRY(FuzzEngineOne) {
    if (size < 4 || size > (1u << 20)) return 0;
    const uint32_t format = (data[0] & 1u) | ((data[0] >> 6) & 2u);
    const StreamChoice stream = ChooseStream(data[0]);
    const uint32_t chunkRange = 1u << (data[1] % 17);
    const uint32_t capacityRange = 1u << (data[2] % 19);
    const uint32_t seed = data[3];
    const bool shaped = (data[3] & 0x80u) != 0;
    const uint8_t* frames = data + 4;
    const size_t framesSize = size - 4;

    const uint32_t boundCode = (seed >> 2) & 0x1Fu;
    const uint32_t bound = boundCode != 0 ? 1u << (boundCode % 17) : 0;

    const std::vector<uint8_t> chunked =
        DecodeStream(frames, framesSize, format, stream, shaped, chunkRange, capacityRange, seed,
                     seed % KERNEL_SET_COUNT, bound);
    const std::vector<uint8_t> whole =
        DecodeStream(frames, framesSize, format, stream, shaped, 0, 0, 0, KERNEL_SET_SCALAR, 0);
    // Neither where a window ends nor the kernel set changes what is decoded (up to
    // where either run stopped).
    const size_t common = chunked.size() < whole.size() ? chunked.size() : whole.size();
    Check(chunked.size() == whole.size() || common >= PCM_LIMIT,
          "chunked decode as long as the whole-stream decode");
    Check(std::equal(chunked.begin(), chunked.begin() + static_cast<std::ptrdiff_t>(common),
                     whole.begin()),
          "chunked decode equals the whole-stream decode");
    return 0;
}
