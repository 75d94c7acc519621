// `kestrelvine info`: the stream description, one `key: value` line each.
#include <cstdio>
#include <optional>

#include "byte_source.h"
#include "cli_failure.h"
#include "commands.h"
#include "flac_container.h"
#include "stream_parameters.h"
#include "stream_probe.h"

namespace {

void Line(const char* key, const std::string& value) { std::printf("%s: %s\n", key, value.c_str()); }

std::string Known(uint64_t value) { return value == 0 ? std::string("unknown") : std::to_string(value); }

}  // namespace

int RunInfoCommand(const CliOptions& options) {
    ByteSource source(options.input);
    ContainerLayout container = ReadContainer(source);
    std::vector<std::string> warnings = container.warnings;
    std::optional<FrameHeader> first = ProbeFirstFrame(source, container.streamInfo);
    if (!first && !container.streamInfo) {
        throw CliFailure(EXIT_DATA_FAILURE, "no FLAC frames found in " + source.Name());
    }
    StreamParameters stream;
    if (first) {
        stream = ResolveStreamParameters(container, *first, warnings);
    } else {
        warnings.push_back("no FLAC frames found; showing STREAMINFO alone");
        stream.sampleRate = container.streamInfo->sampleRate;
        stream.channels = container.streamInfo->channels;
        stream.bitsPerSample = container.streamInfo->bitsPerSample;
        stream.totalSamples = container.streamInfo->totalSamples;
    }
    if (!options.quiet) {
        for (const std::string& warning : warnings) Report("warning: " + warning);
    }

    const std::optional<StreamInfo>& info = container.streamInfo;
    Line("channels", std::to_string(stream.channels));
    Line("sample rate", std::to_string(stream.sampleRate));
    Line("bits per sample", std::to_string(stream.bitsPerSample));
    Line("total samples", Known(stream.totalSamples));
    if (stream.totalSamples != 0 && stream.sampleRate != 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f s",
                      static_cast<double>(stream.totalSamples) / stream.sampleRate);
        Line("duration", text);
    } else {
        Line("duration", "unknown");
    }
    Line("MD5", !info            ? std::string("none (no STREAMINFO)")
                : info->HasMd5() ? Md5ToHex(info->md5)
                                 : std::string("not set"));
    Line("min block size", info ? Known(info->minBlockSize) : "unknown");
    Line("max block size", info ? Known(info->maxBlockSize) : "unknown");
    Line("min frame size", info ? Known(info->minFrameSize) : "unknown");
    Line("max frame size", info ? Known(info->maxFrameSize) : "unknown");
    std::string blocks;
    for (const MetadataBlockSeen& block : container.blocks) {
        if (!blocks.empty()) blocks += ", ";
        blocks += MetadataBlockTypeName(block.type) + " (" + std::to_string(block.length) + " bytes)";
    }
    Line("metadata blocks", blocks.empty() ? std::string("none") : blocks);
    return EXIT_SUCCESS_CODE;
}
