// A property set as an app fills the one it passes to RegisterAudioDecoder: string
// keys, each value boxed as a string (or as something else, which has no string). It
// answers the map face and the boxed-value face that the decoder's SetProperties reads,
// and nothing more. Header-only, for the native tests and the Windows harness alike.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "com_ptr.h"
#include "platform_api.h"

namespace test_property_set {

// The published failure of reading a value as another type.
constexpr HRESULT TYPE_MISMATCH = static_cast<HRESULT>(0x80028CA0);
// The published "no such key" of a map's Lookup.
constexpr HRESULT NO_SUCH_KEY = static_cast<HRESULT>(0x8000000B);

// Reference counting and the IInspectable methods nobody here asks for.
template <typename Face>
class Counted : public Face {
  public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetIids(ULONG*, IID**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel*) override { return E_NOTIMPL; }
    virtual ~Counted() = default;

  protected:
    HRESULT Answer(REFIID riid, void** object, const IID& own) {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IInspectable) &&
            !IsEqualGUID(riid, own))
            return E_NOINTERFACE;
        *object = static_cast<Face*>(this);
        AddRef();
        return S_OK;
    }

  private:
    ULONG references_ = 1;
};

// A boxed value: a string, or (isString false) a value of another type.
class BoxedValue final : public Counted<IPropertyValue> {
  public:
    BoxedValue(std::wstring text, bool isString) : text_(std::move(text)), isString_(isString) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return Answer(riid, object, IID_IPropertyValue);
    }
    HRESULT STDMETHODCALLTYPE get_Type(INT32* type) override {
        *type = isString_ ? PROPERTY_TYPE_STRING : 4;  // 4: Int32
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsNumericScalar(BYTE* value) override {
        *value = isString_ ? 0 : 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetUInt8(BYTE*) override { return TYPE_MISMATCH; }
    HRESULT STDMETHODCALLTYPE GetInt16(INT16*) override { return TYPE_MISMATCH; }
    HRESULT STDMETHODCALLTYPE GetUInt16(UINT16*) override { return TYPE_MISMATCH; }
    HRESULT STDMETHODCALLTYPE GetInt32(INT32* value) override {
        if (isString_) return TYPE_MISMATCH;
        *value = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetUInt32(UINT32*) override { return TYPE_MISMATCH; }
    HRESULT STDMETHODCALLTYPE GetInt64(INT64*) override { return TYPE_MISMATCH; }
    HRESULT STDMETHODCALLTYPE GetUInt64(UINT64*) override { return TYPE_MISMATCH; }
    HRESULT STDMETHODCALLTYPE GetSingle(FLOAT*) override { return TYPE_MISMATCH; }
    HRESULT STDMETHODCALLTYPE GetDouble(DOUBLE*) override { return TYPE_MISMATCH; }
    HRESULT STDMETHODCALLTYPE GetChar16(WCHAR*) override { return TYPE_MISMATCH; }
    HRESULT STDMETHODCALLTYPE GetBoolean(BYTE*) override { return TYPE_MISMATCH; }
    HRESULT STDMETHODCALLTYPE GetString(HSTRING* value) override {
        if (!isString_) return TYPE_MISMATCH;
        return WindowsCreateString(text_.c_str(), static_cast<UINT32>(text_.size()), value);
    }

  private:
    std::wstring text_;
    bool isString_;
};

class PropertySet final : public Counted<IPropertySet>, public IStringObjectMap {
  public:
    // Stores a value (a string unless isString is false) under the key.
    void Put(const std::wstring& key, const std::wstring& value, bool isString = true) {
        com_ptr<IInspectable> boxed;
        boxed.attach(new BoxedValue(value, isString));
        entries_.emplace_back(key, std::move(boxed));
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object && IsEqualGUID(riid, IID_IStringObjectMap)) {
            *object = static_cast<IStringObjectMap*>(this);
            AddRef();
            return S_OK;
        }
        return Answer(riid, object, IID_IPropertySet);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return Counted<IPropertySet>::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return Counted<IPropertySet>::Release(); }
    HRESULT STDMETHODCALLTYPE GetIids(ULONG*, IID**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel*) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE Lookup(HSTRING key, IInspectable** value) override {
        UINT32 length = 0;
        const WCHAR* text = WindowsGetStringRawBuffer(key, &length);
        for (const auto& entry : entries_) {
            if (entry.first == std::wstring(text, length)) {
                entry.second.copy_to(value);
                return S_OK;
            }
        }
        return NO_SUCH_KEY;
    }
    HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) override {
        *size = static_cast<UINT32>(entries_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE HasKey(HSTRING, BYTE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetView(IInspectable**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Insert(HSTRING, IInspectable*, BYTE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Remove(HSTRING) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clear() override { return E_NOTIMPL; }

  private:
    std::vector<std::pair<std::wstring, com_ptr<IInspectable>>> entries_;
};

// A new property set holding one string property (none when key is empty).
inline com_ptr<PropertySet> WithProperty(const std::wstring& key, const std::wstring& value,
                                         bool isString = true) {
    com_ptr<PropertySet> set;
    set.attach(new PropertySet());
    if (!key.empty()) set->Put(key, value, isString);
    return set;
}

}  // namespace test_property_set
