// Drives CKestrelvine through IMFTransform with a fuzzer-chosen script: negotiation and
// type changes, messages, input samples of chosen sizes cut from the payload, output
// samples of chosen sizes, bad arguments, injected platform failures and failing engine
// allocations; format changes are renegotiated as a pipeline does. After each call it
// checks what a pipeline relies on: answers that agree with the status queries, output
// lengths within the buffer, never 0 and in whole sample frames of the output type,
// continuous time stamps except after a flush or a drain, a drain that ends.
// Memory errors in the accumulation buffer and leaks are left to the sanitizers.
//
// Input layout: 2 bytes script length L (little-endian), L script bytes, then the
// payload from which input samples are cut in order.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "com_ptr.h"
#include "failing_engine_memory.h"
#include "fuzz_entry.h"
#include "kestrelvine.h"
#include "kestrelvine_transform.h"
#include "platform_api.h"
#include "platform_faults.h"

namespace {

// A failure code the harness recognises as its own: the high bit makes FAILED true, and Input and
// Output compare against it to tell a failure they armed from an answer of the transform.
const HRESULT INJECTED = static_cast<HRESULT>(0x80AB0001);

// Reads the script front to back. Past the end it yields zeros instead of failing, so an operation
// whose argument bytes are cut off still runs, and the same input gives the same run. The bytes
// are borrowed, not copied.
class Script {
  public:
    Script(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool Done() const { return position >= size; }
    uint8_t Byte() { return position < size ? data[position++] : 0; }
    // The result lies between 0 and 65535, so one input sample can never ask for more than that;
    // Input cuts it further to what is left of the payload.
    uint32_t Word() { return Byte() | (uint32_t{Byte()} << 8); }

  private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

// FLAC allows 1 to 8 channels, so 0 and 9 are the values just outside the range and must be
// survived as well as refused.
constexpr uint32_t CHANNEL_CHOICES[] = {2, 1, 6, 8, 0, 9, 3};
// 1048575 is the largest rate that fits the 20 bits STREAMINFO has for it, and 1048576 is the
// first that does not.
constexpr uint32_t RATE_CHOICES[] = {44100, 48000, 8000, 96000, 1048575, 0, 1048576, 1};
// Output succeeds only with capacities of at least STREAM_BUFFER_BYTES. The position, not the
// value, selects the cached sample, so the two equal entries are two separate samples. 262150 is
// no multiple of a 4-byte stereo frame, which puts the whole-frame check to work. Entry 0 must
// stay large enough, because Drain depends on it.
constexpr DWORD CAPACITY_CHOICES[] = {262144, 262144, 262150, 1000000, 262143, 4096, 0};
// A message added here also needs its expected answer in Message, which demands S_OK from those it
// does not single out.
constexpr MFT_MESSAGE_TYPE MESSAGES[] = {
    MFT_MESSAGE_COMMAND_FLUSH,          MFT_MESSAGE_COMMAND_DRAIN,
    MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, MFT_MESSAGE_NOTIFY_END_STREAMING,
    MFT_MESSAGE_NOTIFY_END_OF_STREAM,   MFT_MESSAGE_NOTIFY_START_OF_STREAM,
    MFT_MESSAGE_SET_D3D_MANAGER,        MFT_MESSAGE_DROP_SAMPLES,
    MFT_MESSAGE_COMMAND_TICK,           MFT_MESSAGE_COMMAND_MARKER,
};
// Platform calls worth failing under the transform (the harness makes its own objects
// before a fault is armed).
constexpr PlatformCall FAULT_CHOICES[] = {
    PlatformCall::HeapAlloc,
    PlatformCall::MFCreateMediaType,
    PlatformCall::MFInitMediaTypeFromWaveFormatEx,
    PlatformCall::MFCreateWaveFormatExFromMFMediaType,
    PlatformCall::AttributesGet,
    PlatformCall::AttributesSet,
    PlatformCall::AttributesCompare,
    PlatformCall::MediaTypeGetMajorType,
    PlatformCall::MediaTypeIsEqual,
    PlatformCall::MediaBufferLock,
    PlatformCall::MediaBufferUnlock,
    PlatformCall::MediaBufferSetCurrentLength,
    PlatformCall::MediaBufferGetMaxLength,
    PlatformCall::SampleGetSampleTime,
    PlatformCall::SampleSetSampleTime,
    PlatformCall::SampleSetSampleDuration,
    PlatformCall::SampleGetBufferByIndex,
    PlatformCall::SampleConvertToContiguousBuffer,
    PlatformCall::CoTaskMemAlloc,
};

// The remainder keeps each byte valid as a choice: 9 into the seven channel counts gives index 2,
// which is 6 channels. Reordering or growing a table changes what saved inputs mean.
template <class T, size_t N>
const T& Pick(const T (&table)[N], uint8_t choice) {
    return table[choice % N];
}

// Describes 16-bit audio without checking channels or rate, so that impossible formats reach the
// transform. Two channels at 44100 give a block alignment of 4 and 176400 bytes per second. On
// failure *type is null and the caller has nothing to release.
HRESULT MakeAudioType(uint32_t channels, uint32_t rate, const GUID& subFormat, bool extensible,
                      IMFMediaType** type) {
    WAVEFORMATEXTENSIBLE format = {};
    format.Format.wFormatTag = extensible ? WAVE_FORMAT_EXTENSIBLE : WAVE_FORMAT_PCM;
    format.Format.nChannels = static_cast<WORD>(channels);
    format.Format.nSamplesPerSec = rate;
    format.Format.wBitsPerSample = 16;
    format.Format.nBlockAlign = static_cast<WORD>(channels * 2);
    format.Format.nAvgBytesPerSec = rate * channels * 2;
    // The bytes that follow the plain header: 40 - 18 = 22 for the extensible form.
    format.Format.cbSize = extensible ? sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX) : 0;
    format.Samples.wValidBitsPerSample = 16;
    format.SubFormat = subFormat;
    HRESULT hr = MFCreateMediaType(type);
    if (FAILED(hr)) return hr;
    // Without the extension only the plain header is handed over, so subFormat has no effect then
    // and the PCM tag alone decides the type.
    hr = MFInitMediaTypeFromWaveFormatEx(*type, &format.Format,
                                         extensible ? sizeof(format) : sizeof(WAVEFORMATEX));
    if (FAILED(hr)) {
        (*type)->Release();
        *type = nullptr;
    }
    return hr;
}

// Copies the bytes into a fresh buffer of maxLength and wraps it in a sample. The caller must keep
// size at or below maxLength, since nothing here checks it. With size 0 data is never read and may
// be null, which is how OutputSample makes its empty samples.
HRESULT MakeSample(const uint8_t* data, DWORD size, DWORD maxLength, IMFSample** sample) {
    com_ptr<IMFMediaBuffer> buffer;
    HRESULT hr = MFCreateMemoryBuffer(maxLength, buffer.put());
    if (FAILED(hr)) return hr;
    if (size > 0) {
        BYTE* memory = nullptr;
        hr = buffer->Lock(&memory, nullptr, nullptr);
        if (FAILED(hr)) return hr;
        std::memcpy(memory, data, size);
        buffer->Unlock();
    }
    // Writing through the locked pointer does not change the buffer's current length, so without
    // this call the transform would not see the copied bytes.
    hr = buffer->SetCurrentLength(size);
    if (SUCCEEDED(hr)) hr = MFCreateSample(sample);
    // The sample takes its own reference to the buffer, so the local one can go at the end of the
    // function. If this fails, the sample is already in the caller's pointer and is the caller's
    // to release.
    if (SUCCEEDED(hr)) hr = (*sample)->AddBuffer(buffer.get());
    return hr;
}

// Holds one transform together with a small model of what it should do next: how much payload it
// has taken, where the next time stamp must be, and whether a drain is under way. Step turns
// script bytes into calls, and each call compares the transform's answer with the model and then
// updates it.
class Session {
  public:
    // The payload is not copied and must outlive the session. The transform is made before any
    // failure can be armed, so a failure here is a real one and ends the run.
    Session(const uint8_t* payload, size_t payloadSize) : payload(payload), payloadSize(payloadSize) {
        IMFTransform* made = nullptr;
        if (FAILED(CreateKestrelvineTransform(&made)) || !made) Fail("transform created");
        transform = made;
    }
    // Failures are switched off first so that the teardown runs without them. The samples are
    // dropped by hand because members are destroyed only after this body, which would be after the
    // transform's release.
    ~Session() {
        PlatformFaultsReset();
        failing_engine_memory::Reset();
        for (auto& sample : outputs) sample.reset();
        transform->Release();
    }

    // Runs at most 256 steps. The output budget is tested between steps, so a step that has begun
    // is finished even if it passes the budget, and the closing drain runs under its own limit
    // instead.
    void Run(Script& script) {
        int operations = 0;
        while (!script.Done() && ++operations <= 256 && outputCalls < OUTPUT_CALL_BUDGET) Step(script);
        // The end of a stream: what a pipeline does last, without faults.
        PlatformFaultsReset();
        failing_engine_memory::Reset();
        Drain();
    }

  private:
    // Counted by Output and consulted by Run and PullUntilNeedMoreInput. Drain does not stop at
    // it, because stopping early would hide a drain that never ends.
    static constexpr int OUTPUT_CALL_BUDGET = 400;

    // One byte picks the operation by its remainder, so 14 means 2, a pull of up to 40 outputs.
    // Operations 6 and 7 call nothing: they note a failure that waits for the next call made
    // between Arm and Disarm, and both kinds can be waiting together.
    void Step(Script& script) {
        switch (script.Byte() % 12) {
            case 0: Input(script.Word(), script.Byte()); break;
            case 1: Output(script.Byte()); break;
            case 2: PullUntilNeedMoreInput(script.Byte(), 40); break;
            case 3: Message(Pick(MESSAGES, script.Byte())); break;
            case 4: SetInputType(script); break;
            case 5: SetOutputType(script.Byte()); break;
            case 6:
                fault = Pick(FAULT_CHOICES, script.Byte());
                faultNth = script.Byte() % 3;
                faultArmed = true;
                break;
            case 7: engineFailure = script.Byte() % 8; break;
            case 8: CheckStatus(); break;
            case 9: BadArguments(script.Byte()); break;
            case 10: Drain(); break;
            default: Queries(); break;
        }
    }

    // Arms the chosen failures for the next transform call only.
    void Arm() {
        if (faultArmed) PlatformFaultSet(fault, faultNth, INJECTED);
        // 0 is a valid choice here, which is why -1 and not 0 stands for no failure.
        if (engineFailure >= 0) failing_engine_memory::FailOnly(engineFailure);
    }
    // Must come straight after the transform call, before the harness makes queries of its own, or
    // those could take the failure. The choice is forgotten even if it never struck. A caller that
    // needs to know whether one was armed has to ask before this.
    void Disarm() {
        if (faultArmed || engineFailure >= 0) {
            PlatformFaultsReset();
            failing_engine_memory::Reset();
        }
        faultArmed = false;
        engineFailure = -1;
    }

    // The odd starting value makes an answer that leaves the flags unwritten fail the check, even
    // when the call returns S_OK.
    bool OutputReady() {
        DWORD flags = 0xDEAD;
        const HRESULT hr = transform->GetOutputStatus(&flags);
        Check(hr == S_OK && (flags == 0 || flags == MFT_OUTPUT_STATUS_SAMPLE_READY),
              "GetOutputStatus answers", hr);
        return flags != 0;
    }
    bool Accepting() {
        DWORD flags = 0xDEAD;
        const HRESULT hr = transform->GetInputStatus(0, &flags);
        Check(hr == S_OK && (flags == 0 || flags == MFT_INPUT_STATUS_ACCEPT_DATA),
              "GetInputStatus answers", hr);
        return flags != 0;
    }

    // Offers the next piece of the payload. The position advances only once the transform has
    // taken the bytes, so a refused piece is offered again by a later input and the compressed
    // stream keeps its order.
    void Input(uint32_t sizeCode, uint8_t timeCode) {
        const size_t left = payloadSize - payloadUsed;
        // With 100 bytes left a request for 500 becomes 100; with none left it becomes an empty
        // sample, which is still sent.
        const DWORD size = static_cast<DWORD>(sizeCode < left ? sizeCode : left);
        com_ptr<IMFSample> sample;
        // An empty sample gets a buffer of one byte with current length 0, so the transform meets
        // a real buffer that holds nothing.
        if (FAILED(MakeSample(payload + payloadUsed, size, size ? size : 1, sample.put())))
            Fail("input sample made");
        // Code 0 leaves the sample without any time. Others count as signed, so 1 gives 1000003
        // and 255 gives -1000003, and the transform also sees negative and backward times.
        if (timeCode != 0)
            sample->SetSampleTime(static_cast<LONGLONG>(static_cast<int8_t>(timeCode)) * 1000003);
        // Asked before the call, because the call changes the answer, and before Arm, so that the
        // query cannot meet the failure.
        const bool accepting = Accepting();
        Arm();
        const HRESULT hr = transform->ProcessInput(0, sample.get(), 0);
        Disarm();
        if (!accepting)
            Check(hr == MF_E_NOTACCEPTING || hr == MF_E_TRANSFORM_TYPE_NOT_SET,
                  "input refused while the status says so", hr);
        Check(hr == S_OK || hr == MF_E_NOTACCEPTING || hr == MF_E_TRANSFORM_TYPE_NOT_SET ||
                  hr == INJECTED || hr == E_OUTOFMEMORY,
              "ProcessInput answers a known result", hr);
        if (hr == S_OK) {
            payloadUsed += size;
            // Holds for an empty sample too: once taken, a sample blocks further input and counts
            // as possible output until ProcessOutput has dealt with it.
            Check(!Accepting() && OutputReady(), "a held input sample shows in both status queries");
        }
        // A failed lock keeps the buffer held until ProcessOutput: then the bytes are lost.
        if (hr == INJECTED && !Accepting()) payloadUsed += size;
    }

    // Makes the sample for a choice on first use and keeps it, so later calls hand the transform a
    // sample that still carries the contents of an earlier one. The pointer stays owned by
    // outputs. Callers fetch it before Arm, so making it cannot fail on purpose.
    IMFSample* OutputSample(uint8_t choice) {
        const size_t index = choice % (sizeof CAPACITY_CHOICES / sizeof CAPACITY_CHOICES[0]);
        if (!outputs[index]) {
            if (CAPACITY_CHOICES[index] == 0) {
                // A sample without any buffer.
                if (FAILED(MFCreateSample(outputs[index].put()))) Fail("output sample made");
            } else if (FAILED(MakeSample(nullptr, 0, CAPACITY_CHOICES[index], outputs[index].put()))) {
                Fail("output sample made");
            }
        }
        return outputs[index].get();
    }

    // One ProcessOutput; returns its result.
    HRESULT Output(uint8_t choice) {
        ++outputCalls;
        IMFSample* sample = OutputSample(choice);
        const DWORD maxLength =
            CAPACITY_CHOICES[choice % (sizeof CAPACITY_CHOICES / sizeof CAPACITY_CHOICES[0])];
        const bool ready = OutputReady();
        // Marks both values as unwritten: a duration left at -77 fails the check that it is
        // positive, and a time left at -77 breaks continuity wherever that is compared.
        sample->SetSampleTime(-77);
        sample->SetSampleDuration(-77);
        MFT_OUTPUT_DATA_BUFFER record = {};
        record.pSample = sample;
        DWORD status = 0xBEEF;
        Arm();
        const HRESULT hr = transform->ProcessOutput(0, 1, &record, &status);
        // Read here because Disarm clears both; afterwards an injected failure could not be told
        // from a genuine one.
        const bool injected = faultArmed || engineFailure >= 0;
        Disarm();
        // Applies to failed calls as well, so the transform has to write the word before it can
        // return any of the results accepted below.
        Check(status == 0, "the status word is written 0", hr);
        if (!ready)
            Check(hr == MF_E_TRANSFORM_NEED_MORE_INPUT || hr == MF_E_TRANSFORM_TYPE_NOT_SET,
                  "no output while none is ready", hr);
        // This answer is what ends a drain: the tail is out, and the next output sample may start
        // a new clock.
        if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) {
            Check(!OutputReady(), "nothing ready after asking for more input", hr);
            if (draining) draining = false, clockRestarts = true;
        }
        if (hr == MF_E_TRANSFORM_STREAM_CHANGE) {
            com_ptr<IMFMediaType> released;
            Check((record.dwStatus & MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE) != 0 &&
                      transform->GetOutputCurrentType(0, released.put()) == MF_E_TRANSFORM_TYPE_NOT_SET,
                  "a format change releases the output type and says so", hr);
            Check(OutputReady(), "the frame of the new format is ready", hr);
            // Takes the new type at once so that the next call can deliver the waiting frame. The
            // clock is not marked as restarting, so time must run on across a format change.
            TakeOffer(0);
        }
        if (hr != S_OK) {
            // Running out of memory or the injected code is accepted only if a failure was armed
            // for this very call.
            Check(hr == MF_E_TRANSFORM_NEED_MORE_INPUT || hr == MF_E_TRANSFORM_TYPE_NOT_SET ||
                      hr == MF_E_TRANSFORM_STREAM_CHANGE || hr == E_INVALIDARG ||
                      (injected && hr == E_OUTOFMEMORY) || (injected && hr == INJECTED),
                  "ProcessOutput answers a known failure", hr);
            // E_INVALIDARG: a buffer shorter than advertised, or (from the sample) none at all.
            if (hr == E_INVALIDARG)
                Check(maxLength < STREAM_BUFFER_BYTES, "E_INVALIDARG only for a short buffer", hr);
            return hr;
        }
        // Together with the check on E_INVALIDARG this fixes the border from both sides: a short
        // buffer can never succeed, and a long enough one can never be blamed.
        Check(maxLength >= STREAM_BUFFER_BYTES, "output only into a buffer of the advertised size");
        Check(((record.dwStatus & MFT_OUTPUT_DATA_BUFFER_INCOMPLETE) != 0) == OutputReady(),
              "the INCOMPLETE flag agrees with GetOutputStatus");

        com_ptr<IMFMediaBuffer> buffer;
        DWORD length = 0;
        LONGLONG time = 0, duration = 0;
        // No failure is armed any more, so a value that cannot be read was really not written.
        if (FAILED(sample->GetBufferByIndex(0, buffer.put())) ||
            FAILED(buffer->GetCurrentLength(&length)) || FAILED(sample->GetSampleTime(&time)) ||
            FAILED(sample->GetSampleDuration(&duration))) {
            Fail("output sample readable");
        }
        Check(length <= maxLength, "written never past the capacity");
        Check(length > 0, "no empty output samples");
        const UINT32 blockAlign = CurrentBlockAlign();
        // Testing for 0 first covers a missing output type and keeps the remainder from dividing
        // by zero. At 4 bytes a frame, 16384 bytes pass and 16386 do not.
        Check(blockAlign != 0 && length % blockAlign == 0, "whole sample frames of the output type");
        Check(duration > 0, "the duration follows the length");
        // Starts at a value the check rejects, so only a 0 or 1 that was really stored passes.
        UINT32 discontinuity = 2;
        Check(SUCCEEDED(sample->GetUINT32(MFSampleExtension_Discontinuity, &discontinuity)) &&
                  discontinuity <= 1,
              "every output sample says whether it is a discontinuity");
        // Times run on by the durations, except where a flush or a drain restarted the clock.
        if (!clockRestarts) Check(time == expectedTime, "time stamps are continuous");
        // The first sample after a restart is taken at its word, and its time becomes the base for
        // those that follow.
        clockRestarts = false;
        // Added as unsigned because signed overflow is undefined, while this wraps. A sample at
        // 928798 lasting 928798 makes the next one due at 1857596.
        expectedTime =
            static_cast<LONGLONG>(static_cast<uint64_t>(time) + static_cast<uint64_t>(duration));
        // During a drain the clock restarts once the tail is out, which may be this sample.
        if (draining) clockRestarts = true;
        return hr;
    }

    // Answers 0 when no output type is set, which the caller treats as a broken invariant after a
    // successful output.
    UINT32 CurrentBlockAlign() {
        com_ptr<IMFMediaType> type;
        UINT32 blockAlign = 0;
        if (SUCCEEDED(transform->GetOutputCurrentType(0, type.put())))
            type->GetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, &blockAlign);
        return blockAlign;
    }

    // Sets the offer at index (or the first) as the output type, as a pipeline does after
    // a format change; false when there is none.
    bool TakeOffer(uint32_t index) {
        // Makes its calls without Arm, so a waiting failure is neither used up nor able to disturb
        // the renegotiation.
        com_ptr<IMFMediaType> offer;
        if (FAILED(transform->GetOutputAvailableType(0, index, offer.put())) &&
            FAILED(transform->GetOutputAvailableType(0, 0, offer.put())))
            return false;
        return SUCCEEDED(transform->SetOutputType(0, offer.get(), 0));
    }

    // Uses the same output sample for each call. A waiting failure can strike only the first of
    // them, since Output disarms after its call.
    void PullUntilNeedMoreInput(uint8_t choice, int limit) {
        for (int i = 0; i < limit && outputCalls < OUTPUT_CALL_BUDGET; ++i) {
            const HRESULT hr = Output(choice);
            // Any failure ends the pull, a format change included, even though Output has by then
            // taken the new type; a later step goes on from there.
            if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT || FAILED(hr)) return;
        }
    }

    void Message(MFT_MESSAGE_TYPE message) {
        Arm();
        const HRESULT hr = transform->ProcessMessage(message, 0);
        const bool injected = faultArmed || engineFailure >= 0;
        Disarm();
        if (message == MFT_MESSAGE_SET_D3D_MANAGER) {
            Check(hr == E_NOTIMPL, "no Direct3D manager", hr);
        } else if (message == MFT_MESSAGE_NOTIFY_BEGIN_STREAMING) {
            // The only message allowed to fail under injection, and only as out of memory: the
            // injected code itself must not come through.
            Check(hr == S_OK || (injected && hr == E_OUTOFMEMORY), "begin-streaming answers", hr);
        } else {
            Check(hr == S_OK, "messages answer S_OK", hr);
        }
        // A flush drops whatever was held, in the middle of a drain too, so it also ends the drain
        // in the model.
        if (message == MFT_MESSAGE_COMMAND_FLUSH) {
            Check(Accepting() && !OutputReady(), "a flush leaves nothing held or ready");
            clockRestarts = true;
            draining = false;
        }
        // If nothing is ready, the drain is over as soon as it is asked for and no later answer
        // has to end it.
        if (message == MFT_MESSAGE_COMMAND_DRAIN) {
            clockRestarts = true;
            draining = OutputReady();
        }
    }

    // A drain, then output until the transform asks for more input: this must end. A
    // compressed byte yields at most about 44,000 PCM bytes (a constant 8-channel frame of
    // 65,536 samples takes 24 bytes), so the accumulation and the payload bound the calls.
    void Drain() {
        // A failure still waiting is spent on this message, so the output calls below run without
        // one.
        Message(MFT_MESSAGE_COMMAND_DRAIN);
        // One call for every 4 bytes that could be waiting, and 64 to spare: a payload of 1000
        // bytes adds 250 calls. The whole payload counts, whatever part of it has been used.
        const size_t limit = 64 + (STREAM_BUFFER_BYTES + payloadSize) / 4;
        for (size_t i = 0; i < limit; ++i) {
            // Choice 0 has the advertised size, so a refusal for a short buffer cannot come up
            // here and would fail the run below.
            const HRESULT hr = Output(0);
            if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) {
                Check(Accepting() && !OutputReady(), "a finished drain holds nothing");
                return;
            }
            // Without an output type a drain waits for one; without an input type there is
            // none to set, and the stream is flushed.
            if (hr == MF_E_TRANSFORM_TYPE_NOT_SET && !TakeOffer(0)) {
                Message(MFT_MESSAGE_COMMAND_FLUSH);
                return;
            }
            // A format change, or a missing type that was just set, only means another round;
            // other failures mean the drain is stuck.
            if (hr != S_OK && hr != E_OUTOFMEMORY && hr != MF_E_TRANSFORM_STREAM_CHANGE &&
                hr != MF_E_TRANSFORM_TYPE_NOT_SET)
                Fail("a drain delivers", hr);
        }
        Fail("a drain ends");
    }

    // Variant, channel choice, rate choice; with variant bit 0x40 a length byte and that
    // many bytes (up to 63) for MF_MT_USER_DATA, where STREAMINFO goes.
    void SetInputType(Script& script) {
        // The remainder by 5 picks the kind of type: 0 and 1 extensible FLAC, 2 plain PCM, 3 none,
        // 4 extensible PCM. The higher bits come from the same byte, so 65 is kind 0 with user
        // data and no flags.
        const uint8_t variant = script.Byte();
        const uint32_t channels = Pick(CHANNEL_CHOICES, script.Byte());
        const uint32_t rate = Pick(RATE_CHOICES, script.Byte());
        uint8_t userData[63];
        // At most 63, the size of the array, so the loop cannot write past it: a length byte of
        // 200 becomes 8. The bytes are read even when no type is built, which keeps the script in
        // step.
        const uint32_t userBytes = (variant & 0x40) ? script.Byte() % 64 : 0;
        for (uint32_t i = 0; i < userBytes; ++i) userData[i] = script.Byte();
        com_ptr<IMFMediaType> type;
        const bool isNull = variant % 5 == 3;
        if (!isNull) {
            const bool extensible = variant % 5 != 2;
            const GUID& subFormat = variant % 5 == 4 ? KSDATAFORMAT_SUBTYPE_PCM : FLAC_SUBFORMAT;
            // If the platform will not build such a type, the step ends without calling the
            // transform, and a waiting failure stays for a later call.
            if (FAILED(MakeAudioType(channels, rate, subFormat, extensible, type.put()))) return;
            if (userBytes != 0 && FAILED(type->SetBlob(MF_MT_USER_DATA, userData, userBytes)))
                Fail("user data set");
        }
        // The test-only bit wins when both are set, so 0x30 asks for a test.
        const DWORD flags = (variant & 0x10) ? MFT_SET_TYPE_TEST_ONLY : (variant & 0x20) ? 2 : 0;
        Arm();
        HRESULT hr = transform->SetInputType(0, type.get(), flags);
        Disarm();
        // Must hold with a null type or an armed failure too, so the transform has to look at the
        // flags before anything else that can go wrong.
        if (flags == 2) Check(hr == E_INVALIDARG, "unknown flags refused", hr);
        // Variant 0 goes on to take the offer as the output type, as a pipeline does.
        if (variant % 5 == 0 && SUCCEEDED(hr)) SetOutputType(0);
    }

    // The low two bits pick the case and, for an offer, the bits above pick which: 4 asks for
    // offer 1, 8 for offer 2, and 12 for offer 0 again.
    void SetOutputType(uint8_t variant) {
        com_ptr<IMFMediaType> type;
        switch (variant % 4) {
            case 0:
                // Any of the offers.
                if (FAILED(transform->GetOutputAvailableType(0, (variant >> 2) % 3, type.put()))) return;
                break;
            case 1:
                if (FAILED(transform->GetOutputAvailableType(0, 0, type.put()))) return;
                // Alters only the sample width of an otherwise valid offer, so that the width
                // alone is reason to refuse it.
                type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 24);
                break;
            case 2: break;  // a null type clears the output type
            default:
                // A fixed stereo type that need not match the input. Its result is left unchecked,
                // because both answers can be right.
                if (FAILED(MakeAudioType(2, 44100, KSDATAFORMAT_SUBTYPE_PCM, false, type.put())))
                    Fail("type made");
                break;
        }
        const DWORD flags = (variant & 0x10) ? MFT_SET_TYPE_TEST_ONLY : 0;
        Arm();
        const HRESULT hr = transform->SetOutputType(0, type.get(), flags);
        Disarm();
        if (variant % 4 == 1) Check(hr != S_OK, "a 24-bit output type is refused", hr);
    }

    // The rule runs one way only: output may be ready while input is still accepted, but input may
    // not be refused with nothing to fetch.
    void CheckStatus() {
        const bool accepting = Accepting();
        const bool ready = OutputReady();
        // Held input is never both accepted-for and absent from the output status.
        if (!accepting) Check(ready, "held input shows as output ready");
    }

    // Each call has exactly one right answer whatever state the session is in, so the transform
    // must check arguments before types or held input. Nothing is armed here, and the model is not
    // updated because a refused call must change nothing.
    void BadArguments(uint8_t choice) {
        IMFSample* sample = OutputSample(0);
        MFT_OUTPUT_DATA_BUFFER record = {};
        record.pSample = sample;
        MFT_OUTPUT_DATA_BUFFER two[2] = {record, record};
        MFT_OUTPUT_DATA_BUFFER empty = {};
        DWORD status = 0xBEEF;
        HRESULT hr = S_OK, expected = S_OK;
        switch (choice % 10) {
            case 0:
                hr = transform->ProcessInput(0, nullptr, 0);
                expected = E_POINTER;
                break;
            case 1:
                hr = transform->ProcessInput(1, sample, 0);
                expected = MF_E_INVALIDSTREAMNUMBER;
                break;
            case 2:
                hr = transform->ProcessInput(0, sample, 1);
                expected = E_INVALIDARG;
                break;
            case 3:
                hr = transform->ProcessOutput(1, 1, &record, &status);
                // The two directions differ: a wrong stream number is an invalid argument for
                // ProcessOutput but has a code of its own for ProcessInput.
                expected = E_INVALIDARG;
                break;
            case 4:
                hr = transform->ProcessOutput(0, 1, nullptr, &status);
                expected = E_POINTER;
                break;
            case 5:
                hr = transform->ProcessOutput(0, 1, &record, nullptr);
                expected = E_POINTER;
                break;
            case 6:
                hr = transform->ProcessOutput(0, 2, two, &status);
                expected = E_INVALIDARG;
                break;
            case 7:
                hr = transform->ProcessOutput(0, 1, &empty, &status);
                expected = E_INVALIDARG;
                break;
            case 8:
                hr = transform->GetOutputStatus(nullptr);
                expected = E_POINTER;
                break;
            default:
                // Lends the same status word to the query, so the check below also catches a
                // refused query that writes its flags.
                hr = transform->GetInputStatus(1, reinterpret_cast<DWORD*>(&status));
                expected = MF_E_INVALIDSTREAMNUMBER;
                break;
        }
        Check(hr == expected, "bad arguments are refused", hr);
        Check(status == 0xBEEF, "refused calls write no status");
    }

    void Queries() {
        com_ptr<IMFMediaType> type;
        MFT_OUTPUT_STREAM_INFO info = {};
        const HRESULT hr = transform->GetOutputStreamInfo(0, &info);
        Check(hr == S_OK && info.dwFlags == MFT_OUTPUT_STREAM_WHOLE_SAMPLES, "output stream info", hr);
        const bool hasOutputType = SUCCEEDED(transform->GetOutputCurrentType(0, type.put()));
        // The size is promised only while an output type is set, and it is the border against
        // which Output judges its buffers.
        Check(info.cbSize == (hasOutputType ? STREAM_BUFFER_BYTES : 0u),
              "advertised output size follows the type");
        Check(transform->GetInputAvailableType(0, 0, type.put()) == MF_E_NO_MORE_TYPES,
              "no input types offered");
        Check(transform->GetOutputAvailableType(0, 0, nullptr) == E_INVALIDARG, "null offer pointer");
    }

    IMFTransform* transform = nullptr;
    const uint8_t* payload;
    size_t payloadSize;
    // Never passes payloadSize, because Input cuts each piece to what is left before adding it.
    size_t payloadUsed = 0;
    // Parallel to CAPACITY_CHOICES: the sample at an index has the capacity at that index, and
    // stays null until first chosen.
    com_ptr<IMFSample> outputs[sizeof CAPACITY_CHOICES / sizeof CAPACITY_CHOICES[0]];
    PlatformCall fault = PlatformCall::HeapAlloc;
    long faultNth = 0;
    bool faultArmed = false;
    long engineFailure = -1;
    int outputCalls = 0;
    // The end of the last output sample; compared only while clockRestarts is false.
    LONGLONG expectedTime = 0;
    // Starts true because the first output sample of a session has no predecessor to follow.
    bool clockRestarts = true;
    // While set, each output sample sets clockRestarts again, so times within a drain are not
    // compared.
    bool draining = false;
};

}  // namespace

KV_FUZZ_ENTRY(FuzzTransformOne) {
    if (size < 2) return 0;
    // A length larger than the input is cut, not refused: 10 bytes that begin 2C 01 ask for 300
    // and get a script of 8 with an empty payload. An input of just 2 bytes still makes a
    // transform and drains it.
    size_t scriptSize = data[0] | (size_t{data[1]} << 8);
    if (scriptSize > size - 2) scriptSize = size - 2;
    Script script(data + 2, scriptSize);
    Session session(data + 2 + scriptSize, size - 2 - scriptSize);
    session.Run(script);
    return 0;
}
