// Decoding through the component as a media pipeline does it: the library is
// loaded, the runtime class activated and its transform driven sample by sample.
// This header keeps the platform types out of the rest of the tool.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "byte_source.h"
#include "pcm_format.h"

class ComponentSession {
  public:
    virtual ~ComponentSession() = default;
    // Feeds the stream in pieces of chunkBytes and writes the 16-bit output to sink;
    // streamInfo (STREAMINFO's bytes, or empty) goes into the input type.
    virtual void Decode(ByteSource& source, uint32_t chunkBytes, const PcmLayout& layout,
                        const std::vector<uint8_t>& streamInfo, PcmSink& sink,
                        std::vector<std::string>& warnings) = 0;
};

// Loads the component library (library, or the default places) and activates the
// transform. Throws CliFailure (exit 2) when the library is missing or refuses.
std::unique_ptr<ComponentSession> OpenComponentSession(const std::optional<std::string>& library);

// The places the library is looked for, in order.
std::vector<std::string> ComponentLibraryCandidates(const std::optional<std::string>& library);
