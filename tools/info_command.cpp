// `kestrelvine info`: the stream description, one `key: value` line each.
#include <cstdio>

#include "cli_failure.h"
#include "commands.h"
#include "container_text.h"
#include "md5.h"
#include "opened_stream.h"

namespace {

void Line(const char* key, const std::string& value) { std::printf("%s: %s\n", key, value.c_str()); }

// STREAMINFO uses 0 for values the encoder did not know.
std::string Known(uint64_t value) { return value == 0 ? std::string("unknown") : std::to_string(value); }

std::string DurationText(uint64_t samples, uint32_t sampleRate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(samples) / sampleRate);
    return text;
}

}  // namespace

int RunInfoCommand(const CliOptions& options) {
    OpenedStream stream(options.input);
    const ContainerLayout& layout = stream.Container().layout;
    std::vector<std::string> warnings = stream.Warnings();
    // Either frames or a STREAMINFO block is enough to describe the stream; the command fails when
    // both are absent.
    if (!stream.HasFrames() && !layout.hasStreamInfo) {
        throw CliFailure(EXIT_DATA_FAILURE, "no FLAC frames found in " + stream.Name());
    }
    if (!stream.HasFrames()) warnings.push_back("no FLAC frames found; showing STREAMINFO alone");
    if (!options.quiet) {
        for (const std::string& warning : warnings) Report("warning: " + warning);
    }

    const StreamParameters parameters = stream.Parameters();
    // Null without a STREAMINFO block, which each use below tests before reading a field.
    const StreamInfo* info = layout.hasStreamInfo ? &layout.streamInfo : nullptr;
    Line("channels", std::to_string(parameters.channels));
    Line("sample rate", std::to_string(parameters.sampleRate));
    Line("bits per sample", std::to_string(parameters.bitsPerSample));
    Line("total samples", Known(parameters.totalSamples));
    bool fromFrames = false;
    // Kept apart from the total printed above: that total can be unknown while a duration is still
    // found from the last frame, and fromFrames marks that case in the output.
    const uint64_t samples = stream.Duration(&fromFrames);
    if (samples != 0 && parameters.sampleRate != 0) {
        Line("duration", DurationText(samples, parameters.sampleRate) +
                             (fromFrames ? " (from the last frame)" : ""));
    } else {
        Line("duration", "unknown");
    }
    std::string md5 = "none (no STREAMINFO)";
    // Three outcomes: the digest in hex, "not set" for a STREAMINFO without one, and the initial
    // text when there is no STREAMINFO at all.
    if (info != nullptr && StreamInfoHasMd5(*info)) {
        Md5Digest digest;
        std::copy(std::begin(info->md5), std::end(info->md5), digest.begin());
        md5 = Md5ToHex(digest);
    } else if (info != nullptr) {
        md5 = "not set";
    }
    Line("MD5", md5);
    // A missing block and a stored 0 both print as unknown.
    Line("min block size", info ? Known(info->minBlockSize) : "unknown");
    Line("max block size", info ? Known(info->maxBlockSize) : "unknown");
    Line("min frame size", info ? Known(info->minFrameSize) : "unknown");
    Line("max frame size", info ? Known(info->maxFrameSize) : "unknown");
    std::string blocks;
    // Blocks are listed in the order the stream returns them, each with its length, and a
    // separator goes before all but the first.
    for (const MetadataBlockSeen& block : stream.Blocks()) {
        if (!blocks.empty()) blocks += ", ";
        blocks += MetadataBlockTypeName(block.type) + " (" + std::to_string(block.length) + " bytes)";
    }
    Line("metadata blocks", blocks.empty() ? std::string("none") : blocks);
    const uint32_t points = layout.seekPoints;
    // Zero points reads as no seek table, whether the block is absent or empty.
    Line("seek table", points == 0 ? std::string("none")
                                   : std::to_string(points) + (points == 1 ? " point" : " points"));
    return EXIT_SUCCESS_CODE;
}
