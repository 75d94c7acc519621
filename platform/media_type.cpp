/*
 * Implements media types on top of an attribute store, and the exported function that creates
 * them. The major type and the compressed flag are read from the store on each call, so they
 * follow any attribute change. Comparison works on private copies of both types and reports four
 * separate results as bits. Some entry points go through the fault-injection check first, while
 * the internal factory skips it.
 */
#include "media_type.h"

namespace platform {

namespace {

// Attributes that IsEqual leaves out of the format-data comparison, as Windows does.
constexpr const GUID* kIgnoredForFormatData[] = {&MF_MT_USER_DATA, &MF_MT_FRAME_RATE_RANGE_MIN,
                                                 &MF_MT_FRAME_RATE_RANGE_MAX};

// Both stores hold the key with equal values, or neither holds it.
bool SameOrBothAbsent(const AttributeStore& a, const AttributeStore& b, REFGUID key) {
    // Both variants are initialized up front so that clearing them is valid even when GetItem
    // fails.
    PROPVARIANT va, vb;
    PropVariantInit(&va);
    PropVariantInit(&vb);
    const bool inA = SUCCEEDED(a.GetItem(key, &va));
    const bool inB = SUCCEEDED(b.GetItem(key, &vb));
    // Values are compared only when both are present. A key held by one side alone makes inA and
    // inB differ, which gives false.
    const bool same = inA == inB && (!inA || ValuesEqual(va, vb));
    PropVariantClear(&va);
    PropVariantClear(&vb);
    return same;
}

class MediaType final : public AttributesFace<IMFMediaType> {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        return QueryFace(riid, ppv, IID_IMFMediaType);
    }

    HRESULT STDMETHODCALLTYPE GetMajorType(GUID* pguidMajorType) override {
        return Faulted(PlatformCall::MediaTypeGetMajorType,
                       [&] { return store_.GetGUID(MF_MT_MAJOR_TYPE, pguidMajorType); });
    }

    // A type counts as compressed unless it says that all its samples are independent.
    HRESULT STDMETHODCALLTYPE IsCompressedFormat(BOOL* pfCompressed) override {
        if (pfCompressed == nullptr) return E_POINTER;
        // Stays 0 if the attribute is missing or has another type, so such a type is reported as
        // compressed.
        UINT32 independent = 0;
        *pfCompressed =
            SUCCEEDED(store_.GetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, &independent)) && independent
                ? FALSE
                : TRUE;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE IsEqual(IMFMediaType* pIMediaType, DWORD* pdwFlags) override {
        return Faulted(PlatformCall::MediaTypeIsEqual, [&] { return Equal(pIMediaType, pdwFlags); });
    }

    HRESULT STDMETHODCALLTYPE GetRepresentation(GUID, LPVOID* ppvRepresentation) override {
        // The output is cleared even though the call fails, so the caller never sees a stale
        // pointer.
        if (ppvRepresentation != nullptr) *ppvRepresentation = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FreeRepresentation(GUID, LPVOID) override { return E_NOTIMPL; }

  private:
    // Does the work of IsEqual once the fault check has passed. Argument and copy errors are
    // failures; a mere difference is S_FALSE.
    HRESULT Equal(IMFMediaType* other, DWORD* flags) {
        if (other == nullptr) return E_INVALIDARG;
        if (flags == nullptr) return E_POINTER;
        *flags = 0;
        // Copies are needed because keys are deleted below, which must not alter either type.
        // Copying also lets the other type be any IMFMediaType implementation.
        AttributeStore ours, theirs;
        HRESULT hr = ours.CopyFrom(store_);
        if (SUCCEEDED(hr)) hr = theirs.CopyFrom(other);
        if (FAILED(hr)) return hr;

        GUID ourMajor, theirMajor;
        // A type without a major type matches no other type's major type.
        if (SUCCEEDED(ours.GetGUID(MF_MT_MAJOR_TYPE, &ourMajor)) &&
            SUCCEEDED(theirs.GetGUID(MF_MT_MAJOR_TYPE, &theirMajor)) && ourMajor == theirMajor) {
            *flags |= MF_MEDIATYPE_EQUAL_MAJOR_TYPES;
        }
        // Unlike the major type, a subtype missing from both sides counts as equal.
        if (SameOrBothAbsent(ours, theirs, MF_MT_SUBTYPE)) *flags |= MF_MEDIATYPE_EQUAL_FORMAT_TYPES;
        if (SameOrBothAbsent(ours, theirs, MF_MT_USER_DATA))
            *flags |= MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA;
        // Must follow the user-data test: once the key is deleted from both copies, that test
        // would find it absent on both sides and report equality.
        for (const GUID* ignored : kIgnoredForFormatData) {
            ours.DeleteItem(*ignored);
            theirs.DeleteItem(*ignored);
        }
        // The smaller store decides, so extra attributes in the larger one do no harm: {major,
        // subtype} matches {major, subtype, channels} if the shared values are equal.
        if (ours.Matches(theirs, MF_ATTRIBUTES_MATCH_SMALLER)) *flags |= MF_MEDIATYPE_EQUAL_FORMAT_DATA;

        constexpr DWORD kAll = MF_MEDIATYPE_EQUAL_MAJOR_TYPES | MF_MEDIATYPE_EQUAL_FORMAT_TYPES |
                               MF_MEDIATYPE_EQUAL_FORMAT_DATA | MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA;
        // All four bits make 0xF. A result of 0x7, where only the user data differs, gives
        // S_FALSE.
        return *flags == kAll ? S_OK : S_FALSE;
    }
};

}  // namespace

// The type pointer must not be null; the exported function checks it before calling.
HRESULT CreateMediaType(IMFMediaType** type) {
    *type = new (std::nothrow) MediaType();
    return *type != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace platform

HRESULT MFCreateMediaType(IMFMediaType** ppMFType) {
    if (ppMFType == nullptr) return E_POINTER;
    *ppMFType = nullptr;
    // Comes after the output is cleared, so an injected failure also leaves the caller with null.
    const HRESULT fault = platform::FaultCheck(PlatformCall::MFCreateMediaType);
    if (FAILED(fault)) return fault;
    return platform::CreateMediaType(ppMFType);
}
