// A byte stream for tests that forwards to another one but can hold its callers: once
// a gate is closed, each call of that kind waits inside the byte stream until the test
// opens the gate again. The test can wait until a call is held there, and so reaches
// the moments in between: a read in flight during a shutdown, a cancellation, a release.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "com_ptr.h"
#include "platform_api.h"

class GatedByteStream final : public IMFByteStream {
  public:
    enum class Gate { Capabilities, Read };

    static com_ptr<GatedByteStream> Over(IMFByteStream* inner);

    void Close(Gate gate);
    void Open();
    // True once a call is held at a closed gate.
    bool WaitUntilHeld(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Calls of the gate's kind so far, held or not.
    int Calls(Gate gate);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) override;
    HRESULT STDMETHODCALLTYPE GetLength(QWORD* length) override { return inner_->GetLength(length); }
    HRESULT STDMETHODCALLTYPE SetLength(QWORD length) override { return inner_->SetLength(length); }
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(QWORD* position) override {
        return inner_->GetCurrentPosition(position);
    }
    HRESULT STDMETHODCALLTYPE SetCurrentPosition(QWORD position) override {
        return inner_->SetCurrentPosition(position);
    }
    HRESULT STDMETHODCALLTYPE IsEndOfStream(BOOL* end) override { return inner_->IsEndOfStream(end); }
    HRESULT STDMETHODCALLTYPE Read(BYTE* buffer, ULONG size, ULONG* read) override;
    HRESULT STDMETHODCALLTYPE BeginRead(BYTE* buffer, ULONG size, IMFAsyncCallback* callback,
                                        IUnknown* state) override {
        return inner_->BeginRead(buffer, size, callback, state);
    }
    HRESULT STDMETHODCALLTYPE EndRead(IMFAsyncResult* result, ULONG* read) override {
        return inner_->EndRead(result, read);
    }
    HRESULT STDMETHODCALLTYPE Write(const BYTE* buffer, ULONG size, ULONG* written) override {
        return inner_->Write(buffer, size, written);
    }
    HRESULT STDMETHODCALLTYPE BeginWrite(const BYTE* buffer, ULONG size, IMFAsyncCallback* callback,
                                         IUnknown* state) override {
        return inner_->BeginWrite(buffer, size, callback, state);
    }
    HRESULT STDMETHODCALLTYPE EndWrite(IMFAsyncResult* result, ULONG* written) override {
        return inner_->EndWrite(result, written);
    }
    HRESULT STDMETHODCALLTYPE Seek(MFBYTESTREAM_SEEK_ORIGIN origin, LONGLONG offset, DWORD flags,
                                   QWORD* position) override {
        return inner_->Seek(origin, offset, flags, position);
    }
    HRESULT STDMETHODCALLTYPE Flush() override { return inner_->Flush(); }
    HRESULT STDMETHODCALLTYPE Close() override { return inner_->Close(); }

  private:
    explicit GatedByteStream(IMFByteStream* inner) { inner_ = inner; }
    ~GatedByteStream() = default;
    void PassGate(Gate gate);

    com_ptr<IMFByteStream> inner_;
    std::atomic<ULONG> refs_{1};
    std::mutex lock_;
    std::condition_variable changed_;
    bool closed_ = false;
    Gate gate_ = Gate::Read;
    int held_ = 0;
    int calls_[2] = {0, 0};
};
