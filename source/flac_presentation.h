// The presentation a FLAC media source describes: one audio stream whose media type is
// the decoder's input type, and the presentation's duration, file size and MIME type.
#pragma once

#include "platform_api.h"

#include "flac_frame_supplier.h"

// {666C6163-767A-494D-B478-F29D25DC9037}: the subtype of FLAC frames, the decoder's
// input subtype (the transform's FLAC_SUBFORMAT).
constexpr GUID FLAC_MEDIA_SUBTYPE = {
    0x666C6163, 0x767A, 0x494D, {0xB4, 0x78, 0xF2, 0x9D, 0x25, 0xDC, 0x90, 0x37}};

// The identifier of the source's one stream.
constexpr DWORD FLAC_STREAM_ID = 0;

constexpr WCHAR FLAC_MIME_TYPE[] = L"audio/flac";

// Audio, FLAC_MEDIA_SUBTYPE, the channel count, rate and true bits per sample, the
// STREAMINFO body in MF_MT_USER_DATA and MF_MT_AUDIO_CHANNEL_MASK, each when known.
HRESULT CreateFlacMediaType(const FlacStreamFormat& format, IMFMediaType** type);

// A presentation with the stream selected, its media type current; MF_PD_DURATION when
// the sample count is known, MF_PD_TOTAL_FILE_SIZE when the length is
// (BYTE_STREAM_LENGTH_UNKNOWN otherwise), MF_PD_MIME_TYPE.
HRESULT CreateFlacPresentation(const FlacStreamFormat& format, uint64_t fileSize,
                               IMFPresentationDescriptor** presentation, IMFStreamDescriptor** stream);
