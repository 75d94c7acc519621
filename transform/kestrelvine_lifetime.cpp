// CKestrelvine: construction and destruction.
#include "kestrelvine.h"
#include "output_clock.h"

namespace {

constexpr DWORD STATE_LOCK_SPIN_COUNT = 100;
constexpr WAVEFORMATEX DEFAULT_OUTPUT_FORMAT = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};

}  // namespace

CKestrelvine::CKestrelvine() : outputFormat(DEFAULT_OUTPUT_FORMAT) {
    // Cannot fail since Windows Vista (and never on the Linux stand-in).
    InitializeCriticalSectionEx(&stateLock, STATE_LOCK_SPIN_COUNT, 0);
    timePerByte = TimePerByte(outputFormat.nAvgBytesPerSec);
}

CKestrelvine::~CKestrelvine() {
    if (accumulationBuffer) HeapFree(GetProcessHeap(), 0, accumulationBuffer);
    if (decoder) FrameDecoderDestroy(decoder);
    DropInputBuffer();
    DeleteCriticalSection(&stateLock);
    // The input type goes first, not in the members' reverse order.
    inputType.reset();
    outputType.reset();
}
