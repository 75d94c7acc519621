// The input read in order from an offset on, as the decode loops take it: a tap sees
// every byte they are given, and a stop condition can end the input early (when the
// samples asked for are all decoded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "input_reader.h"

class ByteSource {
  public:
    ByteSource(InputReader& reader, uint64_t start) : reader_(reader), position_(start) {}
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // Fills up to size bytes; fewer only at the end of the input (or once stopped).
    // Throws CliFailure (exit 2) on a read error.
    std::size_t Read(uint8_t* destination, std::size_t size);

    void SetTap(std::function<void(const uint8_t*, std::size_t)> tap) { tap_ = std::move(tap); }
    void SetStop(std::function<bool()> stop) { stop_ = std::move(stop); }
    // True when a read found the end of the input (not a stop).
    bool Ended() const { return ended_; }

    uint64_t Position() const { return position_; }
    const std::string& Name() const { return reader_.Name(); }

  private:
    InputReader& reader_;
    uint64_t position_;
    bool ended_ = false;
    std::function<void(const uint8_t*, std::size_t)> tap_;
    std::function<bool()> stop_;
};
