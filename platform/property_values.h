// The Windows Runtime faces through which a property set's values are read: the map
// face of Windows.Foundation.Collections.IPropertySet, and the boxed value. One
// declaration for both branches of platform_api.h: included by windows_runtime.h here
// and by windows_compat.h on Windows, after IInspectable and HSTRING.
#pragma once

// Windows.Foundation.Collections.IMap<String, Object>, the map face of a property set.
// Booleans are the Windows Runtime's one-byte boolean.
struct IStringObjectMap : public IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Lookup(HSTRING key, IInspectable** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) = 0;
    virtual HRESULT STDMETHODCALLTYPE HasKey(HSTRING key, BYTE* found) = 0;
    // An IMapView<String, Object>.
    virtual HRESULT STDMETHODCALLTYPE GetView(IInspectable** view) = 0;
    virtual HRESULT STDMETHODCALLTYPE Insert(HSTRING key, IInspectable* value, BYTE* replaced) = 0;
    virtual HRESULT STDMETHODCALLTYPE Remove(HSTRING key) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
};

// Windows.Foundation.IPropertyValue, the face of a boxed value, up to GetString: the
// methods after it (GetGuid, the dates, points, sizes, rectangles and arrays) are not
// declared, since nothing here calls or implements them.
struct IPropertyValue : public IInspectable {
    // A Windows.Foundation.PropertyType value.
    virtual HRESULT STDMETHODCALLTYPE get_Type(INT32* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsNumericScalar(BYTE* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUInt8(BYTE* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInt16(INT16* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUInt16(UINT16* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInt32(INT32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUInt32(UINT32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInt64(INT64* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUInt64(UINT64* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSingle(FLOAT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDouble(DOUBLE* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetChar16(WCHAR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBoolean(BYTE* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetString(HSTRING* value) = 0;
};

// Windows.Foundation.PropertyType's value for a string.
constexpr INT32 PROPERTY_TYPE_STRING = 12;

// Interface identifiers; every unit has its own constant and no library is needed.
constexpr IID IID_IStringObjectMap = {
    0x1B0D3570, 0x0877, 0x5EC2, {0x8A, 0x2C, 0x3B, 0x95, 0x39, 0x50, 0x6A, 0xCA}};
constexpr IID IID_IPropertyValue = {
    0x4BD682DD, 0x7554, 0x40E9, {0x9A, 0x9B, 0x82, 0x65, 0x4E, 0xDE, 0x7E, 0x62}};
