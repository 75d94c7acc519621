/*
 * Puts a simple frame supplier behind FlacFrameSupplierOpen, so that a source can be tested
 * without parsing real FLAC files. The stream builders encode a signal and note where each frame
 * begins; FakeImage lays this out as a fixed header, a table with one row per frame, and the
 * frames' bytes. Open reads header and table back, after which Next hands out runs of whole frames
 * and Seek chooses where the next run begins. Writer and reader share no description of the layout
 * beyond the two size constants, so field order and widths must be changed in both together.
 */
#include "fake_frame_supplier.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint8_t kMagic[8] = {'K', 'V', 'F', 'A', 'K', 'E', '0', '1'};

// Lowest byte first: 0x1234 in 4 bytes becomes 34 12 00 00. Bits above the given width are
// dropped.
void PutLittle(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The inverse of PutLittle; it starts at the last byte, which is the highest, and shifts the
// others in below it.
uint64_t GetLittle(const uint8_t* in, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | in[i];
    return value;
}

// The header's fixed part and one table row, in bytes.
constexpr uint32_t kHeaderBytes = 8 + 4 * 3 + 1 + FLAC_STREAMINFO_BYTES + 4 + 8 + 1 + 4;
// 24 bytes, added up field by field. sizeof(FrameEntry) would not do, since a compiler may pad the
// struct.
constexpr uint32_t kRowBytes = 8 + 4 + 8 + 4;

// One table row in memory. The offset counts from the beginning of the image, not from the end of
// the table.
struct FrameEntry {
    uint64_t offset;
    uint32_t size;
    uint64_t firstSample;
    uint32_t sampleCount;
};

// Set by each successful Open and left alone by a failed one; it outlives the supplier, so tests
// can look at it afterwards.
FlacStreamFormat lastOpened;

class FakeFrameSupplier final : public FlacFrameSupplier {
  public:
    // The reader is stored by value, so the supplier does not depend on the caller's object
    // staying alive.
    explicit FakeFrameSupplier(const ByteStreamReader& reader) : reader_(reader) {}

    // Reads header and table one after the other from where the reader stands, so the reader must
    // be at the start of the image.
    HRESULT Open(FlacStreamFormat* format) {
        uint8_t header[kHeaderBytes];
        uint32_t read = 0;
        HRESULT hr = reader_.Read(header, kHeaderBytes, &read);
        if (FAILED(hr)) return hr;
        // Too few bytes count as a foreign format, like a wrong signature; an empty stream
        // therefore gets this answer too. A read that fails keeps its own error.
        if (read < kHeaderBytes || std::memcmp(header, kMagic, sizeof kMagic) != 0)
            return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
        const uint8_t* p = header + 8;
        format->channels = static_cast<uint32_t>(GetLittle(p, 4));
        format->sampleRate = static_cast<uint32_t>(GetLittle(p + 4, 4));
        format->bitsPerSample = static_cast<uint32_t>(GetLittle(p + 8, 4));
        format->hasStreamInfo = p[12] != 0;
        std::memcpy(format->streamInfo, p + 13, FLAC_STREAMINFO_BYTES);
        // After this step p stands behind STREAMINFO: mask at 0, total samples at 4, the seekable
        // flag at 12 and the frame count at 13.
        p += 13 + FLAC_STREAMINFO_BYTES;
        format->channelMask = static_cast<uint32_t>(GetLittle(p, 4));
        format->totalSamples = GetLittle(p + 4, 8);
        // Both the image and the stream have to allow seeking, so a test can switch it off from
        // either side.
        format->seekable = p[12] != 0 && reader_.Seekable();
        const uint32_t count = static_cast<uint32_t>(GetLittle(p + 13, 4));

        std::vector<uint8_t> table(static_cast<size_t>(count) * kRowBytes);
        hr = reader_.Read(table.data(), static_cast<uint32_t>(table.size()), &read);
        if (FAILED(hr)) return hr;
        if (read < table.size()) return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* row = table.data() + static_cast<size_t>(i) * kRowBytes;
            frames_.push_back({GetLittle(row, 8), static_cast<uint32_t>(GetLittle(row + 8, 4)),
                               GetLittle(row + 12, 8), static_cast<uint32_t>(GetLittle(row + 20, 4))});
        }
        if (frames_.empty()) return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;  // no frame found
        lastOpened = *format;
        return S_OK;
    }

    // Joins as many whole frames as fit into maxSamples, but takes the first one whatever its
    // size, so a small limit cannot stall the caller. With frames of 4096 samples, a limit of
    // 16384 gives four frames, 10000 gives two (a third would make 12288) and 1000 gives one.
    // S_FALSE with an empty run means the end.
    HRESULT Next(uint32_t maxSamples, FlacFrameRun* run) override {
        *run = FlacFrameRun();
        // Holds its callers to the contract: after a failure, nothing before a Seek.
        if (lost_) return E_UNEXPECTED;
        if (next_ >= frames_.size()) return S_FALSE;
        size_t last = next_;
        uint64_t samples = frames_[next_].sampleCount;
        uint64_t bytes = frames_[next_].size;
        while (last + 1 < frames_.size() && samples + frames_[last + 1].sampleCount <= maxSamples) {
            ++last;
            samples += frames_[last].sampleCount;
            bytes += frames_[last].size;
        }
        // The run points into this buffer, so its data is valid until the following call of Next
        // that reads, or until Destroy.
        buffer_.resize(bytes);
        uint32_t read = 0;
        // One read covers the whole run because FakeImage stores the frames back to back in table
        // order.
        const HRESULT hr =
            reader_.ReadAt(frames_[next_].offset, buffer_.data(), static_cast<uint32_t>(bytes), &read);
        lost_ = FAILED(hr);
        if (FAILED(hr)) return hr;
        if (read < bytes) return E_FAIL;  // the image is cut short: not a case the tests make
        *run = {buffer_.data(), static_cast<uint32_t>(bytes), frames_[next_].firstSample,
                static_cast<uint32_t>(samples)};
        // Moves on only after a complete read, so a failure does not skip frames.
        next_ = last + 1;
        return S_OK;
    }

    // Finds the frame that contains the sample and reports where that frame begins, which may be
    // earlier: with frames of 4096, sample 5000 selects the second frame and reports 4096. A
    // sample in no frame gives S_FALSE, and Next then reports the end.
    HRESULT Seek(uint64_t sample, uint64_t* frameStart) override {
        *frameStart = 0;
        for (size_t i = 0; i < frames_.size(); ++i) {
            const FrameEntry& frame = frames_[i];
            // Subtracting after the first comparison avoids adding firstSample and sampleCount, a
            // sum that could overflow.
            if (sample >= frame.firstSample && sample - frame.firstSample < frame.sampleCount) {
                const HRESULT hr = reader_.SeekTo(frame.offset);
                // A successful move lifts the block that a failed read put on Next; a failed move
                // sets it, and next_ keeps its old value.
                lost_ = FAILED(hr);
                if (FAILED(hr)) return hr;
                next_ = i;
                *frameStart = frame.firstSample;
                return S_OK;
            }
        }
        next_ = frames_.size();
        lost_ = false;
        return S_FALSE;
    }

    void Destroy() override { delete this; }

  private:
    // Private, so that the object can be ended only through Destroy and never sits on the stack.
    ~FakeFrameSupplier() = default;

    ByteStreamReader reader_;
    std::vector<FrameEntry> frames_;
    size_t next_ = 0;
    bool lost_ = false;  // the last call failed
    std::vector<uint8_t> buffer_;
};

}  // namespace

HRESULT FlacFrameSupplierOpen(const ByteStreamReader& reader, FlacStreamFormat* format,
                              FlacFrameSupplier** supplier) {
    *supplier = nullptr;
    *format = FlacStreamFormat();
    auto* fake = new FakeFrameSupplier(reader);
    const HRESULT hr = fake->Open(format);
    if (FAILED(hr)) {
        // No caller has seen the object yet, so it is released here; after success it belongs to
        // the caller, who ends it with Destroy.
        fake->Destroy();
        return hr;
    }
    *supplier = fake;
    return S_OK;
}

const FlacStreamFormat& LastOpenedFormat() { return lastOpened; }

// Taken from the last frame, so it is right even when the format gives the total as 0 for unknown.
uint64_t FakeStream::EndSample() const {
    return frames.empty() ? 0 : frames.back().firstSample + frames.back().sampleCount;
}

FakeStream EncodedFakeStream(const flac_writer::Channels& signal,
                             const flac_writer::EncodeOptions& options, bool totalKnown) {
    const flac_writer::EncodedStream encoded = flac_writer::EncodeStream(signal, options);
    FakeStream stream;
    stream.format.channels = encoded.info.channels;
    stream.format.sampleRate = encoded.info.sampleRate;
    stream.format.bitsPerSample = encoded.info.bitsPerSample;
    const std::vector<uint8_t> header = flac_writer::WriteStreamHeader(encoded.info, {});
    stream.format.hasStreamInfo = true;
    // Skips 8 bytes: the 4-byte marker and the 4-byte header of the metadata block.
    std::memcpy(stream.format.streamInfo, header.data() + 8,
                FLAC_STREAMINFO_BYTES);  // "fLaC", block header
    // Changes the format's count alone; the STREAMINFO bytes copied above keep what the encoder
    // wrote.
    stream.format.totalSamples = totalKnown ? encoded.info.totalSamples : 0;
    stream.format.seekable = true;
    uint64_t first = 0;
    size_t block = 0;
    const uint64_t length = signal.empty() ? 0 : signal[0].size();
    for (const std::vector<uint8_t>& frame : encoded.frames) {
        // Block sizes repeat in turn and the last frame takes what is left: 10000 samples in
        // blocks of 4096 give 4096, 4096 and 1808.
        const uint64_t size = options.blockSizes[block % options.blockSizes.size()];
        const uint32_t count = static_cast<uint32_t>(first + size <= length ? size : length - first);
        stream.frames.push_back({frame, first, count});
        first += count;
        ++block;
    }
    return stream;
}

// Channel c runs at c + 1 times the base frequency, so swapped channels would show. The peak of
// 8000 fits 16 bits.
flac_writer::Channels SineSignal(uint32_t channels, size_t length) {
    flac_writer::Channels signal(channels, std::vector<int32_t>(length));
    for (uint32_t c = 0; c < channels; ++c) {
        for (size_t i = 0; i < length; ++i)
            signal[c][i] =
                static_cast<int32_t>(8000 * std::sin(0.01 * static_cast<double>(i) * (c + 1)));
    }
    return signal;
}

flac_writer::EncodeOptions QuickEncodeOptions(uint32_t channels, uint32_t sampleRate,
                                              uint32_t blockSize) {
    flac_writer::EncodeOptions options;
    options.sampleRate = sampleRate;
    options.blockSizes = {blockSize};
    // Fixes the plan of each frame. channels is captured by value because the callback runs after
    // this function has returned.
    options.adjust = [channels](uint32_t, uint64_t, uint32_t, flac_writer::FramePlan& frame) {
        // In FLAC, codes 0 to 7 mean independent channels, one less than their number: stereo is
        // 1.
        frame.channelCode = static_cast<int>(channels) - 1;
        frame.subframes.assign(channels, flac_writer::SubframePlan());
        for (flac_writer::SubframePlan& subframe : frame.subframes) {
            subframe.type = flac_writer::SubframeType::FIXED;
            subframe.order = 1;
            subframe.partitionOrder = 0;
        }
    };
    return options;
}

// The length is an exact multiple of the block size, so no frame is short and the count of frames
// is the one asked for.
FakeStream SineFakeStream(uint32_t channels, uint32_t sampleRate, uint32_t blockSize, uint32_t frames) {
    return EncodedFakeStream(SineSignal(channels, static_cast<size_t>(blockSize) * frames),
                             QuickEncodeOptions(channels, sampleRate, blockSize));
}

std::vector<uint8_t> FakeImage(const FakeStream& stream) {
    std::vector<uint8_t> image(kMagic, kMagic + sizeof kMagic);
    const FlacStreamFormat& f = stream.format;
    PutLittle(image, f.channels, 4);
    PutLittle(image, f.sampleRate, 4);
    PutLittle(image, f.bitsPerSample, 4);
    image.push_back(f.hasStreamInfo ? 1 : 0);
    image.insert(image.end(), f.streamInfo, f.streamInfo + FLAC_STREAMINFO_BYTES);
    PutLittle(image, f.channelMask, 4);
    PutLittle(image, f.totalSamples, 8);
    image.push_back(f.seekable ? 1 : 0);
    PutLittle(image, stream.frames.size(), 4);
    // Frame data begins right behind the table, and each row's offset is the sum of the sizes
    // before it. The last loop must therefore write the frames in the same order.
    uint64_t offset = kHeaderBytes + stream.frames.size() * kRowBytes;
    for (const FakeFrame& frame : stream.frames) {
        PutLittle(image, offset, 8);
        PutLittle(image, frame.bytes.size(), 4);
        PutLittle(image, frame.firstSample, 8);
        PutLittle(image, frame.sampleCount, 4);
        offset += frame.bytes.size();
    }
    for (const FakeFrame& frame : stream.frames)
        image.insert(image.end(), frame.bytes.begin(), frame.bytes.end());
    return image;
}
