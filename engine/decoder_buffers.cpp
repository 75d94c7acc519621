/*
 * Grows the decoder's buffers on demand and keeps them between frames. The recorded sizes are
 * cleared before an allocation and set only after it has fully succeeded, so the next call after a
 * failure allocates afresh. Growing the channel buffers also frees the side buffer, so
 * EnsureSideBuffer has to follow EnsureChannelBuffers.
 */
#include "decoder_buffers.h"

#include <cstdint>
#include <cstring>

#include "engine_memory.h"

namespace {

// Words in front of sample 0, zero when allocated: indices -4 to -1 of channelSamples.
constexpr uint32_t ZERO_WORDS_AHEAD = 4;
// Keeps blockSize + ZERO_WORDS_AHEAD from wrapping in 32 bits.
constexpr uint32_t MAX_BUFFER_BLOCK_SIZE = 1u << 30;

template <typename Word>
Word* AllocateZeroedWords(uint32_t words) {
    const uint64_t wanted = sizeof(Word) * static_cast<uint64_t>(words);
    if (wanted > SIZE_MAX) return nullptr;  // a 32-bit size_t would wrap
    const std::size_t bytes = static_cast<std::size_t>(wanted);
    void* block = EngineAllocate(bytes);
    // Zeroed so that output never depends on what the heap held before.
    if (block) std::memset(block, 0, bytes);
    return static_cast<Word*>(block);
}

}  // namespace

void ReleaseChannelBuffers(FrameDecoder* decoder) {
    for (uint32_t ch = 0; ch < MAX_CHANNELS; ++ch) {
        // The block starts four words before the stored pointer; a null pointer must not be
        // shifted.
        if (decoder->channelSamples[ch]) EngineRelease(decoder->channelSamples[ch] - ZERO_WORDS_AHEAD);
        EngineRelease(decoder->residualBuffers[ch]);
        decoder->channelSamples[ch] = nullptr;
        decoder->residualBuffers[ch] = nullptr;
    }
    EngineRelease(decoder->sideSamples);
    decoder->sideSamples = nullptr;
    decoder->allocatedSideBlockSize = 0;
}

bool EnsureChannelBuffers(FrameDecoder* decoder, uint32_t blockSize, uint32_t channels) {
    // Growth in either size replaces all buffers at exactly the requested sizes: with 4096 x 2
    // held, asking for 1024 x 6 leaves 1024 x 6.
    if (blockSize <= decoder->allocatedBlockSize && channels <= decoder->allocatedChannels) return true;
    ReleaseChannelBuffers(decoder);
    decoder->allocatedBlockSize = 0;
    decoder->allocatedChannels = 0;
    if (blockSize >= MAX_BUFFER_BLOCK_SIZE || channels > MAX_CHANNELS) return false;
    for (uint32_t ch = 0; ch < channels; ++ch) {
        int32_t* samples = AllocateZeroedWords<int32_t>(blockSize + ZERO_WORDS_AHEAD);
        if (!samples) return false;
        decoder->channelSamples[ch] = samples + ZERO_WORDS_AHEAD;
        decoder->residualBuffers[ch] = AllocateZeroedWords<int32_t>(blockSize);
        if (!decoder->residualBuffers[ch]) return false;
    }
    decoder->allocatedBlockSize = blockSize;
    decoder->allocatedChannels = channels;
    return true;
}

bool EnsureSideBuffer(FrameDecoder* decoder, uint32_t blockSize) {
    // The pointer test matters for blockSize 0, which passes the size test even with no buffer.
    if (decoder->sideSamples && blockSize <= decoder->allocatedSideBlockSize) return true;
    EngineRelease(decoder->sideSamples);
    decoder->allocatedSideBlockSize = 0;
    decoder->sideSamples =
        blockSize < MAX_BUFFER_BLOCK_SIZE ? AllocateZeroedWords<int64_t>(blockSize) : nullptr;
    if (!decoder->sideSamples) return false;
    decoder->allocatedSideBlockSize = blockSize;
    return true;
}
