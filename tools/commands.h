// The tool's commands; each returns the process exit code or throws CliFailure.
#pragma once

#include "cli_options.h"

int RunDecodeCommand(const CliOptions& options);
int RunInfoCommand(const CliOptions& options);

// Prints one line on standard error, prefixed with the program name.
void Report(const std::string& line);
