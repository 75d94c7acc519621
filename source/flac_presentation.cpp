/*
 * Builds Media Foundation's description of the FLAC stream from the inside out. The stream format
 * becomes a media type, the type becomes the one and current type of a stream descriptor, and that
 * descriptor goes into a presentation. Each step runs only while the HRESULT is still good. Both
 * functions null their results first and fill them last, so a failure leaves the caller with null
 * and nothing to release.
 */
#include "flac_presentation.h"

#include "sample_clock.h"

HRESULT CreateFlacMediaType(const FlacStreamFormat& format, IMFMediaType** result) {
    *result = nullptr;
    com_ptr<IMFMediaType> type;
    HRESULT hr = MFCreateMediaType(type.put());
    if (SUCCEEDED(hr)) hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    if (SUCCEEDED(hr)) hr = type->SetGUID(MF_MT_SUBTYPE, FLAC_SUBFORMAT);
    if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, format.channels);
    if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, format.sampleRate);
    if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, format.bitsPerSample);
    if (SUCCEEDED(hr) && format.hasStreamInfo)
        hr = type->SetBlob(MF_MT_USER_DATA, format.streamInfo, FLAC_STREAMINFO_BYTES);
    if (SUCCEEDED(hr) && format.channelMask != 0)
        hr = type->SetUINT32(MF_MT_AUDIO_CHANNEL_MASK, format.channelMask);
    if (SUCCEEDED(hr)) *result = type.detach();
    return hr;
}

HRESULT CreateFlacPresentation(const FlacStreamFormat& format, uint64_t fileSize,
                               IMFPresentationDescriptor** presentationResult,
                               IMFStreamDescriptor** streamResult) {
    *presentationResult = nullptr;
    *streamResult = nullptr;
    com_ptr<IMFMediaType> type;
    HRESULT hr = CreateFlacMediaType(format, type.put());
    if (FAILED(hr)) return hr;
    // A borrowed pointer: the descriptor takes its own reference, and type keeps this one until
    // the function returns.
    IMFMediaType* types[] = {type.get()};
    com_ptr<IMFStreamDescriptor> stream;
    hr = MFCreateStreamDescriptor(FLAC_STREAM_ID, 1, types, stream.put());
    com_ptr<IMFMediaTypeHandler> handler;
    if (SUCCEEDED(hr)) hr = stream->GetMediaTypeHandler(handler.put());
    if (SUCCEEDED(hr)) hr = handler->SetCurrentMediaType(type.get());
    IMFStreamDescriptor* streams[] = {stream.get()};
    com_ptr<IMFPresentationDescriptor> presentation;
    if (SUCCEEDED(hr)) hr = MFCreatePresentationDescriptor(1, streams, presentation.put());
    // The argument is the descriptor's index in the presentation, not FLAC_STREAM_ID.
    if (SUCCEEDED(hr)) hr = presentation->SelectStream(0);
    // A count of 0 means unknown, so the attribute is left out rather than set to zero. With
    // 308700 samples at 44100 Hz it is 70000000, or 7 s.
    if (SUCCEEDED(hr) && format.totalSamples != 0)
        hr = presentation->SetUINT64(MF_PD_DURATION, SampleTime(format.totalSamples, format.sampleRate));
    if (SUCCEEDED(hr) && fileSize != BYTE_STREAM_LENGTH_UNKNOWN)
        hr = presentation->SetUINT64(MF_PD_TOTAL_FILE_SIZE, fileSize);
    if (SUCCEEDED(hr)) hr = presentation->SetString(MF_PD_MIME_TYPE, FLAC_MIME_TYPE);
    if (FAILED(hr)) return hr;
    *presentationResult = presentation.detach();
    *streamResult = stream.detach();
    return S_OK;
}
