// The transform path against the engine alone, both fed a 16-bit stereo test-bench
// stream in 65,536-byte pieces (the CLI's default) and decoding into 262,144-byte
// output windows, so that the difference is the transform's own cost: sample and
// buffer handling, accumulation and time stamps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "flac_writer.h"
#include "frame_decoder.h"
#include "kestrelvine.h"
#include "kestrelvine_transform.h"
#include "platform_api.h"
#include "testbench.h"

namespace {

constexpr size_t CHUNK_BYTES = 65536;
const char* const STREAM_FILE = "subset/01-blocksize-4096.flac";

const std::vector<uint8_t>& Frames() {
    static const std::vector<uint8_t> frames = flac_writer::Frames(testbench::ReadFile(STREAM_FILE));
    return frames;
}

// The engine fed exactly as the transform feeds it.
void BM_EngineAlone(benchmark::State& state) {
    const std::vector<uint8_t>& frames = Frames();
    if (frames.empty()) {
        state.SkipWithError("test bench missing");
        return;
    }
    std::vector<uint8_t> accumulation(STREAM_BUFFER_BYTES);
    std::vector<uint8_t> pcm(STREAM_BUFFER_BYTES);
    FrameDecoder* decoder = FrameDecoderCreate();
    uint64_t pcmBytes = 0;
    for (auto _ : state) {
        uint32_t accumulated = 0;
        size_t offset = 0;
        bool more = true;
        while (more) {
            const size_t piece =
                offset < frames.size() ? std::min(CHUNK_BYTES, frames.size() - offset) : 0;
            std::memcpy(accumulation.data() + accumulated, frames.data() + offset, piece);
            accumulated += static_cast<uint32_t>(piece);
            offset += piece;
            const bool last = offset == frames.size();
            int result;
            do {
                InputWindow input = {accumulation.data(), accumulated, 0};
                PcmWindow output = {pcm.data(), STREAM_BUFFER_BYTES, 0};
                result = last ? FrameDecoderDecodeFinal(decoder, &input, &output)
                              : FrameDecoderDecode(decoder, &input, &output);
                std::memmove(accumulation.data(), accumulation.data() + input.consumed,
                             accumulated - input.consumed);
                accumulated -= input.consumed;
                pcmBytes += output.written;
                benchmark::DoNotOptimize(pcm.data());
            } while (result == DECODE_OUTPUT_FULL);
            more = !last;
        }
    }
    FrameDecoderDestroy(decoder);
    state.SetBytesProcessed(static_cast<int64_t>(pcmBytes));
}

IMFSample* NewSample(const uint8_t* data, DWORD size) {
    IMFMediaBuffer* buffer = nullptr;
    IMFSample* sample = nullptr;
    MFCreateMemoryBuffer(size, &buffer);
    BYTE* memory = nullptr;
    buffer->Lock(&memory, nullptr, nullptr);
    if (data) std::memcpy(memory, data, size);
    buffer->Unlock();
    buffer->SetCurrentLength(data ? size : 0);
    MFCreateSample(&sample);
    sample->AddBuffer(buffer);
    buffer->Release();
    return sample;
}

// The transform driven as a pipeline drives it: one ProcessInput per piece, then
// ProcessOutput until it asks for more input, and a drain at the end.
void BM_TransformPath(benchmark::State& state) {
    const std::vector<uint8_t>& frames = Frames();
    if (frames.empty()) {
        state.SkipWithError("test bench missing");
        return;
    }
    std::vector<IMFSample*> inputs;
    for (size_t offset = 0; offset < frames.size(); offset += CHUNK_BYTES) {
        const size_t piece = std::min(CHUNK_BYTES, frames.size() - offset);
        inputs.push_back(NewSample(frames.data() + offset, static_cast<DWORD>(piece)));
    }
    IMFSample* output = NewSample(nullptr, STREAM_BUFFER_BYTES);

    IMFTransform* transform = nullptr;
    CreateKestrelvineTransform(&transform);
    WAVEFORMATEXTENSIBLE format = {};
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.nChannels = 2;
    format.Format.nSamplesPerSec = 44100;
    format.Format.wBitsPerSample = 16;
    format.Format.nBlockAlign = 4;
    format.Format.nAvgBytesPerSec = 176400;
    format.Format.cbSize = sizeof(format) - sizeof(WAVEFORMATEX);
    format.SubFormat = FLAC_SUBFORMAT;
    IMFMediaType* inputType = nullptr;
    IMFMediaType* outputType = nullptr;
    MFCreateMediaType(&inputType);
    MFInitMediaTypeFromWaveFormatEx(inputType, &format.Format, sizeof(format));
    transform->SetInputType(0, inputType, 0);
    transform->GetOutputAvailableType(0, 0, &outputType);
    transform->SetOutputType(0, outputType, 0);
    transform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0);

    uint64_t pcmBytes = 0;
    auto pull = [&] {
        for (;;) {
            MFT_OUTPUT_DATA_BUFFER record = {};
            record.pSample = output;
            DWORD status = 0;
            if (transform->ProcessOutput(0, 1, &record, &status) != S_OK) return;
            DWORD length = 0;
            output->GetTotalLength(&length);
            pcmBytes += length;
        }
    };
    for (auto _ : state) {
        for (IMFSample* input : inputs) {
            while (transform->ProcessInput(0, input, 0) == MF_E_NOTACCEPTING) pull();
            pull();
        }
        transform->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0);
        pull();
    }
    state.SetBytesProcessed(static_cast<int64_t>(pcmBytes));

    transform->Release();
    inputType->Release();
    outputType->Release();
    output->Release();
    for (IMFSample* input : inputs) input->Release();
}

BENCHMARK(BM_EngineAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformPath)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
