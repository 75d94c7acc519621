// Failure injection: one countdown per call. A countdown below zero is disarmed;
// at zero the use fails and the remaining repetitions are spent one per use. And the
// byte streams' short-read limit.
#include <atomic>

#include "platform_internal.h"

namespace {

constexpr int kCallCount = static_cast<int>(PlatformCall::Count);

struct FaultSlot {
    std::atomic<long> countdown{-1};
    std::atomic<long> repeats{0};
    std::atomic<HRESULT> hr{S_OK};
    std::atomic<long> uses{0};
};

FaultSlot g_slots[kCallCount];
std::atomic<ULONG> g_shortReads{0};

FaultSlot* SlotOf(PlatformCall call) {
    const int index = static_cast<int>(call);
    return index >= 0 && index < kCallCount ? &g_slots[index] : nullptr;
}

}  // namespace

void PlatformFaultSet(PlatformCall call, long nth, HRESULT hr, long times) {
    FaultSlot* slot = SlotOf(call);
    if (slot == nullptr) return;
    slot->countdown.store(-1);
    slot->hr.store(hr);
    slot->repeats.store(times > 0 ? times : 1);
    slot->countdown.store(nth >= 0 ? nth : 0);
}

void PlatformFaultsReset() {
    for (FaultSlot& slot : g_slots) {
        slot.countdown.store(-1);
        slot.repeats.store(0);
        slot.uses.store(0);
    }
    g_shortReads.store(0);
}

void PlatformByteStreamShortReads(ULONG bytes) { g_shortReads.store(bytes); }

long PlatformCallCount(PlatformCall call) {
    FaultSlot* slot = SlotOf(call);
    return slot ? slot->uses.load() : 0;
}

namespace platform {

ULONG ReadLimit(ULONG asked) {
    const ULONG limit = g_shortReads.load();
    return limit != 0 && limit < asked ? limit : asked;
}

HRESULT FaultCheck(PlatformCall call) {
    FaultSlot* slot = SlotOf(call);
    if (slot == nullptr) return S_OK;
    slot->uses.fetch_add(1);
    long value = slot->countdown.load();
    while (value > 0) {
        if (slot->countdown.compare_exchange_weak(value, value - 1)) return S_OK;
    }
    if (value < 0) return S_OK;
    // value == 0: this use fails; the last repetition disarms the slot.
    if (slot->repeats.fetch_sub(1) <= 1) {
        long expected = 0;
        slot->countdown.compare_exchange_strong(expected, -1);
    }
    const HRESULT hr = slot->hr.load();
    return FAILED(hr) ? hr : E_FAIL;
}

}  // namespace platform
