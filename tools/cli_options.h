// The command line: `kestrelvine decode|info ...`, --help and --version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli_time.h"

enum class CliCommand { Help, Version, Decode, Info };

constexpr uint32_t DEFAULT_CHUNK_BYTES = 65536;
constexpr uint32_t MAX_CHUNK_BYTES = 16u << 20;

struct CliOptions {
    CliCommand command = CliCommand::Help;
    std::string input;
    std::optional<std::string> output;
    bool raw = false;
    bool nativeDepth = false;
    bool verify = false;
    bool quiet = false;
    bool force = false;
    bool engine = false;
    // -v: also say which decode path ran.
    bool verbose = false;
    uint32_t chunkBytes = DEFAULT_CHUNK_BYTES;
    // --chunk given: the component is fed pieces of that size, not its media source's samples.
    bool chunkGiven = false;
    std::optional<std::string> library;
    // --start and --length: the part of the stream to decode.
    std::optional<CliTime> start;
    std::optional<CliTime> length;
};

// Parses the arguments after the program name. Throws CliFailure (exit 2) on misuse.
CliOptions ParseCliOptions(const std::vector<std::string>& arguments);

// The output path used when -o is not given: the input's name with .wav (.raw for --raw).
std::string DefaultOutputPath(const std::string& input, bool raw);

extern const char* const CLI_USAGE;
