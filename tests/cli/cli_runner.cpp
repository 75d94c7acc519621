/*
 * Builds a shell command for the tool, runs it and gathers its output, errors and exit code.
 * RunCli and RunCliPiped differ only in the text they put around the command before handing it to
 * Run. As popen reads back a single stream, standard error goes to a temporary file, which is read
 * once the process has ended.
 */
#include "cli_runner.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace {

// Single quotes keep the shell from interpreting anything, but cannot contain one themselves. Each
// is written as a closing quote, an escaped quote and a reopening one, so a'b becomes 'a'\''b'.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Runs the tool as the shell command before + tool + arguments + after, with its
// standard error in a file.
CliRun Run(const std::vector<std::string>& arguments, const std::string& before,
           const std::string& after) {
    // Together with the process id, keeps the error files of successive runs and of parallel test
    // processes apart.
    static int counter = 0;
    std::string errorsPath = testing::TempDir() + "kv_cli_errors_" + std::to_string(::getpid()) + "_" +
                             std::to_string(counter++) + ".txt";
    std::string command = before + Quote(KESTRELVINE_CLI_PATH);
    for (const std::string& argument : arguments) command += " " + Quote(argument);
    command += after + " 2> " + Quote(errorsPath);

    CliRun run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    // The exit code stays -1, which no finished run gives.
    if (pipe == nullptr) return run;
    uint8_t buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) != 0)
        run.output.insert(run.output.end(), buffer, buffer + got);
    int status = ::pclose(pipe);
    // Death by a signal becomes 128 plus its number, as shells report it: signal 11 gives 139.
    run.exitCode =
        WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    std::vector<uint8_t> errors = ReadBytes(errorsPath);
    run.errors.assign(errors.begin(), errors.end());
    std::remove(errorsPath.c_str());
    return run;
}

}  // namespace

CliRun RunCli(const std::vector<std::string>& arguments, const std::string& stdinPath) {
    // With /dev/null, a tool that reads standard input meets its end at once instead of waiting on
    // a terminal.
    return Run(arguments, "", stdinPath.empty() ? " < /dev/null" : " < " + Quote(stdinPath));
}

CliRun RunCliPiped(const std::vector<std::string>& arguments, const std::string& inputPath) {
    return Run(arguments, "cat " + Quote(inputPath) + " | ", "");
}

std::string ScratchDirectory(const std::string& name) {
    std::string path = testing::TempDir() + "kv_cli_" + name + "_" + std::to_string(::getpid());
    std::string command = "rm -rf " + Quote(path) + " && mkdir -p " + Quote(path);
    EXPECT_EQ(std::system(command.c_str()), 0);
    return path;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The caller ensures that at + 3 is inside the vector.
uint32_t Le32(const std::vector<uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<uint32_t>(bytes[at + 3]) << 24;
}

uint32_t Le16(const std::vector<uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8;
}
