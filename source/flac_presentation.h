// The presentation a FLAC media source describes: one audio stream whose media type is
// the decoder's input type, and the presentation's duration, file size and MIME type.
#pragma once

#include "platform_api.h"

#include "flac_frame_supplier.h"
#include "flac_subformat.h"

// The identifier of the source's one stream.
constexpr DWORD FLAC_STREAM_ID = 0;

constexpr WCHAR FLAC_MIME_TYPE[] = L"audio/flac";

// Audio, FLAC_SUBFORMAT, the channel count, rate and true bits per sample, the
// STREAMINFO body in MF_MT_USER_DATA and MF_MT_AUDIO_CHANNEL_MASK, each when known.
HRESULT CreateFlacMediaType(const FlacStreamFormat& format, IMFMediaType** type);

// A presentation with the stream selected, its media type current; MF_PD_DURATION when
// the sample count is known, MF_PD_TOTAL_FILE_SIZE when the length is
// (BYTE_STREAM_LENGTH_UNKNOWN otherwise), MF_PD_MIME_TYPE.
HRESULT CreateFlacPresentation(const FlacStreamFormat& format, uint64_t fileSize,
                               IMFPresentationDescriptor** presentation, IMFStreamDescriptor** stream);
