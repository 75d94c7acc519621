// The attribute store behind every IMFAttributes object of the platform: an ordered
// list of (key, value) items under a re-entrant lock. Its methods do the work without
// fault injection; the COM faces (attributes_object.h) add the injection points.
#pragma once

#include "platform_internal.h"

namespace platform {

// Asked through QueryInterface, the platform's own attribute objects hand out their
// AttributeStore (without a reference), so that they can be read without going
// through their counted, fault-injected faces.
// clang-format off
DEFINE_GUID(IID_PlatformAttributeStore, 0x6B1C8F20, 0x3D4E, 0x4F7A, 0x9C, 0x21, 0x5E, 0x8A, 0x1D, 0x44, 0x70, 0x0B);
// clang-format on

class AttributeStore {
  public:
    AttributeStore();
    ~AttributeStore();
    AttributeStore(const AttributeStore&) = delete;
    AttributeStore& operator=(const AttributeStore&) = delete;

    // The store of one of the platform's attribute objects, or null for foreign ones.
    static AttributeStore* Of(IUnknown* object);
    // Replaces this store's items with copies of the items of any attribute object.
    HRESULT CopyFrom(IMFAttributes* source);
    HRESULT CopyFrom(const AttributeStore& source);

    HRESULT GetItem(REFGUID key, PROPVARIANT* value) const;
    HRESULT GetItemType(REFGUID key, MF_ATTRIBUTE_TYPE* type) const;
    HRESULT CompareItem(REFGUID key, REFPROPVARIANT value, BOOL* result) const;
    HRESULT Compare(IMFAttributes* theirs, MF_ATTRIBUTES_MATCH_TYPE matchType, BOOL* result) const;
    HRESULT GetUINT32(REFGUID key, UINT32* value) const;
    HRESULT GetUINT64(REFGUID key, UINT64* value) const;
    HRESULT GetDouble(REFGUID key, double* value) const;
    HRESULT GetGUID(REFGUID key, GUID* value) const;
    HRESULT GetStringLength(REFGUID key, UINT32* length) const;
    HRESULT GetString(REFGUID key, LPWSTR buffer, UINT32 bufferLength, UINT32* length) const;
    HRESULT GetAllocatedString(REFGUID key, LPWSTR* value, UINT32* length) const;
    HRESULT GetBlobSize(REFGUID key, UINT32* size) const;
    HRESULT GetBlob(REFGUID key, UINT8* buffer, UINT32 bufferSize, UINT32* size) const;
    HRESULT GetAllocatedBlob(REFGUID key, UINT8** buffer, UINT32* size) const;
    HRESULT GetUnknown(REFGUID key, REFIID riid, LPVOID* ppv) const;
    HRESULT SetItem(REFGUID key, REFPROPVARIANT value);
    HRESULT DeleteItem(REFGUID key);
    HRESULT DeleteAllItems();
    HRESULT SetUINT32(REFGUID key, UINT32 value);
    HRESULT SetUINT64(REFGUID key, UINT64 value);
    HRESULT SetDouble(REFGUID key, double value);
    HRESULT SetGUID(REFGUID key, REFGUID value);
    HRESULT SetString(REFGUID key, LPCWSTR value);
    HRESULT SetBlob(REFGUID key, const UINT8* buffer, UINT32 size);
    HRESULT SetUnknown(REFGUID key, IUnknown* value);
    HRESULT LockStore() const;
    HRESULT UnlockStore() const;
    HRESULT GetCount(UINT32* count) const;
    HRESULT GetItemByIndex(UINT32 index, GUID* key, PROPVARIANT* value) const;
    HRESULT CopyAllItems(IMFAttributes* destination) const;

    // Compare against another store (snapshot) with the given match type.
    bool Matches(const AttributeStore& theirs, MF_ATTRIBUTES_MATCH_TYPE matchType) const;

  private:
    struct Item {
        GUID key;
        PROPVARIANT value;
    };

    const Item* Find(REFGUID key) const;
    // Stores a value whose contents the store takes over (freed on failure).
    HRESULT Put(REFGUID key, PROPVARIANT& owned);
    // Looks up a key of the given kind; the caller holds the lock.
    HRESULT FindTyped(REFGUID key, VARTYPE type, const Item** item) const;
    // Looks up a key of the given kind under the lock and reads it into *value.
    template <class T, class Read>
    HRESULT GetTyped(REFGUID key, VARTYPE type, T* value, Read read) const;
    bool Contains(const Item& item) const;
    void Clear();

    mutable CRITICAL_SECTION lock_;
    Item* items_ = nullptr;
    UINT32 count_ = 0;
    UINT32 capacity_ = 0;
};

// Two attribute values are equal: same kind and same contents.
bool ValuesEqual(const PROPVARIANT& a, const PROPVARIANT& b);

}  // namespace platform
