// Runs the kestrelvine executable as a user does, with its standard output read
// through a pipe, and gives back what it printed and how it ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flac_writer.h"

struct CliRun {
    int exitCode = -1;
    std::vector<uint8_t> output;
    std::string errors;
};

// Standard input comes from stdinPath when it is not empty.
CliRun RunCli(const std::vector<std::string>& arguments, const std::string& stdinPath = "");

// The same with standard input a pipe that the file at inputPath is written into.
CliRun RunCliPiped(const std::vector<std::string>& arguments, const std::string& inputPath);

// A fresh empty directory for one test.
std::string ScratchDirectory(const std::string& name);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
using flac_writer::Md5Hex;

// Little-endian fields of a byte vector.
uint32_t Le32(const std::vector<uint8_t>& bytes, std::size_t at);
uint32_t Le16(const std::vector<uint8_t>& bytes, std::size_t at);
