#include "wav_writer.h"

#include <cstring>

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kPlainFmtBytes = 16;
constexpr uint32_t kExtensibleFmtBytes = 40;
// KSDATAFORMAT_SUBTYPE_PCM {00000001-0000-0010-8000-00AA00389B71} in its stored byte order.
constexpr uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Speaker masks per channel count 1..8: FC; FL FR; FL FR FC; FL FR BL BR;
// FL FR FC BL BR; FL FR FC LFE BL BR; FL FR FC LFE BC SL SR; FL FR FC LFE BL BR SL SR.
constexpr uint32_t kChannelMasks[8] = {0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x70F, 0x63F};

void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

uint32_t ClampSize(uint64_t bytes) { return bytes >= WAV_UNKNOWN_SIZE ? WAV_UNKNOWN_SIZE : static_cast<uint32_t>(bytes); }

}  // namespace

uint32_t DefaultChannelMask(uint32_t channels) {
    return channels >= 1 && channels <= 8 ? kChannelMasks[channels - 1] : 0;
}

std::vector<uint8_t> BuildWavHeader(const PcmLayout& layout, bool extensible, uint64_t dataBytes) {
    uint32_t fmtBytes = extensible ? kExtensibleFmtBytes : kPlainFmtBytes;
    uint32_t blockAlign = layout.FrameBytes();
    uint32_t riffBytes = WAV_UNKNOWN_SIZE;
    if (dataBytes != WAV_UNKNOWN_SIZE) riffBytes = ClampSize(4 + 8 + fmtBytes + 8 + dataBytes + (dataBytes & 1));

    std::vector<uint8_t> header;
    header.reserve(12 + 8 + kExtensibleFmtBytes + 8);
    PutTag(header, "RIFF");
    Put32(header, riffBytes);
    PutTag(header, "WAVE");
    PutTag(header, "fmt ");
    Put32(header, fmtBytes);
    Put16(header, extensible ? kFormatExtensible : kFormatPcm);
    Put16(header, layout.channels);
    Put32(header, layout.sampleRate);
    Put32(header, layout.sampleRate * blockAlign);
    Put16(header, blockAlign);
    Put16(header, layout.containerBytes * 8);
    if (extensible) {
        Put16(header, 22);
        Put16(header, layout.bitsPerSample);
        Put32(header, DefaultChannelMask(layout.channels));
        header.insert(header.end(), kPcmSubFormat, kPcmSubFormat + sizeof kPcmSubFormat);
    }
    PutTag(header, "data");
    Put32(header, ClampSize(dataBytes));
    return header;
}

WavWriter::WavWriter(OutputFile& file, const PcmLayout& layout, uint64_t expectedFrames)
    : file_(file),
      layout_(layout),
      extensible_(layout.containerBytes != 2 || layout.bitsPerSample != 16 || layout.channels > 2),
      shift_(layout.containerBytes * 8 - layout.bitsPerSample) {
    // A pipe cannot be patched: announce the STREAMINFO size when there is one.
    uint64_t announced = WAV_UNKNOWN_SIZE;
    if (!file_.Seekable() && expectedFrames != 0) announced = expectedFrames * layout_.FrameBytes();
    std::vector<uint8_t> header = BuildWavHeader(layout_, extensible_, announced);
    file_.Write(header.data(), header.size());
}

void WavWriter::Write(const uint8_t* data, std::size_t size) {
    dataBytes_ += size;
    bool unsignedBytes = layout_.containerBytes == 1;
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
        value <<= shift_;
        if (unsignedBytes) value ^= 0x80;
        for (uint32_t b = 0; b < width; ++b) converted_[at + b] = static_cast<uint8_t>(value >> (8 * b));
    }
    file_.Write(converted_.data(), size);
}

void WavWriter::Finish() {
    if (dataBytes_ & 1) {
        const uint8_t pad = 0;
        file_.Write(&pad, 1);
    }
    if (file_.Seekable()) {
        std::vector<uint8_t> header = BuildWavHeader(layout_, extensible_, dataBytes_);
        file_.WriteAt(0, header.data(), header.size());
    }
}
