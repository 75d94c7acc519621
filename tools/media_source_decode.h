// A file decoded as an app's media pipeline decodes it: the component's byte-stream
// handler opens a media source over an IMFByteStream of the file, the stream's media
// type (FLAC, its shape, STREAMINFO) becomes the decoder's input type, and every sample
// the stream delivers (whole frames) goes through the TransformStreaming. Kept beside
// component_session.cpp, the only other user of the platform types.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pcm_format.h"
#include "platform_api.h"

// Decodes the file at path (name: how messages call it) from stream position start:
// the source seeks to the frame that holds it (start 0: plays from the beginning) and the
// samples of that frame before start are dropped before sink. stop is asked before each
// request; true ends the decode (the samples wanted are all written). False, with
// nothing written, when the handler refuses the stream (MF_E_UNSUPPORTED_BYTESTREAM_TYPE).
// Throws CliFailure (exit 2) for any other failure; the source is shut down on every
// way out.
bool RunSourceDecode(IMFByteStreamHandler* handler, IMFTransform* transform, const std::wstring& path,
                     const std::string& name, uint64_t start, const PcmLayout& layout, PcmSink& sink,
                     const std::function<bool()>& stop, std::vector<std::string>& warnings);
