// One pass of a stream through an IMFTransform as a media pipeline drives it: the
// frames cut into input samples of a fixed size, one ProcessInput each, ProcessOutput
// into one reused output sample until the transform asks for more input, and a drain
// at the end. The samples are made beforehand, so that a timed pass measures the
// transform and not the making of samples. Shared by the native transform benchmark
// and the Windows one, which drives the DLL's transform.
#pragma once

#include "platform_api.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "com_ptr.h"
#include "pcm_format.h"

namespace bench {

class TransformPass {
  public:
    TransformPass(const uint8_t* frames, std::size_t size, std::size_t chunkBytes);
    // False when a sample could not be made.
    bool Ready() const { return ready_; }

    // Streams every input sample through a transform whose types are set, then drains
    // it; the output goes to sink. S_OK, or the first failure. A pass object serves
    // one transform: its output sample is sized by the first transform it runs.
    HRESULT Run(IMFTransform* transform, PcmSink& sink);

  private:
    // ProcessOutput until the transform needs more input.
    HRESULT Pull(IMFTransform* transform, PcmSink& sink);

    std::vector<com_ptr<IMFSample>> inputs_;
    com_ptr<IMFSample> output_;
    com_ptr<IMFMediaBuffer> outputBuffer_;
    bool ready_ = false;
};

}  // namespace bench
