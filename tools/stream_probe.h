// Finds the first decodable frame of a stream, so that its parameters are known
// before any output is made. The bytes looked at are put back into the source,
// less any leading bytes that the frame search consumed without finding a frame.
#pragma once

#include <optional>

#include "byte_source.h"
#include "flac_container.h"
#include "frame_decoder.h"

// STREAMINFO, when the stream has one, serves frames that defer to it.
std::optional<FrameHeader> ProbeFirstFrame(ByteSource& source,
                                           const std::optional<StreamInfo>& streamInfo);
