// The tool's media source path (tools/media_source_decode.*) under Wine, with the DLL and
// Wine's mfplat: MFCreateFile, the handler's open on a work queue, the source's start,
// events and samples, fed to the decoder. Every subset file gives its s16_md5, and a
// start a third of the way in gives the whole decode's samples from there. The tool
// itself cannot run this road under Wine: the decoder's input type needs the harness's
// stand-in for MFCreateWaveFormatExFromMFMediaType (platform_gaps.h).
#include <vector>

#include "cli_failure.h"
#include "component.h"
#include "harness.h"
#include "md5.h"
#include "platform_io.h"
#include "media_source_decode.h"

namespace {

class CollectingSink : public PcmSink {
  public:
    void Write(const uint8_t* data, std::size_t size) override {
        bytes.insert(bytes.end(), data, data + size);
    }
    std::vector<uint8_t> bytes;
};

// The 16-bit PCM of the file from sample start on, through a new decoder and handler;
// empty (with a failed check) when the path fails or the handler refuses.
std::vector<uint8_t> DecodeFrom(const Component& component, const std::string& path,
                                const PcmLayout& layout, uint64_t start) {
    std::wstring wide;
    CHECK(WidePath(path, &wide));
    com_ptr<IMFTransform> transform = ActivateTransform(component);
    com_ptr<IMFByteStreamHandler> handler = ActivateHandler(component);
    CollectingSink sink;
    std::vector<std::string> warnings;
    try {
        CHECK(RunSourceDecode(
            handler.get(), transform.get(), wide, path, start, layout, sink, [] { return false; },
            warnings));
    } catch (const CliFailure& failure) {
        harness::Check(false, failure.what(), __FILE__, __LINE__);
    }
    for (const std::string& warning : warnings)
        harness::Check(false, warning.c_str(), __FILE__, __LINE__);
    return sink.bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) harness::Fatal("usage: cli_source_test <kestrelvine.dll> <test bench directory>");
    const Component component = LoadComponent(argv[1]);
    const std::string bench = argv[2];
    const std::vector<testbench::Entry> entries = harness::ReadManifest(bench, "subset/");
    CHECK(!entries.empty());
    for (const testbench::Entry& entry : entries) {
        harness::SetCase(entry.path);
        const std::string path = bench + "/" + entry.path;
        const PcmLayout layout =
            MakePcmLayout(entry.sampleRate, entry.channels, entry.bitsPerSample, false);
        const std::vector<uint8_t> whole = DecodeFrom(component, path, layout, 0);
        Md5 md5;
        md5.Update(whole.data(), whole.size());
        CHECK(Md5ToHex(md5.Finish()) == entry.s16Md5);

        const uint64_t start = whole.size() / layout.FrameBytes() / 3;
        const std::vector<uint8_t> tail = DecodeFrom(component, path, layout, start);
        CHECK(tail.size() + start * layout.FrameBytes() == whole.size() &&
              std::equal(tail.begin(), tail.end(), whole.begin() + start * layout.FrameBytes()));
    }
    return harness::Finish("cli_source_test");
}
