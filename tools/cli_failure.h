// The one way a command gives up: an exit code and the line to print for it.
#pragma once

#include <stdexcept>
#include <string>

// Exit codes of the kestrelvine command.
enum : int {
    EXIT_SUCCESS_CODE = 0,
    // No frames, a truncated stream, a verification mismatch.
    EXIT_DATA_FAILURE = 1,
    // Usage errors, unreadable input, unwritable output, a missing component.
    EXIT_USAGE_FAILURE = 2,
};

class CliFailure : public std::runtime_error {
  public:
    CliFailure(int exitCode, const std::string& message)
        : std::runtime_error(message), exitCode_(exitCode) {}
    int ExitCode() const { return exitCode_; }

  private:
    int exitCode_;
};
