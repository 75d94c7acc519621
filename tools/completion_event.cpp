// A Win32 event on Windows (whose mingw-w64 C++ library has no std::condition_variable),
// a condition variable elsewhere.
#include "completion_event.h"

#ifdef _WIN32
#include <windows.h>

#include <stdexcept>

struct CompletionEvent::State {
    HANDLE event = nullptr;
};

CompletionEvent::CompletionEvent() : state_(new State) {
    // Manual reset and initially unset: once set, the event stays signalled, so a Wait that starts
    // after Set returns at once.
    state_->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (state_->event == nullptr) throw std::runtime_error("CreateEvent failed");
}

CompletionEvent::~CompletionEvent() { CloseHandle(state_->event); }

void CompletionEvent::Set() { SetEvent(state_->event); }

void CompletionEvent::Wait() { WaitForSingleObject(state_->event, INFINITE); }

#else
#include <condition_variable>
#include <mutex>

struct CompletionEvent::State {
    std::mutex lock;
    std::condition_variable changed;
    bool set = false;
};

CompletionEvent::CompletionEvent() : state_(new State) {}

CompletionEvent::~CompletionEvent() = default;

void CompletionEvent::Set() {
    // The flag changes under the lock, so a waiter cannot test it, miss the notification and then
    // sleep for good.
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->set = true;
    state_->changed.notify_all();
}

void CompletionEvent::Wait() {
    std::unique_lock<std::mutex> hold(state_->lock);
    // The predicate covers both a Set that came before the wait and a wakeup without one.
    state_->changed.wait(hold, [this] { return state_->set; });
}

#endif
