// MFCreatePresentationDescriptor: the stream descriptors of a presentation with the
// selection of each, and attributes; Clone copies the attributes and the selection
// and shares the stream descriptors.
#include <cstdlib>

#include "attributes_object.h"

namespace platform {

namespace {

// The pointer itself says nothing of ownership: entries made by Create hold one reference each,
// while the temporary ones in MFCreatePresentationDescriptor borrow the caller's.
struct StreamEntry {
    IMFStreamDescriptor* descriptor;
    bool selected;
};

// The streams and their order are fixed at construction; only the selected flags change
// afterwards, and lock_ guards them. MFCreatePresentationDescriptor and Clone both build objects
// through Create, which gives each object its own array and its own references, so selecting a
// stream in a clone does not affect the original.
class PresentationDescriptor final : public AttributesFace<IMFPresentationDescriptor> {
  public:
    // Takes over the array and the references in it.
    PresentationDescriptor(StreamEntry* streams, DWORD count) : streams_(streams), count_(count) {
        InitializeCriticalSectionEx(&lock_, 0, 0);
    }

    // A descriptor over copies of the entries, each with its own reference.
    static HRESULT Create(const StreamEntry* streams, DWORD count, PresentationDescriptor** created) {
        *created = nullptr;
        auto* copy =
            static_cast<StreamEntry*>(std::malloc(sizeof(StreamEntry) * (count != 0 ? count : 1)));
        if (copy == nullptr) return E_OUTOFMEMORY;
        // The references are taken before the object is built, since its destructor releases one
        // per entry.
        for (DWORD i = 0; i < count; ++i) {
            copy[i] = streams[i];
            copy[i].descriptor->AddRef();
        }
        *created = new (std::nothrow) PresentationDescriptor(copy, count);
        if (*created != nullptr) return S_OK;
        // No object exists to own the array, so the references just taken and the block are given
        // back here.
        ReleaseEntries(copy, count);
        return E_OUTOFMEMORY;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        return QueryFace(riid, ppv, IID_IMFPresentationDescriptor);
    }

    HRESULT STDMETHODCALLTYPE GetStreamDescriptorCount(DWORD* pdwDescriptorCount) override {
        if (pdwDescriptorCount == nullptr) return E_POINTER;
        *pdwDescriptorCount = count_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStreamDescriptorByIndex(DWORD dwIndex, BOOL* pfSelected,
                                                         IMFStreamDescriptor** ppDescriptor) override {
        if (pfSelected == nullptr || ppDescriptor == nullptr) return E_POINTER;
        *ppDescriptor = nullptr;
        // count_ is const, so the range check needs no lock. A bad index leaves pfSelected
        // unwritten and the descriptor pointer null.
        if (dwIndex >= count_) return E_INVALIDARG;
        ScopedLock hold(lock_);
        *pfSelected = streams_[dwIndex].selected ? TRUE : FALSE;
        *ppDescriptor = streams_[dwIndex].descriptor;
        (*ppDescriptor)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SelectStream(DWORD dwDescriptorIndex) override {
        return Mark(dwDescriptorIndex, true);
    }
    HRESULT STDMETHODCALLTYPE DeselectStream(DWORD dwDescriptorIndex) override {
        return Mark(dwDescriptorIndex, false);
    }
    HRESULT STDMETHODCALLTYPE Clone(IMFPresentationDescriptor** ppPresentationDescriptor) override {
        if (ppPresentationDescriptor == nullptr) return E_POINTER;
        *ppPresentationDescriptor = nullptr;
        PresentationDescriptor* clone = nullptr;
        HRESULT hr;
        {
            // Holding the lock across the copy gives the clone one consistent set of flags: a
            // SelectStream on another thread lands wholly before or after it. The attributes are
            // copied once the lock is released.
            ScopedLock hold(lock_);
            hr = Create(streams_, count_, &clone);
        }
        if (FAILED(hr)) return hr;
        hr = clone->Store().CopyFrom(store_);
        if (FAILED(hr)) {
            // The half-made clone is not handed out; the caller's pointer stays null.
            clone->Release();
            return hr;
        }
        *ppPresentationDescriptor = clone;
        return S_OK;
    }

  private:
    ~PresentationDescriptor() override {
        ReleaseEntries(streams_, count_);
        DeleteCriticalSection(&lock_);
    }

    // Static so that Create can also use it when no object came into being. std::free pairs with
    // the std::malloc in Create, so the array must not come from new.
    static void ReleaseEntries(StreamEntry* streams, DWORD count) {
        for (DWORD i = 0; i < count; ++i) streams[i].descriptor->Release();
        std::free(streams);
    }

    HRESULT Mark(DWORD index, bool selected) {
        if (index >= count_) return E_INVALIDARG;
        ScopedLock hold(lock_);
        streams_[index].selected = selected;
        return S_OK;
    }

    StreamEntry* const streams_;
    const DWORD count_;
    CRITICAL_SECTION lock_;
};

}  // namespace

}  // namespace platform

HRESULT MFCreatePresentationDescriptor(DWORD cStreamDescriptors,
                                       IMFStreamDescriptor** apStreamDescriptors,
                                       IMFPresentationDescriptor** ppPresentationDescriptor) {
    if (ppPresentationDescriptor == nullptr) return E_POINTER;
    *ppPresentationDescriptor = nullptr;
    if (cStreamDescriptors != 0 && apStreamDescriptors == nullptr) return E_INVALIDARG;
    // All pointers are checked before the call is counted or anything is allocated, so one null
    // entry rejects the whole call.
    for (DWORD i = 0; i < cStreamDescriptors; ++i) {
        if (apStreamDescriptors[i] == nullptr) return E_INVALIDARG;
    }
    const HRESULT fault = platform::FaultCheck(PlatformCall::MFCreatePresentationDescriptor);
    if (FAILED(fault)) return fault;

    auto* entries = static_cast<platform::StreamEntry*>(
        std::malloc(sizeof(platform::StreamEntry) * (cStreamDescriptors != 0 ? cStreamDescriptors : 1)));
    if (entries == nullptr) return E_OUTOFMEMORY;
    // Every stream starts deselected, and no reference is taken yet.
    for (DWORD i = 0; i < cStreamDescriptors; ++i) entries[i] = {apStreamDescriptors[i], false};
    platform::PresentationDescriptor* created = nullptr;
    const HRESULT hr = platform::PresentationDescriptor::Create(entries, cStreamDescriptors, &created);
    // Only the array is freed: it held no references, and Create made its own copy with its own.
    std::free(entries);
    *ppPresentationDescriptor = created;
    return hr;
}
