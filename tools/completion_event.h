// A one-shot event: one thread (a work-queue callback) sets it, another waits for it.
// Setting it makes what the setter wrote before visible to the waiter.
#pragma once

#include <memory>

class CompletionEvent {
  public:
    CompletionEvent();
    ~CompletionEvent();
    CompletionEvent(const CompletionEvent&) = delete;
    CompletionEvent& operator=(const CompletionEvent&) = delete;

    void Set();
    void Wait();

  private:
    struct State;
    std::unique_ptr<State> state_;
};
