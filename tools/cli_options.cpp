/*
 * Turns the argument list into a CliOptions, or throws CliFailure through Usage at the first thing
 * it cannot accept. ParseCliOptions looks for help and version requests, reads the command, then
 * walks the rest, sorting options from positional arguments. Combinations are checked only after
 * that walk, because options may stand before or after INPUT. DefaultOutputPath is not part of
 * parsing: without -o, options.output stays unset.
 */
#include "cli_options.h"

#include <cctype>
#include <cstdlib>

#include "cli_failure.h"

const char* const CLI_USAGE =
    "usage: kestrelvine decode INPUT [-o OUTPUT] [--raw] [--native-depth] [--verify]\n"
    "                          [--start TIME] [--length TIME]\n"
    "                          [--chunk BYTES] [--engine] [--library PATH] [-q] [-v] [--force]\n"
    "       kestrelvine info INPUT\n"
    "       kestrelvine --help | --version\n"
    "\n"
    "INPUT and OUTPUT may be - for standard input and output.\n"
    "  -o OUTPUT        where to write (default: INPUT with .wav, or .raw with --raw)\n"
    "  --raw            headerless little-endian PCM instead of WAV\n"
    "  --native-depth   keep the stream's bit depth instead of 16 bits\n"
    "  --verify         check the decoded audio against the STREAMINFO MD5\n"
    "                   (writes output only when -o is given)\n"
    "  --start TIME     begin at the first sample at or after TIME (seconds such as\n"
    "                   83.25, or mm:ss.fff)\n"
    "  --length TIME    end before the sample at or after START + TIME\n"
    "  --chunk BYTES    feed the component the stream in pieces of this size instead of\n"
    "                   through its media source (the engine paths: default 65536)\n"
    "  --engine         decode with the frame decoder directly instead of the component\n"
    "  --library PATH   the component library to load (default: beside the program)\n"
    "  -q               no summary on standard error\n"
    "  -v               also say which decode path ran\n"
    "  --force          overwrite an existing output file\n";

namespace {

[[noreturn]] void Usage(const std::string& message) {
    throw CliFailure(EXIT_USAGE_FAILURE, message + " (see kestrelvine --help)");
}

// At most nine digits reach strtoul, so the value fits even a 32-bit unsigned long, and the signs
// and spaces strtoul would accept are refused. Bad text becomes 0 and fails the same range check
// as a real 0; 16777216 passes, 16777217 does not.
uint32_t ParseChunk(const std::string& text) {
    bool digits = !text.empty() && text.size() <= 9;
    for (char c : text) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    unsigned long value = digits ? std::strtoul(text.c_str(), nullptr, 10) : 0;
    if (value < 1 || value > MAX_CHUNK_BYTES) {
        Usage("--chunk needs a byte count from 1 to " + std::to_string(MAX_CHUNK_BYTES) + ", not '" +
              text + "'");
    }
    return static_cast<uint32_t>(value);
}

bool EndsWithFlac(const std::string& path) {
    if (path.size() < 5) return false;
    std::string tail = path.substr(path.size() - 5);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".flac";
}

}  // namespace

std::string DefaultOutputPath(const std::string& input, bool raw) {
    std::string stem = EndsWithFlac(input) ? input.substr(0, input.size() - 5) : input;
    return stem + (raw ? ".raw" : ".wav");
}

CliOptions ParseCliOptions(const std::vector<std::string>& arguments) {
    CliOptions options;
    // Help wins wherever it stands, even as an option's value or after --, and over errors
    // elsewhere on the line. The command defaults to Help, so the untouched options can be
    // returned.
    for (const std::string& argument : arguments) {
        if (argument == "-h" || argument == "--help") return options;
    }
    for (const std::string& argument : arguments) {
        if (argument == "--version") {
            options.command = CliCommand::Version;
            return options;
        }
    }
    if (arguments.empty()) Usage("no command given");

    const std::string& command = arguments[0];
    if (command == "decode") {
        options.command = CliCommand::Decode;
    } else if (command == "info") {
        options.command = CliCommand::Info;
    } else {
        Usage("unknown command '" + command + "'");
    }
    bool decode = options.command == CliCommand::Decode;

    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Moves i onto the value so that the loop skips it, and takes it whatever it looks like:
        // -o - sets the output to -. The reference argument stays bound to the option's own
        // element, so later messages still name the option.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) Usage(argument + " needs a value");
            return arguments[++i];
        };
        // Options with a value call this before value(), so info --start reports the wrong command
        // and not a missing value.
        auto decodeOnly = [&]() {
            if (!decode) Usage(argument + " applies to decode only");
        };
        // A lone - is an input, not an option, and an empty argument counts as positional too.
        // After --, a name such as -x.flac gets through.
        if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
            positional.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-o" || argument == "--output") {
            decodeOnly();
            options.output = value();
        } else if (argument == "--raw") {
            decodeOnly();
            options.raw = true;
        } else if (argument == "--native-depth") {
            decodeOnly();
            options.nativeDepth = true;
        } else if (argument == "--verify") {
            decodeOnly();
            options.verify = true;
        } else if (argument == "--chunk") {
            decodeOnly();
            options.chunkBytes = ParseChunk(value());
            // Recorded apart from the number, since --chunk 65536 equals the default.
            options.chunkGiven = true;
        } else if (argument == "--start") {
            decodeOnly();
            options.start = ParseCliTime(value(), argument);
        } else if (argument == "--length") {
            decodeOnly();
            options.length = ParseCliTime(value(), argument);
        } else if (argument == "--engine") {
            decodeOnly();
            options.engine = true;
        } else if (argument == "--library") {
            decodeOnly();
            options.library = value();
        } else if (argument == "-q" || argument == "--quiet") {
            options.quiet = true;
        } else if (argument == "-v" || argument == "--verbose") {
            decodeOnly();
            options.verbose = true;
        } else if (argument == "--force" || argument == "-f") {
            decodeOnly();
            options.force = true;
        } else {
            Usage("unknown option '" + argument + "'");
        }
    }
    if (positional.empty()) Usage(command + " needs an INPUT");
    if (positional.size() > 1) Usage("more than one INPUT given");
    options.input = positional[0];
    // Standard input has no name to derive an output path from; --verify can do without an output.
    if (decode && !options.output && !options.verify && options.input == "-") {
        Usage("decoding standard input needs -o OUTPUT");
    }
    // Presence is tested, not the value, so --start 0 is refused as well.
    if (options.verify && (options.start || options.length)) {
        Usage("--verify checks the whole stream and cannot take --start or --length");
    }
    return options;
}
