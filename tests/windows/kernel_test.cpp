// The engine's kernel sets in the Windows build, linked statically as the DLL links
// them: each set this processor runs (under Wine: the host's) against the scalar set on
// random data, then every test bench subset file decoded whole with each set to the
// MANIFEST's native and 16-bit MD5s. Sets the processor lacks are reported as skipped.
//   kernel_test <test bench directory>
#include <cstdio>
#include <string>
#include <vector>

#include "flac_frames.h"
#include "frame_decoder.h"
#include "harness.h"
#include "kernel_differential.h"
#include "md5.h"

namespace {

// The whole file's frames in one final window per call; the MD5 of the output.
std::string DecodedMd5(FrameDecoder* decoder, const std::vector<uint8_t>& file, std::size_t first) {
    std::vector<uint8_t> pcm(262144);
    InputWindow input = {file.data() + first, static_cast<uint32_t>(file.size() - first), 0};
    Md5 md5;
    int result;
    do {
        PcmWindow output = {pcm.data(), static_cast<uint32_t>(pcm.size()), 0};
        result = FrameDecoderDecodeFinal(decoder, &input, &output);
        md5.Update(pcm.data(), output.written);
    } while (result == DECODE_OUTPUT_FULL);
    CHECK(result == DECODE_NEED_DATA);
    return Md5ToHex(md5.Finish());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) harness::Fatal("usage: kernel_test <test bench directory>");
    const std::vector<testbench::Entry> entries = harness::ReadManifest(argv[1], "subset/");
    CHECK(!entries.empty());
    for (uint32_t set = 0; set < KERNEL_SET_COUNT; ++set) {
        const std::string name = FrameDecoderKernelSetName(set);
        if (!FrameDecoderKernelSetAvailable(set)) {
            std::printf("kernel set %s: skipped, this processor lacks it\n", name.c_str());
            continue;
        }
        harness::SetCase(name);
        CHECK(kernel_differential::Compare(set, 20240601u + set, 3000) == "");
        for (const testbench::Entry& entry : entries) {
            harness::SetCase(name + ", " + entry.path);
            const std::string path = std::string(argv[1]) + "/" + entry.path;
            const std::vector<uint8_t> file = harness::ReadFile(path);
            const std::size_t first = FirstFrameOffset(path);
            for (const uint32_t format : {PCM_FORMAT_NATIVE, PCM_FORMAT_S16}) {
                FrameDecoder* decoder = FrameDecoderCreate();
                if (!CHECK(decoder != nullptr)) continue;
                CHECK(FrameDecoderSelectKernels(decoder, set) == DECODE_OK);
                FrameDecoderSetPcmFormat(decoder, format);
                const std::string md5 = DecodedMd5(decoder, file, first);
                CHECK(md5 == (format == PCM_FORMAT_NATIVE ? entry.nativeMd5 : entry.s16Md5));
                FrameDecoderDestroy(decoder);
            }
        }
        std::printf("kernel set %s: checked\n", name.c_str());
    }
    harness::SetCase("");
    return harness::Finish("kernel_test");
}
