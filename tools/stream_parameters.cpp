/*
 * Settles what a decode follows when the container's STREAMINFO and the first frame's header may
 * disagree. Rate, channels and depth are taken from the frame in both cases; STREAMINFO supplies
 * only the total sample count, and a mismatch in one of the other fields becomes a warning, not an
 * error.
 */
#include "stream_parameters.h"

StreamParameters ResolveStreamParameters(const ContainerLayout& container, const FrameHeader& firstFrame,
                                         std::vector<std::string>& warnings) {
    StreamParameters parameters;
    parameters.sampleRate = firstFrame.sampleRate;
    parameters.channels = firstFrame.channels;
    parameters.bitsPerSample = firstFrame.bitsPerSample;
    if (!container.streamInfo) {
        warnings.push_back("no STREAMINFO; following the first frame's header");
        // totalSamples keeps its default of 0 here, which means unknown.
        return parameters;
    }
    const StreamInfo& info = *container.streamInfo;
    // Taken over even when the fields compared below contradict the frame.
    parameters.totalSamples = info.totalSamples;
    struct Field {
        const char* name;
        uint32_t streamInfo;
        uint32_t frame;
    };
    const Field fields[] = {{"sample rate", info.sampleRate, firstFrame.sampleRate},
                            {"channel count", info.channels, firstFrame.channels},
                            {"bits per sample", info.bitsPerSample, firstFrame.bitsPerSample}};
    for (const Field& field : fields) {
        if (field.streamInfo != field.frame) {
            warnings.push_back(std::string("STREAMINFO ") + field.name + " " +
                               std::to_string(field.streamInfo) + " contradicts the first frame's " +
                               std::to_string(field.frame) + "; following the frame");
        }
    }
    return parameters;
}
