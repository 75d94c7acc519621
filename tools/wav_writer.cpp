/*
 * Builds RIFF/WAVE headers and streams PCM behind them. The WavWriter constructor writes a header
 * at once, Write converts and counts the sample bytes passing through, and Finish pads the data
 * and, on a seekable file, rewrites the header with the counted size. Both headers use the same
 * layout and extensible flag, so they have equal length and the second lands exactly over the
 * first. Finish belongs once, after the last Write.
 */
#include "wav_writer.h"

#include <cstring>

#include "channel_masks.h"

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kPlainFmtBytes = 16;
constexpr uint32_t kExtensibleFmtBytes = 40;
// KSDATAFORMAT_SUBTYPE_PCM {00000001-0000-0010-8000-00AA00389B71} in its stored byte order.
constexpr uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The header is written into a buffer of its final size, field by field; each
// writer returns the position after what it wrote.
uint8_t* Put16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    return at + 2;
}

uint8_t* Put32(uint8_t* at, uint32_t value) { return Put16(Put16(at, value & 0xFFFF), value >> 16); }

uint8_t* PutBytes(uint8_t* at, const void* bytes, std::size_t count) {
    std::memcpy(at, bytes, count);
    return at + count;
}

uint8_t* PutTag(uint8_t* at, const char* tag) { return PutBytes(at, tag, 4); }

// Sizes too large for the 32-bit field saturate at the unknown-size marker instead of wrapping to
// a small number.
uint32_t ClampSize(uint64_t bytes) {
    return bytes >= WAV_UNKNOWN_SIZE ? WAV_UNKNOWN_SIZE : static_cast<uint32_t>(bytes);
}

}  // namespace

std::vector<uint8_t> BuildWavHeader(const PcmLayout& layout, bool extensible, uint64_t dataBytes,
                                    uint32_t channelMask) {
    uint32_t fmtBytes = extensible ? kExtensibleFmtBytes : kPlainFmtBytes;
    uint32_t blockAlign = layout.FrameBytes();
    uint32_t riffBytes = WAV_UNKNOWN_SIZE;
    // The RIFF size leaves out its own tag and size field but counts the pad byte: 5 data bytes
    // under a plain header give 4 + 8 + 16 + 8 + 5 + 1 = 42.
    if (dataBytes != WAV_UNKNOWN_SIZE)
        riffBytes = ClampSize(4 + 8 + fmtBytes + 8 + dataBytes + (dataBytes & 1));

    std::vector<uint8_t> header(12 + 8 + fmtBytes + 8);
    uint8_t* at = header.data();
    at = PutTag(at, "RIFF");
    at = Put32(at, riffBytes);
    at = PutTag(at, "WAVE");
    at = PutTag(at, "fmt ");
    at = Put32(at, fmtBytes);
    at = Put16(at, extensible ? kFormatExtensible : kFormatPcm);
    at = Put16(at, layout.channels);
    at = Put32(at, layout.sampleRate);
    at = Put32(at, layout.sampleRate * blockAlign);
    at = Put16(at, blockAlign);
    at = Put16(at, layout.containerBytes * 8);
    if (extensible) {
        // The extension's 22 bytes are the 2, 4 and 16 written next; with this 2-byte count they
        // take fmt from 16 to 40.
        at = Put16(at, 22);
        at = Put16(at, layout.bitsPerSample);
        at = Put32(at, channelMask);
        at = PutBytes(at, kPcmSubFormat, sizeof kPcmSubFormat);
    }
    at = PutTag(at, "data");
    Put32(at, ClampSize(dataBytes));
    return header;
}

WavWriter::WavWriter(OutputFile& file, const PcmLayout& layout, std::optional<uint64_t> expectedFrames,
                     uint32_t channelMask)
    : file_(file),
      layout_(layout),
      extensible_(layout.containerBytes != 2 || layout.bitsPerSample != 16 || layout.channels > 2),
      shift_(layout.containerBytes * 8 - layout.bitsPerSample),
      channelMask_(channelMask) {
    // A pipe cannot be patched: announce the size when it is known.
    uint64_t announced = WAV_UNKNOWN_SIZE;
    if (!file_.Seekable() && expectedFrames) announced = *expectedFrames * layout_.FrameBytes();
    std::vector<uint8_t> header = BuildWavHeader(layout_, extensible_, announced, channelMask_);
    file_.Write(header.data(), header.size());
}

void WavWriter::Write(const uint8_t* data, std::size_t size) {
    dataBytes_ += size;
    bool unsignedBytes = layout_.containerBytes == 1;
    // 8-bit samples that fill their container need no shift but still have to become unsigned.
    if (shift_ == 0 && !unsignedBytes) {
        file_.Write(data, size);
        return;
    }
    // Left-justify each little-endian container; 8-bit WAV samples are offset by 128.
    converted_.resize(size);
    uint32_t width = layout_.containerBytes;
    for (std::size_t at = 0; at + width <= size; at += width) {
        uint32_t value = 0;
        for (uint32_t b = 0; b < width; ++b) value |= static_cast<uint32_t>(data[at + b]) << (8 * b);
        // A 20-bit sample 0x012345 in 3 bytes shifts by 4 to 0x123450; sign bits pushed above the
        // container are dropped when its bytes are stored.
        value <<= shift_;
        // Flipping the top bit adds 128 modulo 256: 0 becomes 0x80 and -1 (0xFF) becomes 0x7F.
        if (unsignedBytes) value ^= 0x80;
        for (uint32_t b = 0; b < width; ++b) converted_[at + b] = static_cast<uint8_t>(value >> (8 * b));
    }
    file_.Write(converted_.data(), size);
}

void WavWriter::Finish() {
    // The pad is not added to dataBytes_, so the data chunk states its odd size while the RIFF
    // size includes the pad.
    if (dataBytes_ & 1) {
        const uint8_t pad = 0;
        file_.Write(&pad, 1);
    }
    if (file_.Seekable()) {
        std::vector<uint8_t> header = BuildWavHeader(layout_, extensible_, dataBytes_, channelMask_);
        file_.WriteAt(0, header.data(), header.size());
    }
}
