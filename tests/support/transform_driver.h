// The tests' one way of driving CKestrelvine through IMFTransform with the platform's
// real media objects (library kv_transform_driver): media types, negotiation, samples,
// FLAC frame data, one ProcessOutput call, and a small pipeline that feeds input samples
// and collects output samples as a client would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "com_ptr.h"
#include "flac_writer.h"
#include "platform_api.h"

// A new transform from the plain factory (a test failure when it cannot be made).
com_ptr<IMFTransform> NewTransform();

// An audio type with an extensible wave format carrying the given SubFormat, and
// MF_MT_USER_DATA when streamInfo is not empty.
com_ptr<IMFMediaType> ExtensibleAudioType(uint32_t channels, uint32_t rate, const GUID& subFormat,
                                          const std::vector<uint8_t>& streamInfo = {});
// The FLAC input type, STREAMINFO in any layout the decoder reads (or none).
com_ptr<IMFMediaType> FlacInputType(uint32_t channels, uint32_t rate,
                                    const std::vector<uint8_t>& streamInfo = {});

// An audio type built attribute by attribute, as a client or a topology loader builds
// one: the major type, the subtype and the given UINT32 attributes, nothing else.
struct TypeAttribute {
    const GUID* key;
    UINT32 value;
};
com_ptr<IMFMediaType> AudioTypeOf(const GUID& subtype, const std::vector<TypeAttribute>& attributes);
// Such a PCM type (of MFAudioFormat_PCM or MFAudioFormat_Float): channels, rate, bits,
// block alignment and byte rate.
com_ptr<IMFMediaType> BuiltPcmType(const GUID& subtype, uint32_t channels, uint32_t rate, uint32_t bits);

// STREAMINFO ("fLaC" and the block) of a stream of this shape, for MF_MT_USER_DATA.
std::vector<uint8_t> StreamInfoOf(uint32_t channels, uint32_t rate, uint32_t bits);

// A UINT32 attribute of a type (a test failure when it has none).
UINT32 Uint32Of(IMFMediaType* type, const GUID& key);

// Sets the FLAC input type and the offered output type; S_OK or the first failure.
HRESULT NegotiateFlac(IMFTransform* transform, uint32_t channels, uint32_t rate,
                      const std::vector<uint8_t>& streamInfo = {});
// A transform with the FLAC input type and the offered output type set.
com_ptr<IMFTransform> NegotiatedTransform(uint32_t channels, uint32_t rate,
                                          const std::vector<uint8_t>& streamInfo = {});

// A sample with one memory buffer holding the bytes; time < 0 leaves it without a time.
com_ptr<IMFSample> InputSample(const uint8_t* data, size_t size, LONGLONG time = -1);
// A sample with one empty memory buffer of the given maximum length.
com_ptr<IMFSample> OutputSample(DWORD maxLength);

// What one ProcessOutput call answered.
struct OutputCall {
    HRESULT hr = S_OK;
    DWORD recordStatus = 0;  // the output record's dwStatus after the call
    DWORD status = 0;        // the status word after the call
};
// One ProcessOutput into `sample` through a fresh output record, the status word
// starting out as `statusBefore`.
OutputCall ProcessOutputInto(IMFTransform* transform, IMFSample* sample, DWORD statusBefore = 0);

// The bytes of an output sample's first buffer.
std::vector<uint8_t> SampleBytes(IMFSample* sample);
UINT32 SampleFlag(IMFSample* sample, const GUID& key);  // 0 when the attribute is absent

// The FLAC frames of a test-bench file.
std::vector<uint8_t> TestbenchFrames(const std::string& path);

using flac_writer::Md5Hex;

// One delivered output sample.
struct OutputRecord {
    LONGLONG time = 0;
    LONGLONG duration = 0;
    uint32_t length = 0;
    bool discontinuity = false;
    uint32_t bytesPerSecond = 0;  // of the output type current when it was delivered
};

// The current output type's MF_MT_AUDIO_AVG_BYTES_PER_SECOND (0 without one).
uint32_t CurrentOutputByteRate(IMFTransform* transform);
// Sets the output type offered at `index` as the new output type; S_OK or the failure.
HRESULT SetOfferedOutputType(IMFTransform* transform, DWORD index);

// Drives a transform as a media pipeline does: one ProcessInput per input sample
// (repeated after ProcessOutput while it answers MF_E_NOTACCEPTING), then
// ProcessOutput into fresh output samples until MF_E_TRANSFORM_NEED_MORE_INPUT; on
// MF_E_TRANSFORM_STREAM_CHANGE it sets the offer at offerIndex (or the last one, when
// there are fewer) as the new output type. Checks on every call that the output
// record's INCOMPLETE flag agrees with GetOutputStatus, that no output sample is empty
// and that each says whether it is a discontinuity. Failures are recorded with gtest
// assertions.
class Pipeline {
  public:
    explicit Pipeline(IMFTransform* transform) : transform(transform) {}

    // Feeds the bytes as input samples of `chunk` bytes; the first carries firstTime.
    void Feed(const std::vector<uint8_t>& bytes, size_t chunk, LONGLONG firstTime = 0);
    // One input sample, then output until none is ready.
    void Send(const uint8_t* data, size_t size, LONGLONG time);
    // ProcessOutput until MF_E_TRANSFORM_NEED_MORE_INPUT; E_OUTOFMEMORY is retried
    // when retryOutOfMemory is set, and counted.
    void Pull();
    void Drain();

    std::vector<uint8_t> pcm;
    std::vector<OutputRecord> outputs;
    DWORD outputLength = 262144;
    DWORD offerIndex = 0;
    // The output types set after each MF_E_TRANSFORM_STREAM_CHANGE, in order.
    std::vector<com_ptr<IMFMediaType>> changedTypes;
    bool retryOutOfMemory = false;
    long outOfMemoryAnswers = 0;

  private:
    // One ProcessOutput; returns its result.
    HRESULT PullOne();
    IMFTransform* transform;
    com_ptr<IMFSample> spare;
};

// Output times are continuous (each = previous time + previous duration) from
// `start`, and the durations sum to within 2 units per sample of the exact duration
// of the PCM bytes, each sample's at the byte rate of its output type; a non-zero
// bytesPerSecond is the rate every sample must have had.
void ExpectContinuousTimes(const std::vector<OutputRecord>& outputs, LONGLONG start,
                           uint64_t bytesPerSecond = 0);
