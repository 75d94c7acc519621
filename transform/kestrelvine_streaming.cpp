// CKestrelvine's data path: messages, taking input samples, the decode step that
// makes one output sample, time stamps, flush and drain.
#include <cstring>

#include "kestrelvine.h"
#include "lock_guard.h"
#include "output_clock.h"

namespace {

uint32_t Smaller(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Asks the processor to start loading the front of a new input sample: ProcessOutput's
// copy into the accumulation follows soon, and a sample that arrives cold from memory
// then finds its lines on the way. The first 64 KiB at most: a longer run of hints would
// overflow the nearest caches it is meant for. A hint changes no result.
void PrefetchHeldInput(const BYTE* data, DWORD length) {
    constexpr DWORD LINE_BYTES = 64;
    constexpr DWORD PREFETCH_LIMIT = 65536;
    const DWORD end = length < PREFETCH_LIMIT ? length : PREFETCH_LIMIT;
    for (DWORD at = 0; at < end; at += LINE_BYTES) __builtin_prefetch(data + at);
}

bool IsDecodeSuccess(int result) {
    return result == DECODE_OUTPUT_FULL || result == DECODE_NEED_DATA || result == DECODE_BAD_FRAME ||
           result == DECODE_FORMAT_CHANGE;
}

}  // namespace

// Output is ready while input is held, while the engine has filled its last output
// window, and while a drain still has accumulated bytes to decode.
bool CKestrelvine::HasOutputReady() const {
    return inputBuffer || outputPending || (draining && accumulatedBytes > 0);
}

HRESULT CKestrelvine::EnsureAccumulationBuffer() {
    if (accumulationBuffer) return S_OK;
    accumulationBuffer = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, STREAM_BUFFER_BYTES));
    if (!accumulationBuffer) return E_OUTOFMEMORY;
    accumulationCapacity = STREAM_BUFFER_BYTES;
    return S_OK;
}

// Moves the accumulated bytes into a buffer of the given, larger capacity.
HRESULT CKestrelvine::GrowAccumulationBuffer(uint32_t capacity) {
    uint8_t* grown = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, capacity));
    if (!grown) return E_OUTOFMEMORY;
    std::memcpy(grown, Accumulated(), accumulatedBytes);
    HeapFree(GetProcessHeap(), 0, accumulationBuffer);
    accumulationBuffer = grown;
    accumulationCapacity = capacity;
    accumulationFront = 0;
    return S_OK;
}

// Drops the first count accumulated bytes by moving the front past them.
void CKestrelvine::ConsumeAccumulated(uint32_t count) {
    accumulatedBytes -= count;
    accumulationFront = accumulatedBytes == 0 ? 0 : accumulationFront + count;
}

// One overlapping move of the accumulated bytes to the start of the buffer.
void CKestrelvine::MoveAccumulatedToStart() {
    std::memmove(accumulationBuffer, Accumulated(), accumulatedBytes);
    accumulationFront = 0;
}

void CKestrelvine::ForgetAccumulated() {
    accumulatedBytes = 0;
    accumulationFront = 0;
}

// The largest the frame at the front of the accumulated bytes can be: what its header
// allows, or STREAMINFO's largest frame when that is known and smaller.
uint32_t CKestrelvine::LargestFrameAccumulated() const {
    const uint32_t largest = FrameDecoderLargestFrame(decoder, Accumulated(), accumulatedBytes);
    const uint32_t stated = streamInfo.maxFrameBytes;
    return stated != 0 && stated < largest ? stated : largest;
}

// Moves as much of the held input as fits behind the accumulated bytes; lets the
// input sample go once all of it has been moved. The accumulated bytes go back to the
// start of the buffer first when the rest of the input does not fit behind them, so
// the accumulation fills the whole buffer before it counts as full.
void CKestrelvine::AppendHeldInput() {
    if (!inputData || !accumulationBuffer) return;
    const uint32_t remaining = inputLength - inputOffset;
    if (accumulationFront > 0 && accumulationCapacity - accumulationFront - accumulatedBytes < remaining)
        MoveAccumulatedToStart();
    const uint32_t end = accumulationFront + accumulatedBytes;
    const uint32_t count = Smaller(accumulationCapacity - end, remaining);
    if (count > 0) {
        std::memcpy(accumulationBuffer + end, inputData + inputOffset, count);
        accumulatedBytes += count;
        inputOffset += count;
    }
    if (inputOffset == inputLength) DropInputBuffer();
}

void CKestrelvine::DropInputBuffer() {
    if (!inputBuffer) return;
    if (inputData) inputBuffer->Unlock();
    inputData = nullptr;
    inputLength = 0;
    inputOffset = 0;
    inputBuffer.reset();
}

// A drain whose stream has nothing left to deliver is over; until then no input joins it.
void CKestrelvine::FinishDrainIfDone() {
    if (draining && !HasOutputReady()) FinishDrain();
}

// Everything of the drained stream has been delivered: the next input sample
// starts a new stream with its own clock.
void CKestrelvine::FinishDrain() {
    draining = false;
    redecode.Forget();
    outputPending = false;
    ForgetAccumulated();
    nextSampleTime = 0;
    awaitingFirstSample = 1;
    discontinuityPending = true;
}

HRESULT CKestrelvine::Flush() {
    DropInputBuffer();
    if (decoder) FrameDecoderReset(decoder);
    // Accumulated bytes are forgotten even when no engine exists yet.
    ForgetAccumulated();
    redecode.Forget();
    outputPending = false;
    formatChangePending = false;
    draining = false;
    nextSampleTime = 0;
    awaitingFirstSample = 1;
    discontinuityPending = true;
    return S_OK;
}

STDMETHODIMP CKestrelvine::ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR) {
    CriticalSectionGuard guard(stateLock);
    switch (message) {
        case MFT_MESSAGE_COMMAND_FLUSH: return Flush();
        case MFT_MESSAGE_SET_D3D_MANAGER: return E_NOTIMPL;
        case MFT_MESSAGE_NOTIFY_BEGIN_STREAMING: return EnsureAccumulationBuffer();
        case MFT_MESSAGE_COMMAND_DRAIN:
            // ProcessOutput delivers the tail; with nothing left the drain is done now.
            draining = true;
            FinishDrainIfDone();
            return S_OK;
        default: return S_OK;
    }
}

STDMETHODIMP CKestrelvine::ProcessInput(DWORD stream, IMFSample* sample, DWORD flags) {
    if (!sample) return E_POINTER;
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (flags != 0) return E_INVALIDARG;
    CriticalSectionGuard guard(stateLock);
    if (!inputType || !outputType) return MF_E_TRANSFORM_TYPE_NOT_SET;
    // Until a drain has delivered everything, no input joins the drained stream.
    if (inputBuffer || draining) return MF_E_NOTACCEPTING;

    // Begin-streaming is optional for clients: the buffer is made here if needed.
    HRESULT hr = EnsureAccumulationBuffer();
    if (FAILED(hr)) return hr;

    IMFMediaBuffer* buffer = nullptr;
    hr = sample->ConvertToContiguousBuffer(&buffer);
    if (FAILED(hr)) return hr;
    inputBuffer.attach(buffer);
    inputOffset = 0;

    // A failed lock keeps the buffer held, unlocked and empty, until ProcessOutput.
    BYTE* data = nullptr;
    DWORD length = 0;
    hr = buffer->Lock(&data, nullptr, &length);
    if (FAILED(hr)) return hr;
    inputData = data;
    inputLength = length;
    PrefetchHeldInput(data, length);

    // The first sample's time starts the output clock; a sample without one counts as 0.
    if (awaitingFirstSample) {
        LONGLONG time = 0;
        sample->GetSampleTime(&time);
        nextSampleTime = time;
        awaitingFirstSample = 0;
    }
    return S_OK;
}

STDMETHODIMP CKestrelvine::ProcessOutput(DWORD flags, DWORD count, MFT_OUTPUT_DATA_BUFFER* buffers,
                                         DWORD* status) {
    if (flags != 0) return E_INVALIDARG;
    if (!buffers || !status) return E_POINTER;
    if (count != 1 || !buffers[0].pSample) return E_INVALIDARG;
    CriticalSectionGuard guard(stateLock);
    *status = 0;
    // Held input waits for an output type (after a format change, or a new input type).
    if (!inputType || !outputType) return MF_E_TRANSFORM_TYPE_NOT_SET;
    if (formatChangePending) return AnnounceFormatChange(&buffers[0]);

    auto noOutput = [this]() -> HRESULT {
        FinishDrainIfDone();
        return MF_E_TRANSFORM_NEED_MORE_INPUT;
    };
    if (!HasOutputReady()) return noOutput();

    IMFSample* sample = buffers[0].pSample;
    com_ptr<IMFMediaBuffer> buffer;
    HRESULT hr = sample->GetBufferByIndex(0, buffer.put());
    if (SUCCEEDED(hr)) {
        DWORD maxLength = 0;
        hr = buffer->GetMaxLength(&maxLength);
        if (SUCCEEDED(hr) && maxLength < STREAM_BUFFER_BYTES) hr = E_INVALIDARG;
    }
    if (FAILED(hr)) {
        // An unusable output sample uses up the held input sample unread.
        DropInputBuffer();
        buffer.reset();
        FinishDrainIfDone();
        return hr;
    }

    // An empty input sample, or one whose lock failed, carries nothing to decode.
    if (inputBuffer && (!inputData || inputLength == 0)) {
        DropInputBuffer();
        if (!HasOutputReady()) {
            buffer.reset();
            return noOutput();
        }
    }

    // No empty samples: decode steps that write nothing are repeated while output may
    // come. Each one moves held input on, consumes or grows the accumulation, or ends the
    // drain, so the repetition ends. A step that the re-decode policy holds back calls no
    // decode: it has taken all held input (a full accumulation is always shown) and is no
    // drain's (a final window is always shown), so nothing is ready after it.
    uint32_t written = 0;
    do {
        hr = DecodeIntoSample(sample, buffer.get(), &written);
    } while (SUCCEEDED(hr) && written == 0 && !formatChangePending && HasOutputReady());
    buffer.reset();
    if (SUCCEEDED(hr) && written == 0) {
        return formatChangePending ? AnnounceFormatChange(&buffers[0]) : noOutput();
    }
    FinishDrainIfDone();
    if (SUCCEEDED(hr)) {
        if (HasOutputReady()) {
            buffers[0].dwStatus |= MFT_OUTPUT_DATA_BUFFER_INCOMPLETE;
        } else {
            buffers[0].dwStatus &= ~static_cast<DWORD>(MFT_OUTPUT_DATA_BUFFER_INCOMPLETE);
        }
    }
    return hr;
}

HRESULT CKestrelvine::DecodeIntoSample(IMFSample* sample, IMFMediaBuffer* buffer, uint32_t* written) {
    *written = 0;
    // Held input always comes with a buffer (ProcessInput makes it); never decode without one.
    if (!accumulationBuffer) {
        DropInputBuffer();
        return MF_E_TRANSFORM_NEED_MORE_INPUT;
    }
    if (!decoder) {
        decoder = FrameDecoderCreate();
        // Nothing is accumulated yet and the input stays held: a retry loses nothing.
        if (!decoder) return E_OUTOFMEMORY;
        FrameDecoderSetStreamInfo(decoder, streamInfo.sampleRate, streamInfo.bitsPerSample);
        ConfigureDecoder();
    }
    if (inputData && inputOffset == 0)
        redecode.SampleArriving(decoder, inputData, inputLength, accumulatedBytes);
    AppendHeldInput();
    // A drain decodes its last window as final once every held byte is accumulated.
    const bool finalWindow = draining && !inputBuffer;
    const bool full = accumulatedBytes == accumulationCapacity;
    const uint32_t shown = redecode.WindowBytes(decoder, Accumulated(), accumulatedBytes,
                                                streamInfo.maxFrameBytes, finalWindow || full);

    // No call while the held bytes wait, unless the last call left output pending. A step
    // without a call writes nothing, and it leaves the output buffer alone: with small input
    // samples most steps wait, and each lock of the buffer is a call into the platform.
    if (shown == 0 && !outputPending && !finalWindow) {
        redecode.Decoded(0, 0, accumulatedBytes, DECODE_NEED_DATA, streamInfo.maxFrameBytes);
        return S_OK;
    }

    BYTE* memory = nullptr;
    DWORD capacity = 0;
    HRESULT hr = buffer->Lock(&memory, &capacity, nullptr);
    if (FAILED(hr)) return hr;

    InputWindow input = {Accumulated(), shown, 0};
    PcmWindow output = {memory, capacity, 0};
    int result = DECODE_NEED_DATA;
    if (shown > 0 || outputPending) {
        result = finalWindow ? FrameDecoderDecodeFinal(decoder, &input, &output)
                             : FrameDecoderDecodeBounded(decoder, &input, &output, redecode.CallBound());
    }
    if (!IsDecodeSuccess(result) && result != DECODE_NO_MEMORY) {
        // DECODE_INVALID means bad arguments, which this step never passes; nothing changes.
        buffer->Unlock();
        return MF_E_TRANSFORM_NEED_MORE_INPUT;
    }

    uint32_t consumed = Smaller(input.consumed, shown);
    redecode.Decoded(shown, consumed, accumulatedBytes, result, streamInfo.maxFrameBytes);
    // A frame that fills the whole buffer: the buffer grows to the largest the frame can
    // be; a candidate that still cannot complete is no frame, and the search moves on.
    bool outOfMemory = false;
    if (result == DECODE_NEED_DATA && consumed == 0 && accumulatedBytes == accumulationCapacity) {
        const uint32_t largest = LargestFrameAccumulated();
        if (largest <= accumulationCapacity) {
            consumed = 1;
        } else {
            // Nothing is dropped when the memory is short: a retry finds the same frame.
            outOfMemory = FAILED(GrowAccumulationBuffer(largest));
        }
    }
    ConsumeAccumulated(consumed);
    // Right after a call the held bytes are at their fewest, a frame or two: once the
    // front has passed half the buffer they go back to its start now, and the next wait
    // fills behind them instead of moving a fuller accumulation when the end is reached.
    if (accumulationFront >= accumulationCapacity / 2) MoveAccumulatedToStart();
    outputPending = result == DECODE_OUTPUT_FULL || result == DECODE_FORMAT_CHANGE;
    formatChangePending = result == DECODE_FORMAT_CHANGE;
    AppendHeldInput();

    hr = buffer->SetCurrentLength(output.written);
    buffer->Unlock();
    // Out of memory with nothing written: the state is kept for a retry.
    if (SUCCEEDED(hr) && (result == DECODE_NO_MEMORY || outOfMemory) && output.written == 0)
        hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr) && output.written > 0) hr = StampSample(sample, output.written);
    if (SUCCEEDED(hr)) *written = output.written;
    if (finalWindow && (result == DECODE_NEED_DATA || result == DECODE_BAD_FRAME)) FinishDrain();
    return hr;
}

HRESULT CKestrelvine::StampSample(IMFSample* sample, uint32_t written) {
    HRESULT hr = sample->SetUINT32(MFSampleExtension_CleanPoint, TRUE);
    // Set on every sample, so that a recycled sample never carries a stale flag.
    if (SUCCEEDED(hr))
        hr = sample->SetUINT32(MFSampleExtension_Discontinuity, discontinuityPending ? TRUE : FALSE);
    if (SUCCEEDED(hr)) hr = sample->SetSampleTime(nextSampleTime);
    const LONGLONG duration = DurationOf(written, timePerByte);
    if (SUCCEEDED(hr)) hr = sample->SetSampleDuration(duration);
    if (FAILED(hr)) return hr;
    nextSampleTime = AddTime(nextSampleTime, duration);
    discontinuityPending = false;
    return S_OK;
}

// The frame waiting in the engine has another shape: the output type is let go and the
// offers describe the frame's shape; decoding goes on once the client sets a type.
HRESULT CKestrelvine::AnnounceFormatChange(MFT_OUTPUT_DATA_BUFFER* record) {
    FrameShape pending = {0, 0, 0};
    FrameDecoderPendingShape(decoder, &pending);
    // The input type's channel mask describes its own channel count only.
    const uint32_t mask = pending.channels == inputShape.channels ? inputShape.channelMask : 0;
    streamShape = StreamShape{pending.channels, pending.sampleRate, pending.bitsPerSample, mask};
    outputType.reset();
    formatChangePending = false;
    record->dwStatus |= MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE;
    return MF_E_TRANSFORM_STREAM_CHANGE;
}
