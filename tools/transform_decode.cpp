/*
 * Feeds a FLAC stream to a Media Foundation transform in pieces of chunkBytes and returns the
 * timeline of the output. The input type is set before the TransformStreaming driver is built,
 * because the driver's constructor already asks for output types and begins streaming. Decoded PCM
 * reaches the sink during Feed and Finish.
 */
#include "transform_decode.h"

#include <cstring>

#include "channel_masks.h"
#include "com_ptr.h"
#include "hresult_text.h"

namespace {

com_ptr<IMFMediaType> MakeFlacInputType(const PcmLayout& layout,
                                        const std::vector<uint8_t>& streamInfo) {
    const WAVEFORMATEXTENSIBLE format = InputWaveFormat(
        layout.channels, layout.sampleRate, FLAC_SUBFORMAT, DefaultChannelMask(layout.channels));

    com_ptr<IMFMediaType> type;
    CheckHresult(MFCreateMediaType(type.put()), "MFCreateMediaType");
    CheckHresult(InitInputMediaType(type.get(), format, streamInfo.data(),
                                    static_cast<uint32_t>(streamInfo.size())),
                 "the input media type");
    return type;
}

// Copies the piece into a buffer of its own, so the caller can reuse its memory for the next read.
com_ptr<IMFSample> MakeInputSample(const uint8_t* data, DWORD size) {
    com_ptr<IMFSample> sample = MakeSample(size);
    com_ptr<IMFMediaBuffer> buffer;
    CheckHresult(sample->GetBufferByIndex(0, buffer.put()), "IMFSample::GetBufferByIndex");
    BYTE* memory = nullptr;
    CheckHresult(buffer->Lock(&memory, nullptr, nullptr), "IMFMediaBuffer::Lock");
    std::memcpy(memory, data, size);
    buffer->Unlock();
    // A new memory buffer has a current length of 0; without this the sample would look empty.
    CheckHresult(buffer->SetCurrentLength(size), "IMFMediaBuffer::SetCurrentLength");
    return sample;
}

}  // namespace

TransformTimeline RunTransformDecode(IMFTransform* transform, ByteSource& source, uint32_t chunkBytes,
                                     const PcmLayout& layout, PcmSink& sink,
                                     std::vector<std::string>& warnings,
                                     const std::vector<uint8_t>& streamInfo) {
    com_ptr<IMFMediaType> inputType = MakeFlacInputType(layout, streamInfo);
    CheckHresult(transform->SetInputType(0, inputType.get(), 0), "IMFTransform::SetInputType");
    TransformStreaming driver(transform, layout, sink, warnings);
    std::vector<uint8_t> piece(chunkBytes);
    for (bool first = true;; first = false) {
        // A short read marks the end, so chunkBytes must be above 0. A stream of 8192 bytes in
        // pieces of 4096 takes three reads and gives two samples, as the last read returns 0.
        std::size_t got = source.Read(piece.data(), chunkBytes);
        if (got != 0) {
            com_ptr<IMFSample> sample = MakeInputSample(piece.data(), static_cast<DWORD>(got));
            // The first input sample starts the output clock at 0.
            if (first) CheckHresult(sample->SetSampleTime(0), "IMFSample::SetSampleTime");
            driver.Feed(sample.get());
        }
        if (got < chunkBytes) break;
    }
    return driver.Finish();
}
