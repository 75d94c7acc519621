// CKestrelvine: construction and destruction.
#include "kestrelvine.h"
#include "output_clock.h"

namespace {

constexpr DWORD STATE_LOCK_SPIN_COUNT = 100;
// The time base before any output type is set: 16-bit stereo at 44,100 Hz.
constexpr StreamShape DEFAULT_SHAPE = {2, 44100, 0, 0};

}  // namespace

CKestrelvine::CKestrelvine() : outputFormat(FormatOf(OUTPUT_PCM16, DEFAULT_SHAPE)) {
    // Cannot fail since Windows Vista (and never on the Linux stand-in).
    InitializeCriticalSectionEx(&stateLock, STATE_LOCK_SPIN_COUNT, 0);
    timePerByte = TimePerByte(outputFormat.bytesPerSecond);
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
