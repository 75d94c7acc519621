// Every test bench subset file, and the 15-bit file whose frames take their depth from
// STREAMINFO, streamed through the DLL under test with real Media Foundation samples
// (STREAMINFO in the input type), cut at frame boundaries, into 4096-byte pieces and
// into pieces larger than the transform's accumulation buffer: the PCM must have the
// MANIFEST's s16_md5 and length, and the output times must run on without a gap from the
// first input sample's time.
//   streaming_test <kestrelvine.dll> <test bench directory>
#include <cstring>
#include <string>
#include <vector>

#include "component.h"
#include "flac_frames.h"
#include "harness.h"
#include "md5.h"
#include "media_types.h"

namespace {

constexpr DWORD OUTPUT_BUFFER_BYTES = 262144;
constexpr LONGLONG FIRST_INPUT_TIME = 10000000;  // 1 s: the output clock must start here
// A transform that keeps answering with empty samples without asking for input is stuck.
constexpr int MAX_EMPTY_OUTPUTS_IN_A_ROW = 64;

struct Decoded {
    Md5 md5;
    uint64_t bytes = 0;
    LONGLONG nextTime = FIRST_INPUT_TIME;
    float timePerByte = 0;  // 100-ns units per output byte, in single precision
};

// The duration the decoder must stamp on `length` bytes: the count and its product with
// the time per byte rounded to single precision, then truncated. The volatile stores keep
// the x87 unit of 32-bit builds from carrying excess precision, so that a decoder that
// skips the rounding is caught here.
LONGLONG ExpectedDuration(DWORD length, float timePerByte) {
    volatile float count = static_cast<float>(length);
    volatile float product = count * timePerByte;
    return static_cast<LONGLONG>(product);
}

float TimePerByte(const testbench::Entry& entry) {
    volatile double quotient = 10000000.0 / (static_cast<double>(entry.sampleRate) * entry.channels * 2);
    return static_cast<float>(quotient);
}

com_ptr<IMFSample> MakeSample(DWORD capacity) {
    com_ptr<IMFSample> sample;
    com_ptr<IMFMediaBuffer> buffer;
    if (FAILED(MFCreateSample(sample.put())) || FAILED(MFCreateMemoryBuffer(capacity, buffer.put())) ||
        FAILED(sample->AddBuffer(buffer.get()))) {
        harness::Fatal("cannot make a sample");
    }
    return sample;
}

com_ptr<IMFSample> InputSample(const uint8_t* data, DWORD size, LONGLONG time) {
    com_ptr<IMFSample> sample = MakeSample(size);
    com_ptr<IMFMediaBuffer> buffer;
    BYTE* memory = nullptr;
    if (FAILED(sample->GetBufferByIndex(0, buffer.put())) ||
        FAILED(buffer->Lock(&memory, nullptr, nullptr))) {
        harness::Fatal("cannot fill an input sample");
    }
    std::memcpy(memory, data, size);
    buffer->Unlock();
    buffer->SetCurrentLength(size);
    sample->SetSampleTime(time);
    return sample;
}

// ProcessOutput until the transform asks for more input; false when it fails or
// gets stuck.
bool CollectOutput(IMFTransform* transform, Decoded& decoded) {
    for (int empty = 0; empty < MAX_EMPTY_OUTPUTS_IN_A_ROW;) {
        com_ptr<IMFSample> sample = MakeSample(OUTPUT_BUFFER_BYTES);
        MFT_OUTPUT_DATA_BUFFER output{};
        output.pSample = sample.get();
        DWORD status = 0;
        const HRESULT hr = transform->ProcessOutput(0, 1, &output, &status);
        if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) return true;
        if (!CHECK_HR(S_OK, hr)) return false;
        com_ptr<IMFMediaBuffer> buffer;
        BYTE* memory = nullptr;
        DWORD length = 0;
        LONGLONG time = -1, duration = -1;
        if (FAILED(sample->GetBufferByIndex(0, buffer.put())) ||
            FAILED(buffer->Lock(&memory, nullptr, &length))) {
            harness::Fatal("cannot read an output sample");
        }
        decoded.md5.Update(memory, length);
        buffer->Unlock();
        decoded.bytes += length;
        CHECK_HR(S_OK, sample->GetSampleTime(&time));
        CHECK_HR(S_OK, sample->GetSampleDuration(&duration));
        if (!CHECK(time == decoded.nextTime)) return false;
        if (!CHECK(duration == ExpectedDuration(length, decoded.timePerByte))) return false;
        decoded.nextTime = time + duration;
        empty = length == 0 ? empty + 1 : 0;
    }
    return harness::Check(false, "the transform keeps delivering empty samples", __FILE__, __LINE__);
}

// Streams the frames in pieces that end at the given offsets, then drains.
void Stream(const Component& component, const testbench::Entry& entry, const std::vector<uint8_t>& bytes,
            const std::vector<uint8_t>& streamInfo, const std::vector<std::size_t>& cuts) {
    com_ptr<IMFTransform> transform = ActivateTransform(component);
    if (!CHECK_HR(S_OK, NegotiateFlac(transform.get(), entry.channels, entry.sampleRate, streamInfo)))
        return;
    CHECK_HR(S_OK, transform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0));
    Decoded decoded;
    decoded.timePerByte = TimePerByte(entry);
    LONGLONG inputTime = FIRST_INPUT_TIME;
    for (std::size_t piece = 0; piece + 1 < cuts.size(); ++piece) {
        const DWORD size = static_cast<DWORD>(cuts[piece + 1] - cuts[piece]);
        com_ptr<IMFSample> sample = InputSample(bytes.data() + cuts[piece], size, inputTime);
        // Later input times are deliberately off: only the first one sets the clock.
        inputTime += 12345;
        HRESULT hr = transform->ProcessInput(0, sample.get(), 0);
        for (int retry = 0; hr == MF_E_NOTACCEPTING && retry < 4; ++retry) {
            if (!CollectOutput(transform.get(), decoded)) return;
            hr = transform->ProcessInput(0, sample.get(), 0);
        }
        if (!CHECK_HR(S_OK, hr) || !CollectOutput(transform.get(), decoded)) return;
    }
    CHECK_HR(S_OK, transform->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0));
    if (!CollectOutput(transform.get(), decoded)) return;
    CHECK(decoded.bytes == entry.s16Bytes);
    CHECK(Md5ToHex(decoded.md5.Finish()) == entry.s16Md5);
}

std::vector<std::size_t> FixedCuts(std::size_t first, std::size_t end, std::size_t size) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = first; at < end; at += size) cuts.push_back(at);
    cuts.push_back(end);
    return cuts;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) harness::Fatal("usage: streaming_test <kestrelvine.dll> <test bench directory>");
    const Component component = LoadComponent(argv[1]);
    const std::string bench = argv[2];
    std::vector<testbench::Entry> entries = harness::ReadManifest(bench, "subset/");
    CHECK(!entries.empty());
    const std::vector<testbench::Entry> fifteenBits = harness::ReadManifest(bench, "uncommon/07-");
    CHECK(fifteenBits.size() == 1);
    entries.insert(entries.end(), fifteenBits.begin(), fifteenBits.end());
    for (const testbench::Entry& entry : entries) {
        const std::string path = bench + "/" + entry.path;
        const std::vector<uint8_t> bytes = harness::ReadFile(path);
        const std::size_t first = FirstFrameOffset(path);
        const std::vector<uint8_t> streamInfo = StreamInfoBytes(path);
        std::vector<std::size_t> frames = FrameStarts(bytes, first);
        frames.push_back(bytes.size());
        const struct {
            const char* name;
            std::vector<std::size_t> cuts;
        } cuttings[] = {
            {"frame-aligned", frames},
            {"4096-byte samples", FixedCuts(first, bytes.size(), 4096)},
            {"300000-byte samples", FixedCuts(first, bytes.size(), 300000)},
        };
        for (const auto& cutting : cuttings) {
            harness::SetCase(entry.path + ", " + cutting.name);
            Stream(component, entry, bytes, streamInfo, cutting.cuts);
        }
    }
    harness::SetCase("");
    return harness::Finish("streaming_test");
}
