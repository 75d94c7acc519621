// `kestrelvine decode`: container, first frame, then one decode path to the output.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <optional>

#include "byte_source.h"
#include "cli_failure.h"
#include "commands.h"
#include "component_session.h"
#include "engine_decode.h"
#include "flac_container.h"
#include "output_file.h"
#include "pcm_sinks.h"
#include "stream_parameters.h"
#include "stream_probe.h"
#include "wav_writer.h"

namespace {

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

std::string Percent(uint64_t part, uint64_t whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%",
                  whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

// The writer chosen by --raw, behind one sink.
struct AudioOutput {
    OutputFile file;
    std::optional<WavWriter> wav;
    std::optional<RawWriter> raw;

    AudioOutput(const std::string& path, const CliOptions& options, const PcmLayout& layout,
                uint64_t expectedFrames)
        : file(path, options.force) {
        if (options.raw) {
            raw.emplace(file);
        } else {
            wav.emplace(file, layout, expectedFrames);
        }
    }
    PcmSink& Sink() { return raw ? static_cast<PcmSink&>(*raw) : *wav; }
    void Finish() {
        if (wav) wav->Finish();
        file.Close();
    }
};

}  // namespace

int RunDecodeCommand(const CliOptions& options) {
    auto started = std::chrono::steady_clock::now();
    std::vector<std::string> warnings;
    auto flushWarnings = [&]() {
        if (!options.quiet) {
            for (const std::string& warning : warnings) Report("warning: " + warning);
        }
        warnings.clear();
    };

    ByteSource source(options.input);
    bool writes = options.output.has_value() || !options.verify;
    std::string outputPath =
        options.output ? *options.output : DefaultOutputPath(options.input, options.raw);
    if (writes) OutputFile::CheckOverwrite(outputPath, options.force);

    ContainerLayout container = ReadContainer(source);
    warnings = container.warnings;
    std::optional<FrameHeader> first = ProbeFirstFrame(source, container.streamInfo);
    if (!first) {
        flushWarnings();
        throw CliFailure(EXIT_DATA_FAILURE, "no FLAC frames found in " + source.Name());
    }
    StreamParameters stream = ResolveStreamParameters(container, *first, warnings);
    flushWarnings();

    bool throughComponent = !options.nativeDepth && !options.verify && !options.engine;
    std::unique_ptr<ComponentSession> component;
    if (throughComponent) component = OpenComponentSession(options.library);

    PcmLayout outputLayout =
        MakePcmLayout(stream.sampleRate, stream.channels, stream.bitsPerSample, options.nativeDepth);
    PcmLayout nativeLayout =
        MakePcmLayout(stream.sampleRate, stream.channels, stream.bitsPerSample, true);
    std::optional<AudioOutput> output;
    if (writes) output.emplace(outputPath, options, outputLayout, stream.totalSamples);

    CountingSink counted(output ? &output->Sink() : nullptr);
    Md5Sink md5;
    DecodeStatistics statistics;
    uint64_t decodedFrames = 0;
    if (component) {
        std::vector<uint8_t> streamInfo;
        if (container.streamInfo)
            streamInfo.assign(container.streamInfo->bytes.begin(), container.streamInfo->bytes.end());
        component->Decode(source, options.chunkBytes, outputLayout, streamInfo, counted, warnings);
        decodedFrames = counted.Bytes() / outputLayout.FrameBytes();
    } else {
        // Native-depth output also feeds the digest; 16-bit output needs a lane of its own for it.
        TeeSink outputAndDigest(counted, md5);
        std::optional<EngineLane> outputLane;
        std::optional<EngineLane> verifyLane;
        std::vector<EngineLane*> lanes;
        if (writes) {
            bool shared = options.verify && options.nativeDepth;
            outputLane.emplace(options.nativeDepth ? PCM_FORMAT_NATIVE : PCM_FORMAT_S16,
                               container.streamInfo,
                               shared ? static_cast<PcmSink&>(outputAndDigest) : counted);
            lanes.push_back(&*outputLane);
        }
        if (options.verify && !(writes && options.nativeDepth)) {
            verifyLane.emplace(PCM_FORMAT_NATIVE, container.streamInfo, md5);
            lanes.push_back(&*verifyLane);
        }
        RunEngineDecode(source, options.chunkBytes, lanes, statistics);
        decodedFrames = outputLane ? outputLane->BytesWritten() / outputLayout.FrameBytes()
                                   : verifyLane->BytesWritten() / nativeLayout.FrameBytes();
    }
    if (output) output->Finish();
    flushWarnings();

    int exitCode = EXIT_SUCCESS_CODE;
    double duration = static_cast<double>(decodedFrames) / stream.sampleRate;
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!options.quiet) {
        std::string target = writes ? output->file.Name() : std::string("verification only");
        std::string kind = options.raw ? "raw" : "WAV";
        Report(source.Name() + " -> " + target + ": " + std::to_string(stream.channels) + " ch, " +
               std::to_string(stream.sampleRate) + " Hz, " + std::to_string(stream.bitsPerSample) +
               " bit -> " +
               (writes ? kind + " " + std::to_string(outputLayout.bitsPerSample) + "-bit"
                       : std::string("MD5")) +
               (component ? " (component)" : " (engine)"));
        char speed[64];
        std::snprintf(speed, sizeof speed, "%.1fx real time", elapsed > 0 ? duration / elapsed : 0.0);
        Report(std::to_string(decodedFrames) + " samples decoded, " + Seconds(duration) + ", " + speed);
        if (!component) {
            Report("input " + std::to_string(statistics.inputBytes) + " bytes in pieces of " +
                   std::to_string(options.chunkBytes) + "; re-read at piece edges " +
                   std::to_string(statistics.representedBytes) + " bytes (" +
                   Percent(statistics.representedBytes, statistics.inputBytes) + ")");
        }
    }

    if (stream.totalSamples != 0 && decodedFrames < stream.totalSamples) {
        Report("truncated stream: " + std::to_string(stream.totalSamples - decodedFrames) + " of " +
               std::to_string(stream.totalSamples) + " samples missing");
        exitCode = EXIT_DATA_FAILURE;
    } else if (stream.totalSamples != 0 && decodedFrames != stream.totalSamples && !options.quiet) {
        Report("warning: decoded " + std::to_string(decodedFrames) + " samples, STREAMINFO says " +
               std::to_string(stream.totalSamples));
    }

    if (options.verify) {
        // The verdict goes to standard output unless the audio does.
        std::FILE* verdict = writes && options.output && *options.output == "-" ? stderr : stdout;
        const std::optional<StreamInfo>& info = container.streamInfo;
        Md5Digest digest = md5.Finish();
        if (!info) {
            std::fprintf(verdict, "MD5 not verified: the stream has no STREAMINFO\n");
        } else if (!info->HasMd5()) {
            std::fprintf(verdict, "MD5 not verified: STREAMINFO holds no MD5\n");
        } else if (digest == info->md5) {
            std::fprintf(verdict, "MD5 OK\n");
        } else {
            std::fprintf(verdict, "MD5 MISMATCH: decoded %s, STREAMINFO %s\n", Md5ToHex(digest).c_str(),
                         Md5ToHex(info->md5).c_str());
            exitCode = EXIT_DATA_FAILURE;
        }
        std::fflush(verdict);
    }
    return exitCode;
}
