// Failure injection: one countdown per call. A countdown below zero is disarmed;
// at zero the use fails and the remaining repetitions are spent one per use. The use
// counts, and the byte streams' short-read limit.
#include <atomic>
#include <new>

#include "platform_internal.h"

namespace {

constexpr int kCallCount = static_cast<int>(PlatformCall::Count);

struct FaultSlot {
    std::atomic<long> countdown{-1};
    std::atomic<long> repeats{0};
    std::atomic<HRESULT> hr{S_OK};
    // Uses of threads that could not get a block of their own.
    std::atomic<long> uses{0};
};

FaultSlot g_slots[kCallCount];
std::atomic<ULONG> g_shortReads{0};

// Each thread counts its uses in a block of its own, which no other thread writes: a
// count is a plain load and store, with no locked instruction on every platform call.
// The blocks form a list that only grows, so that a total holds the uses of threads
// that have ended too.
struct UseBlock {
    std::atomic<long> uses[kCallCount];
    UseBlock* next;
};

std::atomic<UseBlock*> g_useBlocks{nullptr};
__attribute__((tls_model("initial-exec"))) thread_local UseBlock* t_useBlock = nullptr;

UseBlock* ThreadUseBlock() {
    if (t_useBlock != nullptr) return t_useBlock;
    UseBlock* block = new (std::nothrow) UseBlock{};
    if (block == nullptr) return nullptr;
    block->next = g_useBlocks.load(std::memory_order_relaxed);
    while (!g_useBlocks.compare_exchange_weak(block->next, block, std::memory_order_release,
                                              std::memory_order_relaxed)) {
    }
    t_useBlock = block;
    return block;
}

void CountUse(FaultSlot& slot, int index) {
    UseBlock* block = ThreadUseBlock();
    if (block == nullptr) {
        slot.uses.fetch_add(1);
        return;
    }
    std::atomic<long>& uses = block->uses[index];
    uses.store(uses.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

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

// A thread still making calls while the counts are zeroed may keep an older count.
void PlatformFaultsReset() {
    for (FaultSlot& slot : g_slots) {
        slot.countdown.store(-1);
        slot.repeats.store(0);
        slot.uses.store(0);
    }
    for (UseBlock* block = g_useBlocks.load(std::memory_order_acquire); block; block = block->next)
        for (std::atomic<long>& uses : block->uses) uses.store(0, std::memory_order_relaxed);
    g_shortReads.store(0);
}

void PlatformByteStreamShortReads(ULONG bytes) { g_shortReads.store(bytes); }

long PlatformCallCount(PlatformCall call) {
    FaultSlot* slot = SlotOf(call);
    if (slot == nullptr) return 0;
    long total = slot->uses.load();
    const int index = static_cast<int>(call);
    for (UseBlock* block = g_useBlocks.load(std::memory_order_acquire); block; block = block->next)
        total += block->uses[index].load(std::memory_order_relaxed);
    return total;
}

namespace platform {

ULONG ReadLimit(ULONG asked) {
    const ULONG limit = g_shortReads.load();
    return limit != 0 && limit < asked ? limit : asked;
}

HRESULT FaultCheck(PlatformCall call) {
    FaultSlot* slot = SlotOf(call);
    if (slot == nullptr) return S_OK;
    CountUse(*slot, static_cast<int>(call));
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
