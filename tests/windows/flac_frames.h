// Where the FLAC frames of a test bench file lie, for cutting the input at frame
// boundaries the way a container parser hands frames to the pipeline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Offset of the first frame: after an ID3v2 tag, "fLaC" and the metadata blocks, as
// the container finds it.
std::size_t FirstFrameOffset(const std::string& path);

// The 34 bytes of the file's STREAMINFO, as a host puts them into the input type (empty
// when the file has none).
std::vector<uint8_t> StreamInfoBytes(const std::string& path);

// The offsets at which frames start, from `first` on. A frame ends where the CRC-16
// over its bytes, footer included, comes out zero right before the next sync code
// (or the end of the data), which no sync pattern inside frame data survives.
std::vector<std::size_t> FrameStarts(const std::vector<uint8_t>& bytes, std::size_t first);
