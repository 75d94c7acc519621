/*
 * Forwards byte stream calls to an inner stream, with GetCapabilities and Read passing a gate
 * first. A test closes one gate, waits until a call is held there, acts, and opens it again. One
 * mutex guards the gate state and counters, and one condition variable signals both events.
 */
#include "gated_byte_stream.h"

com_ptr<GatedByteStream> GatedByteStream::Over(IMFByteStream* inner) {
    com_ptr<GatedByteStream> stream;
    stream.attach(new GatedByteStream(inner));
    return stream;
}

void GatedByteStream::Close(Gate gate) {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    // Closing another gate replaces the first, but a call already held stays until Open.
    gate_ = gate;
}

void GatedByteStream::Open() {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = false;
    changed_.notify_all();
}

bool GatedByteStream::WaitUntilHeld(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, timeout, [this] { return held_ > 0; });
}

int GatedByteStream::Calls(Gate gate) {
    std::lock_guard<std::mutex> hold(lock_);
    return calls_[static_cast<int>(gate)];
}

void GatedByteStream::PassGate(Gate gate) {
    std::unique_lock<std::mutex> hold(lock_);
    ++calls_[static_cast<int>(gate)];
    if (!closed_ || gate_ != gate) return;
    ++held_;
    changed_.notify_all();
    // The wait releases the lock, so Open and WaitUntilHeld can get in meanwhile.
    changed_.wait(hold, [this] { return !closed_; });
    --held_;
}

HRESULT GatedByteStream::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IMFByteStream)) {
        *ppv = static_cast<IMFByteStream*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG GatedByteStream::Release() {
    // The decrement's own result decides, because another thread may delete the object right after
    // it.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT GatedByteStream::GetCapabilities(DWORD* capabilities) {
    PassGate(Gate::Capabilities);
    return inner_->GetCapabilities(capabilities);
}

HRESULT GatedByteStream::Read(BYTE* buffer, ULONG size, ULONG* read) {
    PassGate(Gate::Read);
    return inner_->Read(buffer, size, read);
}
