// The few operating-system questions the tool asks, behind one small interface so
// that the rest of the tool is plain C++ (POSIX here, Win32 under _WIN32).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Puts a standard stream into binary mode (a no-op where there is no text mode).
void SetBinaryMode(std::FILE* stream);

// True when the stream is a regular file that can be rewound and patched.
bool IsSeekableFile(std::FILE* stream);

// The position of a file, its size, and a move to an offset from its start (regular files).
bool TellFile(std::FILE* stream, uint64_t* offset);
bool FileSize(std::FILE* stream, uint64_t* size);
bool SeekFile(std::FILE* stream, uint64_t offset);

// True when the stream is an interactive terminal.
bool IsTerminal(std::FILE* stream);

// True when something exists at the path.
bool PathExists(const std::string& path);

// True when the path names an existing regular file (not a device such as /dev/null).
bool RegularFileExists(const std::string& path);

// The path as the wide string that Windows' file functions take (on Windows from the
// ANSI code page, as fopen reads it; elsewhere from UTF-8). False when it does not convert.
bool WidePath(const std::string& path, std::wstring* wide);

// The directory of the running executable, without a trailing separator; empty if unknown.
std::string ExecutableDirectory();
