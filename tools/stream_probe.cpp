#include "stream_probe.h"

#include <vector>

#include "frame_decoder_handle.h"

namespace {
constexpr std::size_t kProbeReadBytes = 65536;
}

std::optional<FrameHeader> ProbeFirstFrame(ByteSource& source,
                                           const std::optional<StreamInfo>& streamInfo) {
    FrameDecoderHandle decoder(PCM_FORMAT_S16, streamInfo);
    std::vector<uint8_t> window;
    std::optional<FrameHeader> found;
    for (;;) {
        std::size_t held = window.size();
        window.resize(held + kProbeReadBytes);
        std::size_t got = source.Read(window.data() + held, kProbeReadBytes);
        window.resize(held + got);
        bool atEnd = got < kProbeReadBytes;

        // An output window with no room: the first frame decoded stays pending and
        // the call returns at once with its header in the decoder.
        uint8_t noRoom = 0;
        InputWindow input{window.data(), static_cast<uint32_t>(window.size()), 0};
        PcmWindow output{&noRoom, 0, 0};
        int result = atEnd ? FrameDecoderDecodeFinal(decoder.Get(), &input, &output)
                           : FrameDecoderDecode(decoder.Get(), &input, &output);
        CheckDecodeResult(result);
        if (result == DECODE_OUTPUT_FULL) {
            found = decoder.Get()->frameHeader;
            break;
        }
        // Nothing was decoded: the consumed bytes hold no frame and can go.
        uint32_t drop = input.consumed;
        if (drop == 0 && window.size() - drop > MAX_HELD_INPUT_BYTES) drop = 1;
        window.erase(window.begin(), window.begin() + drop);
        if (atEnd) break;
    }
    source.Unread(window.data(), window.size());
    return found;
}
