// The input opened for a command: the reader, the container read through it (layout,
// first frame, the parameters the frames follow), what the metadata held and what could
// not be trusted, in the tool's words.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "container_stream.h"
#include "input_reader.h"

struct MetadataBlockSeen {
    uint32_t type = 0;
    uint32_t length = 0;
};

struct StreamParameters {
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint32_t bitsPerSample = 0;
    // From STREAMINFO; 0 when unknown.
    uint64_t totalSamples = 0;
};

class OpenedStream {
  public:
    // Throws CliFailure (exit 2) when the input cannot be opened or read.
    explicit OpenedStream(const std::string& path);
    ~OpenedStream();

    bool HasFrames() const { return hasFrames_; }
    const std::string& Name() const { return input_->Name(); }
    InputReader& Input() { return *input_; }
    ContainerStream& Container() { return *container_; }
    const ContainerStream& Container() const { return *container_; }
    const std::vector<MetadataBlockSeen>& Blocks() const { return blocks_; }
    // The container's warnings and, when there are frames, why the parameters followed
    // are not STREAMINFO's.
    const std::vector<std::string>& Warnings() const { return warnings_; }

    // The channel count, rate and depth the frames follow (STREAMINFO's alone when
    // there are no frames), and STREAMINFO's sample count.
    StreamParameters Parameters() const;

    // STREAMINFO's 34 bytes as read, for the component's input type; empty without
    // STREAMINFO.
    std::vector<uint8_t> StreamInfoBytes() const;

    // The stream's sample count: STREAMINFO's, or from the last frame of an input that
    // can seek (*fromFrames then set); 0 when unknown.
    uint64_t Duration(bool* fromFrames = nullptr);

    // Throws CliFailure (exit 2) for a container result that is a read failure.
    void CheckRead(int result) const;

  private:
    std::unique_ptr<InputReader> input_;
    std::unique_ptr<ContainerStream> container_;
    std::vector<MetadataBlockSeen> blocks_;
    std::vector<std::string> warnings_;
    bool hasFrames_ = false;
    bool durationKnown_ = false;
    uint64_t duration_ = 0;
    bool durationFromFrames_ = false;
};
