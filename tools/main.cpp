// kestrelvine: decodes FLAC streams to WAV or raw PCM, verifies and describes them.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli_failure.h"
#include "cli_options.h"
#include "commands.h"

#ifndef KESTRELVINE_VERSION
// Used only when the build defines no version.
#define KESTRELVINE_VERSION "0.0.0"
#endif

int main(int argc, char** argv) {
    try {
        // Parsed inside the try, so a throw while reading the arguments also ends in a message and
        // an exit code; argv[0], the program's name, is left out.
        CliOptions options = ParseCliOptions(std::vector<std::string>(argv + 1, argv + argc));
        switch (options.command) {
            case CliCommand::Help:
                std::fputs(CLI_USAGE, stdout);
                return EXIT_SUCCESS_CODE;
            case CliCommand::Version:
                std::printf("kestrelvine %s\n", KESTRELVINE_VERSION);
                return EXIT_SUCCESS_CODE;
            case CliCommand::Decode:
                return RunDecodeCommand(options);
            case CliCommand::Info:
                return RunInfoCommand(options);
        }
    } catch (const CliFailure& failure) {
        Report(failure.what());
        return failure.ExitCode();
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so its handler has to come before that one
        // to be reached.
        Report("out of memory");
        return EXIT_USAGE_FAILURE;
    } catch (const std::exception& failure) {
        Report(std::string("error: ") + failure.what());
        return EXIT_USAGE_FAILURE;
    }
    // Reached only if the command matches none of the cases.
    return EXIT_USAGE_FAILURE;
}
