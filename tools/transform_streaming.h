// Drives an IMFTransform whose input type is set as a media pipeline does: the first
// offer becomes the output type, streaming begins, each input sample is offered (again
// after ProcessOutput while the transform is not accepting), ProcessOutput fills fresh
// 262,144-byte samples until it needs more input, and the end drains. Where the stream
// changes format (MF_E_TRANSFORM_STREAM_CHANGE) the first offer is set again and the
// output goes on in the new format, with a warning. Output times and durations are
// checked for continuity.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "com_ptr.h"
#include "pcm_format.h"
#include "platform_api.h"

constexpr uint32_t TRANSFORM_OUTPUT_SAMPLE_BYTES = 262144;

struct TransformTimeline {
    uint64_t outputSamples = 0;
    uint64_t outputBytes = 0;
    int64_t firstTime = 0;
    int64_t durationSum = 0;
    // Output samples whose time is not the previous time plus the previous duration.
    uint64_t discontinuities = 0;
    // The duration of the output at the byte rates of its output types, in 100 ns.
    double exactDuration = 0;
    uint64_t formatChanges = 0;
};

class TransformStreaming {
  public:
    // Sets the first offer as the output type (with a warning when it is not 16-bit
    // output of the layout's channels and rate) and begins streaming; the output goes to
    // sink. Throws CliFailure (exit 2) when the transform refuses.
    TransformStreaming(IMFTransform* transform, const PcmLayout& layout, PcmSink& sink,
                       std::vector<std::string>& warnings);
    TransformStreaming(const TransformStreaming&) = delete;
    TransformStreaming& operator=(const TransformStreaming&) = delete;

    // ProcessInput, then ProcessOutput until the transform needs more input.
    void Feed(IMFSample* sample);
    // Drains the transform, ends streaming and checks the durations against the bytes.
    TransformTimeline Finish();

  private:
    void DrainOutput();
    void Renegotiate();
    void Deliver(IMFSample* sample);
    void NoteDiscontinuity(const std::string& what);

    IMFTransform* transform_;
    PcmSink& sink_;
    std::vector<std::string>& warnings_;
    TransformTimeline timeline_;
    LONGLONG nextTime_ = 0;
    UINT32 byteRate_ = 0;
    com_ptr<IMFSample> spare_;
};

// A sample of one new memory buffer of the given capacity.
com_ptr<IMFSample> MakeSample(DWORD capacity);
