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

    // The least that a transform which copies each input sample and lets it go in the
    // ProcessOutput after it does with these samples, and nothing more: under a lock of
    // its own for each of the two calls, take every sample's contiguous buffer, lock it,
    // hint and copy its bytes into one reused block, unlock and release it, and fetch and
    // size the output sample's buffer. No decoding and no output: what it costs lies in
    // the samples, which such a transform cannot avoid. Needs a Run before it (for the
    // output sample).
    HRESULT TakeInputsOnly();

  private:
    // ProcessOutput until the transform needs more input.
    HRESULT Pull(IMFTransform* transform, PcmSink& sink);

    std::vector<com_ptr<IMFSample>> inputs_;
    std::vector<uint8_t> taken_;
    com_ptr<IMFSample> output_;
    com_ptr<IMFMediaBuffer> outputBuffer_;
    bool ready_ = false;
};

}  // namespace bench
