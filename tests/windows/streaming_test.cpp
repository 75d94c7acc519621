// Every test bench subset file, and the 15-bit file whose frames take their depth from
// STREAMINFO, streamed through the DLL under test with real Media Foundation samples
// (STREAMINFO in the input type), cut at frame boundaries, into 4096-byte pieces and
// into pieces larger than the transform's accumulation buffer: the PCM must have the
// MANIFEST's s16_md5 and length, and the output times must run on without a gap from the
// first input sample's time. The 20- and 24-bit files also at native depth and as
// floats (against native_md5), and the streams whose rate or channel count changes
// through a client that sets the first offer again at each MF_E_TRANSFORM_STREAM_CHANGE.
//   streaming_test <kestrelvine.dll> <test bench directory>
#include <cstring>
#include <string>
#include <vector>

#include "component.h"
#include "flac_frames.h"
#include "harness.h"
#include "md5.h"
#include "media_types.h"
#include "pcm_layouts.h"

namespace {

constexpr DWORD OUTPUT_BUFFER_BYTES = 262144;
constexpr LONGLONG FIRST_INPUT_TIME = 10000000;  // 1 s: the output clock must start here
// A transform that keeps answering with empty samples without asking for input is stuck.
constexpr int MAX_EMPTY_OUTPUTS_IN_A_ROW = 64;

struct Decoded {
    std::vector<uint8_t> pcm;
    LONGLONG nextTime = FIRST_INPUT_TIME;
    float timePerByte = 0;  // 100-ns units per output byte of the current type, in single precision
    int formatChanges = 0;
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

// The time per byte of the transform's current output type.
float TimePerByte(IMFTransform* transform) {
    com_ptr<IMFMediaType> type;
    UINT32 byteRate = 0;
    if (FAILED(transform->GetOutputCurrentType(0, type.put())) ||
        FAILED(type->GetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, &byteRate)) || byteRate == 0) {
        harness::Fatal("no output type with a byte rate");
    }
    volatile double quotient = 10000000.0 / static_cast<double>(byteRate);
    return static_cast<float>(quotient);
}

// Sets the offer at index (or the last one, when there are fewer) as the output type.
HRESULT TakeOffer(IMFTransform* transform, DWORD index) {
    com_ptr<IMFMediaType> offer;
    HRESULT hr = transform->GetOutputAvailableType(0, index, offer.put());
    while (hr == MF_E_NO_MORE_TYPES && index > 0)
        hr = transform->GetOutputAvailableType(0, --index, offer.put());
    if (SUCCEEDED(hr)) hr = transform->SetOutputType(0, offer.get(), 0);
    return hr;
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

// ProcessOutput until the transform asks for more input, taking the offer at offerIndex
// at each format change; false when it fails or gets stuck.
bool CollectOutput(IMFTransform* transform, Decoded& decoded, DWORD offerIndex) {
    for (int empty = 0; empty < MAX_EMPTY_OUTPUTS_IN_A_ROW;) {
        com_ptr<IMFSample> sample = MakeSample(OUTPUT_BUFFER_BYTES);
        MFT_OUTPUT_DATA_BUFFER output{};
        output.pSample = sample.get();
        DWORD status = 0;
        const HRESULT hr = transform->ProcessOutput(0, 1, &output, &status);
        if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) return true;
        if (hr == MF_E_TRANSFORM_STREAM_CHANGE) {
            CHECK((output.dwStatus & MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE) != 0);
            if (!CHECK_HR(S_OK, TakeOffer(transform, offerIndex))) return false;
            decoded.timePerByte = TimePerByte(transform);
            ++decoded.formatChanges;
            continue;
        }
        if (!CHECK_HR(S_OK, hr)) return false;
        com_ptr<IMFMediaBuffer> buffer;
        BYTE* memory = nullptr;
        DWORD length = 0;
        LONGLONG time = -1, duration = -1;
        if (FAILED(sample->GetBufferByIndex(0, buffer.put())) ||
            FAILED(buffer->Lock(&memory, nullptr, &length))) {
            harness::Fatal("cannot read an output sample");
        }
        decoded.pcm.insert(decoded.pcm.end(), memory, memory + length);
        buffer->Unlock();
        CHECK_HR(S_OK, sample->GetSampleTime(&time));
        CHECK_HR(S_OK, sample->GetSampleDuration(&duration));
        if (!CHECK(time == decoded.nextTime)) return false;
        if (!CHECK(duration == ExpectedDuration(length, decoded.timePerByte))) return false;
        decoded.nextTime = time + duration;
        // The transform delivers no empty samples; a run of them would be a wedge.
        CHECK(length > 0);
        empty = length == 0 ? empty + 1 : 0;
    }
    return harness::Check(false, "the transform keeps delivering empty samples", __FILE__, __LINE__);
}

// Streams the frames in pieces that end at the given offsets with the offer at
// offerIndex as the output type, then drains; the output, or nothing on a failure.
Decoded Stream(const Component& component, const testbench::Entry& entry,
               const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& streamInfo,
               const std::vector<std::size_t>& cuts, DWORD offerIndex) {
    Decoded decoded;
    com_ptr<IMFTransform> transform = ActivateTransform(component);
    if (!CHECK_HR(S_OK, transform->SetInputType(
                            0, FlacInputType(entry.channels, entry.sampleRate, streamInfo).get(), 0)) ||
        !CHECK_HR(S_OK, TakeOffer(transform.get(), offerIndex)))
        return decoded;
    CHECK_HR(S_OK, transform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0));
    decoded.timePerByte = TimePerByte(transform.get());
    LONGLONG inputTime = FIRST_INPUT_TIME;
    for (std::size_t piece = 0; piece + 1 < cuts.size(); ++piece) {
        const DWORD size = static_cast<DWORD>(cuts[piece + 1] - cuts[piece]);
        com_ptr<IMFSample> sample = InputSample(bytes.data() + cuts[piece], size, inputTime);
        // Later input times are deliberately off: only the first one sets the clock.
        inputTime += 12345;
        HRESULT hr = transform->ProcessInput(0, sample.get(), 0);
        for (int retry = 0; hr == MF_E_NOTACCEPTING && retry < 4; ++retry) {
            if (!CollectOutput(transform.get(), decoded, offerIndex)) return Decoded{};
            hr = transform->ProcessInput(0, sample.get(), 0);
        }
        if (!CHECK_HR(S_OK, hr) || !CollectOutput(transform.get(), decoded, offerIndex))
            return Decoded{};
    }
    CHECK_HR(S_OK, transform->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0));
    if (!CollectOutput(transform.get(), decoded, offerIndex)) return Decoded{};
    return decoded;
}

std::string Md5Of(const std::vector<uint8_t>& bytes) {
    Md5 md5;
    md5.Update(bytes.data(), bytes.size());
    return Md5ToHex(md5.Finish());
}

// The 16-bit output (the first offer) is the manifest's.
void CheckSixteenBit(const testbench::Entry& entry, const Decoded& decoded) {
    CHECK(decoded.pcm.size() == entry.s16Bytes);
    CHECK(Md5Of(decoded.pcm) == entry.s16Md5);
}

std::vector<std::size_t> FixedCuts(std::size_t first, std::size_t end, std::size_t size) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = first; at < end; at += size) cuts.push_back(at);
    cuts.push_back(end);
    return cuts;
}

struct StreamFile {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> streamInfo;
    std::vector<std::size_t> frames;  // where frames start, then the end
    std::size_t first = 0;
};

StreamFile Open(const std::string& path) {
    StreamFile file{harness::ReadFile(path), StreamInfoBytes(path), {}, FirstFrameOffset(path)};
    file.frames = FrameStarts(file.bytes, file.first);
    file.frames.push_back(file.bytes.size());
    return file;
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
        const StreamFile file = Open(bench + "/" + entry.path);
        const struct {
            const char* name;
            std::vector<std::size_t> cuts;
        } cuttings[] = {
            {"frame-aligned", file.frames},
            {"4096-byte samples", FixedCuts(file.first, file.bytes.size(), 4096)},
            {"300000-byte samples", FixedCuts(file.first, file.bytes.size(), 300000)},
        };
        for (const auto& cutting : cuttings) {
            harness::SetCase(entry.path + ", " + cutting.name);
            CheckSixteenBit(entry,
                            Stream(component, entry, file.bytes, file.streamInfo, cutting.cuts, 0));
        }
    }

    // Native depth (the second offer) and float (the third), back in the native layout.
    for (const char* prefix : {"subset/62-", "subset/63-"}) {
        const testbench::Entry entry = harness::ReadManifest(bench, prefix).at(0);
        const StreamFile file = Open(bench + "/" + entry.path);
        for (DWORD offer : {1u, 2u}) {
            harness::SetCase(entry.path + (offer == 1 ? ", native depth" : ", float"));
            const Decoded decoded =
                Stream(component, entry, file.bytes, file.streamInfo, file.frames, offer);
            std::vector<uint8_t> native;
            CHECK(ToNativeLayout(decoded.pcm, offer == 2, 3, entry.bitsPerSample, &native));
            CHECK(Md5Of(native) == entry.nativeMd5);
        }
    }

    // Rate and channel changes: each one announced, and the manifest's 16-bit output.
    const struct {
        const char* prefix;
        int changes;
    } changing[] = {{"uncommon/01-", 3}, {"uncommon/02-", 2}, {"uncommon/03-", 2}};
    for (const auto& c : changing) {
        const testbench::Entry entry = harness::ReadManifest(bench, c.prefix).at(0);
        const StreamFile file = Open(bench + "/" + entry.path);
        harness::SetCase(entry.path + ", 4096-byte samples");
        const Decoded decoded = Stream(component, entry, file.bytes, file.streamInfo,
                                       FixedCuts(file.first, file.bytes.size(), 4096), 0);
        CheckSixteenBit(entry, decoded);
        CHECK(decoded.formatChanges == c.changes);
    }
    harness::SetCase("");
    return harness::Finish("streaming_test");
}
