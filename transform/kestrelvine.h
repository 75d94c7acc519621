// CKestrelvine: the Media Foundation transform that turns FLAC frames into interleaved
// PCM: signed 16-bit, the stream's own depth, or 32-bit float. One input stream and one
// output stream, both 0.
#pragma once

#include <cstdint>

#include "platform_api.h"

#include "com_ptr.h"
#include "flac_subformat.h"
#include "frame_decoder.h"
#include "output_formats.h"
#include "redecode_policy.h"
#include "runtime_class.h"
#include "stream_info_blob.h"

// The first size of the accumulation buffer, the advertised output sample size and the
// smallest output buffer ProcessOutput accepts. The accumulation grows beyond it only
// for a frame that does not fit (up to the largest the frame's header allows).
constexpr uint32_t STREAM_BUFFER_BYTES = 262144;

// The runtime class "Kestrelvine.Kestrelvine": IMediaExtension is its main face; it
// hands out weak references, is agile through the aggregated free-threaded marshaler
// and works as a Media Foundation transform.
class CKestrelvine final : public RuntimeClass<CKestrelvine, IMediaExtension, FtmBase, IMFTransform> {
  public:
    // ===== Identity =====
    // The interfaces the object answers for; GetIids lists the published ones in order.
    static constexpr InterfaceEntry<CKestrelvine> kInterfaces[] = {
        {&IID_IUnknown, InterfaceFace<CKestrelvine, IMediaExtension>, false},
        {&IID_IInspectable, InterfaceFace<CKestrelvine, IMediaExtension>, false},
        {&IID_IMediaExtension, InterfaceFace<CKestrelvine, IMediaExtension>, true},
        {&IID_IWeakReferenceSource, InterfaceFace<CKestrelvine, IWeakReferenceSource>, true},
        {&IID_IAgileObject, InterfaceFace<CKestrelvine, IMarshal>, false},
        {&IID_IMarshal, InterfaceFace<CKestrelvine, IMarshal>, false},
        {&IID_IMFTransform, InterfaceFace<CKestrelvine, IMFTransform>, true},
    };
    static constexpr WCHAR kRuntimeClassName[] = L"Kestrelvine.Kestrelvine";
    static constexpr TrustLevel kTrustLevel = BaseTrust;

    // IMediaExtension: the string property "Kestrelvine.OutputFormat" ("pcm16", "native"
    // or "float") puts that output type first among the offers.
    STDMETHODIMP SetProperties(IPropertySet* configuration) override;
    // ===== end of identity =====

    // Cannot fail: allocates nothing; the engine and the accumulation buffer come later.
    CKestrelvine();
    virtual ~CKestrelvine();

    CKestrelvine(const CKestrelvine&) = delete;
    CKestrelvine& operator=(const CKestrelvine&) = delete;

    // Stream description.
    STDMETHODIMP GetStreamLimits(DWORD* inputMinimum, DWORD* inputMaximum, DWORD* outputMinimum,
                                 DWORD* outputMaximum) override;
    STDMETHODIMP GetStreamCount(DWORD* inputStreams, DWORD* outputStreams) override;
    STDMETHODIMP GetStreamIDs(DWORD inputIdArraySize, DWORD* inputIds, DWORD outputIdArraySize,
                              DWORD* outputIds) override;
    STDMETHODIMP GetInputStreamInfo(DWORD stream, MFT_INPUT_STREAM_INFO* info) override;
    STDMETHODIMP GetOutputStreamInfo(DWORD stream, MFT_OUTPUT_STREAM_INFO* info) override;
    STDMETHODIMP GetAttributes(IMFAttributes** attributes) override;
    STDMETHODIMP GetInputStreamAttributes(DWORD stream, IMFAttributes** attributes) override;
    STDMETHODIMP GetOutputStreamAttributes(DWORD stream, IMFAttributes** attributes) override;
    STDMETHODIMP DeleteInputStream(DWORD stream) override;
    STDMETHODIMP AddInputStreams(DWORD streams, DWORD* streamIds) override;

    // Negotiation.
    STDMETHODIMP GetInputAvailableType(DWORD stream, DWORD index, IMFMediaType** type) override;
    STDMETHODIMP GetOutputAvailableType(DWORD stream, DWORD index, IMFMediaType** type) override;
    STDMETHODIMP SetInputType(DWORD stream, IMFMediaType* type, DWORD flags) override;
    STDMETHODIMP SetOutputType(DWORD stream, IMFMediaType* type, DWORD flags) override;
    STDMETHODIMP GetInputCurrentType(DWORD stream, IMFMediaType** type) override;
    STDMETHODIMP GetOutputCurrentType(DWORD stream, IMFMediaType** type) override;

    // Status.
    STDMETHODIMP GetInputStatus(DWORD stream, DWORD* flags) override;
    STDMETHODIMP GetOutputStatus(DWORD* flags) override;
    STDMETHODIMP SetOutputBounds(LONGLONG lowerBound, LONGLONG upperBound) override;

    // Data path.
    STDMETHODIMP ProcessEvent(DWORD stream, IMFMediaEvent* event) override;
    STDMETHODIMP ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR parameter) override;
    STDMETHODIMP ProcessInput(DWORD stream, IMFSample* sample, DWORD flags) override;
    STDMETHODIMP ProcessOutput(DWORD flags, DWORD count, MFT_OUTPUT_DATA_BUFFER* buffers,
                               DWORD* status) override;

  private:
    // All called with stateLock held.
    HRESULT CheckInputType(IMFMediaType* type, StreamShape* shape);
    HRESULT CheckOutputType(IMFMediaType* type, OutputFormat* format);
    void ConfigureDecoder();
    HRESULT AnnounceFormatChange(MFT_OUTPUT_DATA_BUFFER* record);
    HRESULT ReadStreamInfo(IMFMediaType* type, StreamInfoFields* info);
    HRESULT EnsureAccumulationBuffer();
    HRESULT GrowAccumulationBuffer(uint32_t capacity);
    uint32_t LargestFrameAccumulated() const;
    const uint8_t* Accumulated() const { return accumulationBuffer + accumulationFront; }
    void ConsumeAccumulated(uint32_t count);
    void MoveAccumulatedToStart();
    void ForgetAccumulated();
    bool HasOutputReady() const;
    void AppendHeldInput();
    HRESULT DecodeIntoSample(IMFSample* sample, IMFMediaBuffer* buffer, uint32_t* written);
    HRESULT StampSample(IMFSample* sample, uint32_t written);
    void DropInputBuffer();
    void FinishDrainIfDone();
    void FinishDrain();
    HRESULT Flush();

    CRITICAL_SECTION stateLock;
    // Released explicitly in the destructor, the input type before the output type.
    com_ptr<IMFMediaType> inputType;
    com_ptr<IMFMediaType> outputType;
    // Unlocked before it is released (DropInputBuffer).
    com_ptr<IMFMediaBuffer> inputBuffer;
    BYTE* inputData = nullptr;
    uint32_t inputLength = 0;
    // Bytes of the held input already moved into the accumulation buffer.
    uint32_t inputOffset = 0;
    FrameDecoder* decoder = nullptr;
    // STREAMINFO from the input type's MF_MT_USER_DATA (zeros when it has none).
    StreamInfoFields streamInfo = {0, 0, 0, 0};
    uint8_t* accumulationBuffer = nullptr;
    uint32_t accumulationCapacity = 0;
    // The accumulated bytes lie at accumulationFront .. accumulationFront + accumulatedBytes:
    // a decode moves the front past what it consumed, and the bytes are moved back to the
    // start only when an input sample does not fit behind them.
    uint32_t accumulationFront = 0;
    uint32_t accumulatedBytes = 0;
    // When the accumulated bytes go to the engine (DecodeIntoSample).
    RedecodePolicy redecode;
    // The input type's shape, and the shape the offers describe: the input type's until
    // a frame of another shape has been announced.
    StreamShape inputShape = {0, 0, 0, 0};
    StreamShape streamShape = {0, 0, 0, 0};
    // The format of outputType, while it is set.
    OutputFormat outputFormat;
    // The kind offered first (SetProperties).
    OutputKind preferredKind = OUTPUT_PCM16;
    LONGLONG nextSampleTime = 0;
    uint32_t awaitingFirstSample = 1;
    float timePerByte;
    // The last decode step filled its output window, or left a frame of another shape
    // waiting in the engine: more output is ready.
    bool outputPending = false;
    // The waiting frame has another shape: the next ProcessOutput answers
    // MF_E_TRANSFORM_STREAM_CHANGE.
    bool formatChangePending = false;
    // A drain was requested and has not delivered everything yet.
    bool draining = false;
    // The next output sample with audio follows a flush or a drain.
    bool discontinuityPending = false;
};
