// Decoding through the component as a media pipeline does it: the library is
// loaded, the runtime classes activated and the decoder's transform driven sample by
// sample, fed by the component's own media source or by the tool's pieces of the stream.
// This header keeps the platform types out of the rest of the tool.
#pragma once

#include <cstdint>
#include <functional>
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
    // The app's pipeline: the component's media source over the file at path, from the
    // first sample at or after position start, feeds the transform; the 16-bit output
    // goes to sink until stop() answers true before a request. False, with nothing
    // written and the transform untouched, when the handler refuses the stream (or the
    // path does not convert to a wide string); then Decode serves.
    virtual bool DecodeFile(const std::string& path, uint64_t start, const PcmLayout& layout,
                            PcmSink& sink, const std::function<bool()>& stop,
                            std::vector<std::string>& warnings) = 0;
};

// Loads the component library (library, or the default places) and activates the
// transform. Throws CliFailure (exit 2) when the library is missing or refuses.
std::unique_ptr<ComponentSession> OpenComponentSession(const std::optional<std::string>& library);

// The places the library is looked for, in order.
std::vector<std::string> ComponentLibraryCandidates(const std::optional<std::string>& library);
