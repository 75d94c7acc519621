/*
 * Keeps keyed PROPVARIANT values in a growable array and reads, replaces, copies and compares
 * them. Setters end in Put, which takes over the contents of the value: numbers go there directly,
 * while kinds that hold a pointer pass through SetItem, which copies them first. Getters look a
 * key up under the store's lock and copy the result out before letting go, so no pointer into the
 * array reaches the caller. Work that involves a second store goes through a local snapshot that
 * no other thread can see. Find, FindTyped, Contains and Clear take no lock themselves and rely on
 * their caller.
 */
#include "attribute_store.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace platform {

namespace {

// The same seven kinds have a case in ValuesEqual. A kind added here needs one there too, because
// the default there reports two values of one kind as equal without looking at their contents.
bool IsStorableType(VARTYPE type) {
    switch (type) {
        case MF_ATTRIBUTE_UINT32:
        case MF_ATTRIBUTE_UINT64:
        case MF_ATTRIBUTE_DOUBLE:
        case MF_ATTRIBUTE_GUID:
        case MF_ATTRIBUTE_STRING:
        case MF_ATTRIBUTE_BLOB:
        case MF_ATTRIBUTE_IUNKNOWN: return true;
        default: return false;
    }
}

// Attribute values are compared by kind and contents; a string or GUID value
// without contents equals only another without.
bool OptionalEqual(const void* a, const void* b, size_t bytes) {
    // With one pointer null this yields false, with both null true; memcmp is reached only with
    // two real blocks.
    if (a == nullptr || b == nullptr) return a == b;
    return std::memcmp(a, b, bytes) == 0;
}

// A value of the given kind with nothing in it yet, for the setters to fill in.
PROPVARIANT EmptyValue(VARTYPE type) {
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = type;
    return value;
}

}  // namespace

bool ValuesEqual(const PROPVARIANT& a, const PROPVARIANT& b) {
    // The kind comes first because it decides which union member may be read. A UINT32 of 1 and a
    // UINT64 of 1 are therefore different values.
    if (a.vt != b.vt) return false;
    switch (a.vt) {
        case MF_ATTRIBUTE_UINT32: return a.ulVal == b.ulVal;
        case MF_ATTRIBUTE_UINT64: return a.uhVal.QuadPart == b.uhVal.QuadPart;
        // Plain floating-point equality: 0.0 equals -0.0, and a NaN equals nothing, not even
        // itself.
        case MF_ATTRIBUTE_DOUBLE: return a.dblVal == b.dblVal;
        case MF_ATTRIBUTE_GUID: return OptionalEqual(a.puuid, b.puuid, sizeof(GUID));
        case MF_ATTRIBUTE_STRING:
            if (a.pwszVal == nullptr || b.pwszVal == nullptr) return a.pwszVal == b.pwszVal;
            return std::wcscmp(a.pwszVal, b.pwszVal) == 0;
        case MF_ATTRIBUTE_BLOB:
            // Comparing the sizes first keeps memcmp within both blobs. Two empty blobs are equal
            // whatever their pointers are.
            return a.caub.cElems == b.caub.cElems &&
                   (a.caub.cElems == 0 || std::memcmp(a.caub.pElems, b.caub.pElems, a.caub.cElems) == 0);
        // Compares the pointers themselves: two objects with the same contents count as different
        // values.
        case MF_ATTRIBUTE_IUNKNOWN: return a.punkVal == b.punkVal;
        default: return true;
    }
}

AttributeStore::AttributeStore() { InitializeCriticalSectionEx(&lock_, 0, 0); }

// Clear frees what the values own, then the array that held them goes. The lock is deleted last,
// so no other thread may still be using the store.
AttributeStore::~AttributeStore() {
    Clear();
    std::free(items_);
    DeleteCriticalSection(&lock_);
}

// QueryInterface takes no reference for this identifier, so the result must not be released and is
// good only while the object lives. The cast from void* is right because QueryFace stores exactly
// an AttributeStore pointer there.
AttributeStore* AttributeStore::Of(IUnknown* object) {
    void* store = nullptr;
    if (object == nullptr || FAILED(object->QueryInterface(IID_PlatformAttributeStore, &store)))
        return nullptr;
    return static_cast<AttributeStore*>(store);
}

// Keeps the array and its capacity for later items; only the contents of the values are freed. The
// caller holds the lock or is the sole user of the store.
void AttributeStore::Clear() {
    for (UINT32 i = 0; i < count_; ++i) PropVariantClear(&items_[i].value);
    count_ = 0;
}

// A linear search; Put keeps keys unique, so the first hit is the only one. The pointer goes stale
// when the array grows, shrinks or is replaced, so it must not outlive the caller's lock.
const AttributeStore::Item* AttributeStore::Find(REFGUID key) const {
    for (UINT32 i = 0; i < count_; ++i) {
        if (items_[i].key == key) return &items_[i];
    }
    return nullptr;
}

// A key that is there with another kind gives MF_E_INVALIDTYPE, which callers can tell from a
// missing key. Kinds are not converted: a UINT32 cannot be read as a UINT64.
HRESULT AttributeStore::FindTyped(REFGUID key, VARTYPE type, const Item** item) const {
    *item = Find(key);
    if (*item == nullptr) return MF_E_ATTRIBUTENOTFOUND;
    if ((*item)->value.vt != type) return MF_E_INVALIDTYPE;
    return S_OK;
}

// Takes the value over by a shallow copy, so on success and on failure alike the caller must not
// clear it afterwards. An existing key keeps its position and gets the new value; a new key goes
// to the end, which keeps the order of first insertion.
HRESULT AttributeStore::Put(REFGUID key, PROPVARIANT& owned) {
    ScopedLock hold(lock_);
    for (UINT32 i = 0; i < count_; ++i) {
        if (items_[i].key == key) {
            // The old contents go first, or they would leak when the slot is overwritten.
            PropVariantClear(&items_[i].value);
            items_[i].value = owned;
            return S_OK;
        }
    }
    // Capacity runs 8, 16, 32 and so on. Items may be moved byte by byte by realloc because a
    // PROPVARIANT holds no pointers into itself.
    if (count_ == capacity_) {
        const UINT32 capacity = capacity_ != 0 ? capacity_ * 2 : 8;
        void* grown = std::realloc(items_, static_cast<size_t>(capacity) * sizeof(Item));
        // A failed realloc leaves the old array valid, and items_ has not been touched, so the
        // store keeps its items. Only the value that was handed over is freed here.
        if (grown == nullptr) {
            PropVariantClear(&owned);
            return E_OUTOFMEMORY;
        }
        items_ = static_cast<Item*>(grown);
        capacity_ = capacity;
    }
    items_[count_].key = key;
    items_[count_].value = owned;
    ++count_;
    return S_OK;
}

HRESULT AttributeStore::CopyFrom(const AttributeStore& source) {
    // Copying a store onto itself leaves the items as they are.
    if (&source == this) return S_OK;
    // Copy out under the source's lock only, then replace ours: no two store locks are
    // ever held together.
    AttributeStore snapshot;
    {
        ScopedLock hold(source.lock_);
        for (UINT32 i = 0; i < source.count_; ++i) {
            PROPVARIANT copy;
            const HRESULT hr = PropVariantCopy(&copy, &source.items_[i].value);
            // On this early return our own items are still untouched; the destructor of the
            // snapshot frees the copies made so far.
            if (FAILED(hr)) return hr;
            const HRESULT put = snapshot.Put(source.items_[i].key, copy);
            if (FAILED(put)) return put;
        }
    }
    // Nothing can fail from here on, so readers see either the old items or the complete new set.
    // The array is adopted from the snapshot instead of being copied again.
    ScopedLock hold(lock_);
    Clear();
    std::free(items_);
    items_ = snapshot.items_;
    count_ = snapshot.count_;
    capacity_ = snapshot.capacity_;
    // The snapshot must forget the array, or its destructor would free the items that now belong
    // to this store.
    snapshot.items_ = nullptr;
    snapshot.count_ = 0;
    snapshot.capacity_ = 0;
    return S_OK;
}

// Gives the same result for both kinds of source: on success this store holds exactly the source's
// items, on failure it keeps its own.
HRESULT AttributeStore::CopyFrom(IMFAttributes* source) {
    if (source == nullptr) return E_POINTER;
    if (AttributeStore* native = Of(source)) return CopyFrom(*native);
    // A foreign attribute object: read it through its interface.
    AttributeStore snapshot;
    // Holding the source's lock across the loop keeps the count and the indexes consistent while
    // items are read one by one.
    source->LockStore();
    UINT32 count = 0;
    HRESULT hr = source->GetCount(&count);
    for (UINT32 i = 0; SUCCEEDED(hr) && i < count; ++i) {
        GUID key;
        PROPVARIANT value;
        PropVariantInit(&value);
        hr = source->GetItemByIndex(i, &key, &value);
        // Put takes over the value that GetItemByIndex filled in, so it is not cleared here.
        if (SUCCEEDED(hr)) hr = snapshot.Put(key, value);
    }
    source->UnlockStore();
    // The source is unlocked before this test, so a failure in the loop does not leave it locked.
    if (FAILED(hr)) return hr;
    return CopyFrom(snapshot);
}

bool AttributeStore::Contains(const Item& item) const {
    const Item* ours = Find(item.key);
    return ours != nullptr && ValuesEqual(ours->value, item.value);
}

// Locks only this store. The other one is read without a lock and must be private to the caller,
// as the snapshot in Compare is.
bool AttributeStore::Matches(const AttributeStore& theirs, MF_ATTRIBUTES_MATCH_TYPE matchType) const {
    ScopedLock holdOurs(lock_);
    // True when every item of the first store is in the second with an equal value. An empty first
    // store is contained in any other.
    auto allIn = [](const AttributeStore& from, const AttributeStore& in) {
        for (UINT32 i = 0; i < from.count_; ++i) {
            if (!in.Contains(from.items_[i])) return false;
        }
        return true;
    };
    switch (matchType) {
        case MF_ATTRIBUTES_MATCH_OUR_ITEMS: return allIn(*this, theirs);
        case MF_ATTRIBUTES_MATCH_THEIR_ITEMS: return allIn(theirs, *this);
        // Keys are unique within a store, so equal counts and containment one way prove equality;
        // the order of the items does not matter.
        case MF_ATTRIBUTES_MATCH_ALL_ITEMS: return count_ == theirs.count_ && allIn(*this, theirs);
        case MF_ATTRIBUTES_MATCH_INTERSECTION:
            // Only keys present in both stores can spoil the match. With ours A=1, B=2, theirs
            // B=2, C=3 matches and B=5 does not; stores with no key in common match.
            for (UINT32 i = 0; i < count_; ++i) {
                const Item* other = theirs.Find(items_[i].key);
                if (other != nullptr && !ValuesEqual(other->value, items_[i].value)) return false;
            }
            return true;
        case MF_ATTRIBUTES_MATCH_SMALLER:
            // The store with fewer items must be contained in the other; ours when equal.
            return theirs.count_ < count_ ? allIn(theirs, *this) : allIn(*this, theirs);
    }
    return false;
}

HRESULT AttributeStore::Compare(IMFAttributes* theirs, MF_ATTRIBUTES_MATCH_TYPE matchType,
                                BOOL* result) const {
    if (result == nullptr) return E_POINTER;
    *result = FALSE;
    if (theirs == nullptr) return E_POINTER;
    // The range test relies on these two being the lowest and highest values of the enumeration.
    if (matchType < MF_ATTRIBUTES_MATCH_OUR_ITEMS || matchType > MF_ATTRIBUTES_MATCH_SMALLER)
        return E_INVALIDARG;
    // Reading the other object may call into foreign code, so it is done before our lock is taken
    // in Matches.
    AttributeStore snapshot;
    const HRESULT hr = snapshot.CopyFrom(theirs);
    if (FAILED(hr)) return hr;
    *result = Matches(snapshot, matchType) ? TRUE : FALSE;
    return S_OK;
}

// A null value pointer turns this into a test for the key alone. Otherwise the caller gets its own
// copy and has to clear it.
HRESULT AttributeStore::GetItem(REFGUID key, PROPVARIANT* value) const {
    ScopedLock hold(lock_);
    const Item* item = Find(key);
    if (item == nullptr) return MF_E_ATTRIBUTENOTFOUND;
    return value != nullptr ? PropVariantCopy(value, &item->value) : S_OK;
}

HRESULT AttributeStore::GetItemType(REFGUID key, MF_ATTRIBUTE_TYPE* type) const {
    if (type == nullptr) return E_POINTER;
    ScopedLock hold(lock_);
    const Item* item = Find(key);
    if (item == nullptr) return MF_E_ATTRIBUTENOTFOUND;
    *type = static_cast<MF_ATTRIBUTE_TYPE>(item->value.vt);
    return S_OK;
}

// A missing key is not an error here: the result is FALSE with S_OK. A value of another kind gives
// FALSE as well.
HRESULT AttributeStore::CompareItem(REFGUID key, REFPROPVARIANT value, BOOL* result) const {
    if (result == nullptr) return E_POINTER;
    ScopedLock hold(lock_);
    const Item* item = Find(key);
    *result = item != nullptr && ValuesEqual(item->value, value) ? TRUE : FALSE;
    return S_OK;
}

// The typed getters: a null out pointer, a missing key and a value of another kind
// are refused alike; read converts the stored value into what the caller asked for.
template <class T, class Read>
HRESULT AttributeStore::GetTyped(REFGUID key, VARTYPE type, T* value, Read read) const {
    if (value == nullptr) return E_POINTER;
    ScopedLock hold(lock_);
    const Item* item;
    const HRESULT hr = FindTyped(key, type, &item);
    // The conversion runs under the lock, while the item is sure to stay in place. On failure
    // *value is left as it was.
    if (SUCCEEDED(hr)) *value = read(item->value);
    return hr;
}

HRESULT AttributeStore::GetUINT32(REFGUID key, UINT32* value) const {
    return GetTyped(key, MF_ATTRIBUTE_UINT32, value,
                    [](const PROPVARIANT& stored) { return stored.ulVal; });
}

HRESULT AttributeStore::GetUINT64(REFGUID key, UINT64* value) const {
    return GetTyped(key, MF_ATTRIBUTE_UINT64, value,
                    [](const PROPVARIANT& stored) { return stored.uhVal.QuadPart; });
}

HRESULT AttributeStore::GetDouble(REFGUID key, double* value) const {
    return GetTyped(key, MF_ATTRIBUTE_DOUBLE, value,
                    [](const PROPVARIANT& stored) { return stored.dblVal; });
}

HRESULT AttributeStore::GetGUID(REFGUID key, GUID* value) const {
    return GetTyped(key, MF_ATTRIBUTE_GUID, value,
                    [](const PROPVARIANT& stored) { return *stored.puuid; });
}

// Counts characters without the terminator, so a buffer for GetString needs one more than this.
HRESULT AttributeStore::GetStringLength(REFGUID key, UINT32* length) const {
    return GetTyped(key, MF_ATTRIBUTE_STRING, length, [](const PROPVARIANT& stored) {
        return static_cast<UINT32>(std::wcslen(stored.pwszVal));
    });
}

HRESULT AttributeStore::GetString(REFGUID key, LPWSTR buffer, UINT32 bufferLength,
                                  UINT32* length) const {
    if (buffer == nullptr) return E_POINTER;
    ScopedLock hold(lock_);
    const Item* item;
    const HRESULT hr = FindTyped(key, MF_ATTRIBUTE_STRING, &item);
    if (FAILED(hr)) return hr;
    const size_t characters = std::wcslen(item->value.pwszVal);
    // bufferLength counts characters including room for the terminator: "abc" has 3, so a buffer
    // of 3 is refused and one of 4 is enough. Nothing is written on refusal.
    if (characters >= bufferLength) return E_NOT_SUFFICIENT_BUFFER;
    std::wmemcpy(buffer, item->value.pwszVal, characters + 1);
    if (length != nullptr) *length = static_cast<UINT32>(characters);
    return S_OK;
}

// The copy belongs to the caller, while the store keeps its own string. Both outputs are cleared
// first, so they read null and 0 on the failures after that point.
HRESULT AttributeStore::GetAllocatedString(REFGUID key, LPWSTR* value, UINT32* length) const {
    if (value == nullptr || length == nullptr) return E_POINTER;
    *value = nullptr;
    *length = 0;
    ScopedLock hold(lock_);
    const Item* item;
    const HRESULT hr = FindTyped(key, MF_ATTRIBUTE_STRING, &item);
    if (FAILED(hr)) return hr;
    const size_t characters = std::wcslen(item->value.pwszVal);
    auto* copy = static_cast<LPWSTR>(TaskAllocate((characters + 1) * sizeof(WCHAR)));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::wmemcpy(copy, item->value.pwszVal, characters + 1);
    *value = copy;
    *length = static_cast<UINT32>(characters);
    return S_OK;
}

HRESULT AttributeStore::GetBlobSize(REFGUID key, UINT32* size) const {
    return GetTyped(key, MF_ATTRIBUTE_BLOB, size,
                    [](const PROPVARIANT& stored) { return stored.caub.cElems; });
}

HRESULT AttributeStore::GetBlob(REFGUID key, UINT8* buffer, UINT32 bufferSize, UINT32* size) const {
    if (buffer == nullptr) return E_POINTER;
    ScopedLock hold(lock_);
    const Item* item;
    const HRESULT hr = FindTyped(key, MF_ATTRIBUTE_BLOB, &item);
    if (FAILED(hr)) return hr;
    const UINT32 bytes = item->value.caub.cElems;
    // A blob has no terminator, so an exact fit is accepted: 16 bytes go into a buffer of 16.
    if (bytes > bufferSize) return E_NOT_SUFFICIENT_BUFFER;
    if (bytes != 0) std::memcpy(buffer, item->value.caub.pElems, bytes);
    if (size != nullptr) *size = bytes;
    return S_OK;
}

HRESULT AttributeStore::GetAllocatedBlob(REFGUID key, UINT8** buffer, UINT32* size) const {
    if (buffer == nullptr || size == nullptr) return E_POINTER;
    *buffer = nullptr;
    *size = 0;
    ScopedLock hold(lock_);
    const Item* item;
    const HRESULT hr = FindTyped(key, MF_ATTRIBUTE_BLOB, &item);
    if (FAILED(hr)) return hr;
    const UINT32 bytes = item->value.caub.cElems;
    auto* copy = static_cast<UINT8*>(TaskAllocate(bytes));
    if (copy == nullptr) return E_OUTOFMEMORY;
    if (bytes != 0) std::memcpy(copy, item->value.caub.pElems, bytes);
    *buffer = copy;
    *size = bytes;
    return S_OK;
}

HRESULT AttributeStore::GetUnknown(REFGUID key, REFIID riid, LPVOID* ppv) const {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    IUnknown* unknown = nullptr;
    {
        ScopedLock hold(lock_);
        const Item* item;
        const HRESULT hr = FindTyped(key, MF_ATTRIBUTE_IUNKNOWN, &item);
        if (FAILED(hr)) return hr;
        unknown = item->value.punkVal;
        // SetUnknown accepts a null object, so a key can be present with the right kind and still
        // have nothing to query.
        if (unknown == nullptr) return E_NOINTERFACE;
        // This reference keeps the object alive once the lock is gone, when another thread may
        // delete or replace the item.
        unknown->AddRef();
    }
    // Query outside the lock: the object may call back into this store.
    const HRESULT hr = unknown->QueryInterface(riid, ppv);
    unknown->Release();
    return hr;
}

HRESULT AttributeStore::SetItem(REFGUID key, REFPROPVARIANT value) {
    if (!IsStorableType(value.vt)) return MF_E_INVALIDTYPE;
    // The getters read through these pointers without testing them, so null strings and GUIDs are
    // kept out here.
    if ((value.vt == MF_ATTRIBUTE_STRING && value.pwszVal == nullptr) ||
        (value.vt == MF_ATTRIBUTE_GUID && value.puuid == nullptr)) {
        return E_INVALIDARG;
    }
    // The deep copy is made before Put takes the lock. The store then owns the copy, and the
    // caller keeps its value.
    PROPVARIANT copy;
    const HRESULT hr = PropVariantCopy(&copy, &value);
    if (FAILED(hr)) return hr;
    return Put(key, copy);
}

// Deleting a key that is not there succeeds too.
HRESULT AttributeStore::DeleteItem(REFGUID key) {
    ScopedLock hold(lock_);
    for (UINT32 i = 0; i < count_; ++i) {
        if (items_[i].key == key) {
            PropVariantClear(&items_[i].value);
            // Closes the gap and keeps the order of the rest. With 5 items and i = 1, the 3 items
            // behind it move down by one; for the last item the size is 0. The slot left at the
            // end is a stale duplicate that count_ no longer covers, so it must not be cleared.
            std::memmove(items_ + i, items_ + i + 1, static_cast<size_t>(count_ - i - 1) * sizeof(Item));
            --count_;
            break;
        }
    }
    return S_OK;
}

HRESULT AttributeStore::DeleteAllItems() {
    ScopedLock hold(lock_);
    Clear();
    return S_OK;
}

HRESULT AttributeStore::SetUINT32(REFGUID key, UINT32 value) {
    PROPVARIANT item = EmptyValue(MF_ATTRIBUTE_UINT32);
    item.ulVal = value;
    return Put(key, item);
}

HRESULT AttributeStore::SetUINT64(REFGUID key, UINT64 value) {
    PROPVARIANT item = EmptyValue(MF_ATTRIBUTE_UINT64);
    item.uhVal.QuadPart = value;
    return Put(key, item);
}

HRESULT AttributeStore::SetDouble(REFGUID key, double value) {
    PROPVARIANT item = EmptyValue(MF_ATTRIBUTE_DOUBLE);
    item.dblVal = value;
    return Put(key, item);
}

HRESULT AttributeStore::SetGUID(REFGUID key, REFGUID value) {
    PROPVARIANT item = EmptyValue(MF_ATTRIBUTE_GUID);
    // Only borrows the caller's GUID for the call. SetItem copies it, so this item must neither go
    // to Put directly nor be cleared; the string, blob and object setters follow the same rule.
    item.puuid = const_cast<GUID*>(&value);
    return SetItem(key, item);
}

HRESULT AttributeStore::SetString(REFGUID key, LPCWSTR value) {
    if (value == nullptr) return E_POINTER;
    PROPVARIANT item = EmptyValue(MF_ATTRIBUTE_STRING);
    item.pwszVal = const_cast<LPWSTR>(value);
    return SetItem(key, item);
}

HRESULT AttributeStore::SetBlob(REFGUID key, const UINT8* buffer, UINT32 size) {
    // A null buffer is fine together with size 0 and stores an empty blob.
    if (buffer == nullptr && size != 0) return E_POINTER;
    PROPVARIANT item = EmptyValue(MF_ATTRIBUTE_BLOB);
    item.caub.cElems = size;
    item.caub.pElems = const_cast<UINT8*>(buffer);
    return SetItem(key, item);
}

HRESULT AttributeStore::SetUnknown(REFGUID key, IUnknown* value) {
    PROPVARIANT item = EmptyValue(MF_ATTRIBUTE_IUNKNOWN);
    item.punkVal = value;
    return SetItem(key, item);
}

// Lets a caller make several calls as one step. A critical section is re-entrant, so the thread
// that holds it can still use the other methods, and the same thread must call UnlockStore once
// for each LockStore.
HRESULT AttributeStore::LockStore() const {
    EnterCriticalSection(&lock_);
    return S_OK;
}

HRESULT AttributeStore::UnlockStore() const {
    LeaveCriticalSection(&lock_);
    return S_OK;
}

HRESULT AttributeStore::GetCount(UINT32* count) const {
    if (count == nullptr) return E_POINTER;
    ScopedLock hold(lock_);
    *count = count_;
    return S_OK;
}

// An index names an item only until the store changes, since DeleteItem shifts later items down.
// Callers that walk the store hold LockStore around the loop.
HRESULT AttributeStore::GetItemByIndex(UINT32 index, GUID* key, PROPVARIANT* value) const {
    ScopedLock hold(lock_);
    if (index >= count_) return E_INVALIDARG;
    if (key != nullptr) *key = items_[index].key;
    return value != nullptr ? PropVariantCopy(value, &items_[index].value) : S_OK;
}

HRESULT AttributeStore::CopyAllItems(IMFAttributes* destination) const {
    if (destination == nullptr) return E_POINTER;
    // For one of our own stores, the destination pulls the items in and replaces its contents in
    // one step.
    if (AttributeStore* native = Of(destination)) return native->CopyFrom(*this);
    AttributeStore snapshot;
    HRESULT hr = snapshot.CopyFrom(*this);
    if (FAILED(hr)) return hr;
    hr = destination->DeleteAllItems();
    // Writes from the snapshot, so our lock is not held while foreign code runs. The first failure
    // ends the loop and leaves the destination with the items set up to then.
    for (UINT32 i = 0; SUCCEEDED(hr) && i < snapshot.count_; ++i) {
        hr = destination->SetItem(snapshot.items_[i].key, snapshot.items_[i].value);
    }
    return hr;
}

}  // namespace platform
