// The platform's byte stream: position, capabilities, synchronous and asynchronous
// reads over its content, with the fault-injection points of every method and the
// short-read limit (PlatformByteStreamShortReads).
#include "byte_stream.h"

#include <mutex>

#include "async_result.h"
#include "counted_object.h"
#include "work_queue.h"

namespace platform {

namespace {

// clang-format off
DEFINE_GUID(IID_PlatformPendingRead, 0x9B47E2C0, 0x51A6, 0x4D83, 0xB2, 0x0F, 0x6E, 0x3C, 0x88, 0x17, 0xA4, 0x5D);
// clang-format on

template <typename F>
HRESULT Faulted(PlatformCall call, F&& work) {
    // The fault check runs first and a failing one skips work entirely, so an injected fault
    // leaves out-parameters untouched, even those that work would set to zero.
    const HRESULT fault = FaultCheck(call);
    return FAILED(fault) ? fault : work();
}

class ByteStream;

// One BeginRead: the work item that reads, and then the object of the result that the
// caller's callback receives, carrying the number of bytes read.
class PendingRead final : public CountedObject<IMFAsyncCallback> {
  public:
    PendingRead(ByteStream* stream, BYTE* to, ULONG count, QWORD offset, IMFAsyncCallback* callback,
                IUnknown* state);

    HRESULT STDMETHODCALLTYPE GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult*) override;

    ULONG BytesRead() const { return read_; }

  private:
    ~PendingRead() override;

    // The constructor takes a reference on stream_, callback_ and a non-null state_, and the
    // destructor drops them. to_ is only borrowed: the caller's buffer must stay valid until the
    // read has completed.
    ByteStream* const stream_;
    BYTE* const to_;
    const ULONG count_;
    const QWORD offset_;
    IMFAsyncCallback* const callback_;
    IUnknown* const state_;
    // Written by Invoke on the worker before the caller's callback runs, and fetched by EndRead
    // through BytesRead, so it needs no lock when EndRead is called from the callback or later.
    ULONG read_ = 0;
};

class ByteStream final : public CountedObject<IMFByteStream> {
  public:
    ByteStream(ByteStreamContent* content, DWORD capabilities)
        : CountedObject(IID_IMFByteStream), content_(content), capabilities_(capabilities) {}

    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* pdwCapabilities) override {
        return Faulted(PlatformCall::ByteStreamGetCapabilities, [&] {
            if (pdwCapabilities == nullptr) return E_POINTER;
            *pdwCapabilities = capabilities_;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE GetLength(QWORD* pqwLength) override {
        return Faulted(PlatformCall::ByteStreamGetLength, [&] {
            if (pqwLength == nullptr) return E_POINTER;
            *pqwLength = content_->Length();
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE SetLength(QWORD) override { return E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(QWORD* pqwPosition) override {
        if (pqwPosition == nullptr) return E_POINTER;
        *pqwPosition = Position();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCurrentPosition(QWORD qwPosition) override {
        return Faulted(PlatformCall::ByteStreamSetCurrentPosition, [&] { return MoveTo(qwPosition); });
    }
    HRESULT STDMETHODCALLTYPE IsEndOfStream(BOOL* pfEndOfStream) override {
        if (pfEndOfStream == nullptr) return E_POINTER;
        *pfEndOfStream = Position() >= content_->Length() ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Read(BYTE* pb, ULONG cb, ULONG* pcbRead) override {
        return Faulted(PlatformCall::ByteStreamRead, [&] {
            if (pcbRead == nullptr) return E_POINTER;
            *pcbRead = 0;
            if (pb == nullptr && cb != 0) return E_INVALIDARG;
            if ((capabilities_ & MFBYTESTREAM_IS_READABLE) == 0) return E_ACCESSDENIED;
            return ReadAt(Position(), pb, cb, pcbRead);
        });
    }
    HRESULT STDMETHODCALLTYPE BeginRead(BYTE* pb, ULONG cb, IMFAsyncCallback* pCallback,
                                        IUnknown* punkState) override {
        return Faulted(PlatformCall::ByteStreamBeginRead, [&] {
            if (pCallback == nullptr || (pb == nullptr && cb != 0)) return E_INVALIDARG;
            if ((capabilities_ & MFBYTESTREAM_IS_READABLE) == 0) return E_ACCESSDENIED;
            // PendingRead keeps the position as it is now, so a seek made before the worker runs
            // does not change where this read starts. The stream's position itself moves only once
            // the read is done.
            ComRef<PendingRead> read(new (std::nothrow)
                                         PendingRead(this, pb, cb, Position(), pCallback, punkState));
            if (read.get() == nullptr) return E_OUTOFMEMORY;
            ComRef<IMFAsyncResult> item;
            // PendingRead serves as the callback of an inner result, so the work queue runs its
            // Invoke; the caller's callback and state stay inside it and go into a second result
            // made there.
            HRESULT hr = CreateAsyncResult(nullptr, read.get(), nullptr, item.out());
            return SUCCEEDED(hr) ? InvokeOnWorkQueue(item.get()) : hr;
        });
    }
    HRESULT STDMETHODCALLTYPE EndRead(IMFAsyncResult* pResult, ULONG* pcbRead) override {
        return Faulted(PlatformCall::ByteStreamEndRead, [&] {
            if (pcbRead == nullptr) return E_POINTER;
            *pcbRead = 0;
            if (pResult == nullptr) return E_INVALIDARG;
            ComRef<IUnknown> object;
            pResult->GetObject(object.out());
            // A foreign object does not know the private identifier, so a result that carries one,
            // or carries nothing, is refused with E_INVALIDARG. The pointer has no reference of
            // its own; object keeps it alive until the return.
            PendingRead* read = PendingRead::Native<PendingRead>(object.get(), IID_PlatformPendingRead);
            if (read == nullptr) return E_INVALIDARG;
            *pcbRead = read->BytesRead();
            return pResult->GetStatus();
        });
    }
    HRESULT STDMETHODCALLTYPE Write(const BYTE*, ULONG, ULONG* pcbWritten) override {
        if (pcbWritten != nullptr) *pcbWritten = 0;
        return E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE BeginWrite(const BYTE*, ULONG, IMFAsyncCallback*, IUnknown*) override {
        return E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE EndWrite(IMFAsyncResult*, ULONG* pcbWritten) override {
        if (pcbWritten != nullptr) *pcbWritten = 0;
        return E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE Seek(MFBYTESTREAM_SEEK_ORIGIN SeekOrigin, LONGLONG llSeekOffset, DWORD,
                                   QWORD* pqwCurrentPosition) override {
        return Faulted(PlatformCall::ByteStreamSeek, [&] {
            const QWORD base = SeekOrigin == msoCurrent ? Position() : 0;
            if (SeekOrigin != msoBegin && SeekOrigin != msoCurrent) return E_INVALIDARG;
            // Rejects a target below zero. Adding 1 before negating keeps the lowest LONGLONG from
            // overflowing. With base 5, an offset of -5 gives 4 >= 5, which is false, and lands on
            // 0; -6 gives 5 >= 5 and fails.
            if (llSeekOffset < 0 && static_cast<QWORD>(-(llSeekOffset + 1)) >= base) return E_INVALIDARG;
            // The cast makes a negative offset wrap modulo 2^64, so the sum still comes out right:
            // 5 plus an offset of -2 is 3. MoveTo then applies the capability and upper-bound
            // checks.
            const HRESULT hr = MoveTo(base + static_cast<QWORD>(llSeekOffset));
            if (SUCCEEDED(hr) && pqwCurrentPosition != nullptr) *pqwCurrentPosition = Position();
            return hr;
        });
    }
    HRESULT STDMETHODCALLTYPE Flush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }

    // Reads what the short-read limit lets through from offset on, then moves the
    // position behind it (for a pending read, on the worker thread).
    HRESULT ReadAt(QWORD offset, BYTE* to, ULONG count, ULONG* read) {
        const HRESULT hr = content_->ReadAt(offset, to, ReadLimit(count), read);
        // A failed read leaves the position where it was. A read from offset 100 that delivers 30
        // bytes sets it to 130, whatever it was in the meantime.
        if (SUCCEEDED(hr)) ReadDone(offset + *read);
        return hr;
    }

  private:
    // The stream owns content_. Pending reads hold a reference on the stream, so the content
    // outlives them too.
    ~ByteStream() override { delete content_; }

    QWORD Position() {
        // lock_ guards position_ alone, which callers and worker threads both use. It is not
        // recursive, so it must not be held when calling Position, ReadDone or MoveTo.
        std::lock_guard<std::mutex> hold(lock_);
        return position_;
    }
    void ReadDone(QWORD position) {
        std::lock_guard<std::mutex> hold(lock_);
        position_ = position;
    }
    HRESULT MoveTo(QWORD position) {
        if ((capabilities_ & MFBYTESTREAM_IS_SEEKABLE) == 0) return MF_E_BYTESTREAM_NOT_SEEKABLE;
        // A position equal to the length is allowed and counts as the end of the stream; anything
        // past it is refused and the old position stays.
        if (position > content_->Length()) return E_INVALIDARG;
        std::lock_guard<std::mutex> hold(lock_);
        position_ = position;
        return S_OK;
    }

    ByteStreamContent* const content_;
    const DWORD capabilities_;
    std::mutex lock_;
    QWORD position_ = 0;
};

PendingRead::PendingRead(ByteStream* stream, BYTE* to, ULONG count, QWORD offset,
                         IMFAsyncCallback* callback, IUnknown* state)
    : CountedObject(IID_IMFAsyncCallback, &IID_PlatformPendingRead),
      stream_(stream),
      to_(to),
      count_(count),
      offset_(offset),
      callback_(callback),
      state_(state) {
    stream_->AddRef();
    callback_->AddRef();
    if (state_ != nullptr) state_->AddRef();
}

PendingRead::~PendingRead() {
    stream_->Release();
    callback_->Release();
    if (state_ != nullptr) state_->Release();
}

HRESULT PendingRead::Invoke(IMFAsyncResult*) {
    const HRESULT status = stream_->ReadAt(offset_, to_, count_, &read_);
    ComRef<IMFAsyncResult> done;
    // Passing this as the result's object is how EndRead later finds read_. The status goes in
    // before the callback, which is called directly on this worker thread.
    if (SUCCEEDED(CreateAsyncResult(this, callback_, state_, done.out()))) {
        done->SetStatus(status);
        callback_->Invoke(done.get());
    }
    // The outcome of the read travels in done, not in this return value.
    return S_OK;
}

}  // namespace

HRESULT CreateByteStream(ByteStreamContent* content, DWORD capabilities, IMFByteStream** stream) {
    *stream = new (std::nothrow) ByteStream(content, capabilities);
    if (*stream != nullptr) return S_OK;
    delete content;
    return E_OUTOFMEMORY;
}

}  // namespace platform
