/*
 * Copies a list of interface identifiers into one task-memory block, setting the outputs to zero
 * and null first so that a failed allocation leaves them empty.
 */
#include "interface_table.h"

#include <cstring>

HRESULT PublishedIidsCopy(const IID* const* iids, ULONG count, ULONG* iidCount, IID** result) {
    if (iidCount == nullptr || result == nullptr) {
        return E_POINTER;
    }
    *iidCount = 0;
    *result = nullptr;
    // An empty list succeeds with a null block and allocates nothing.
    if (count == 0) {
        return S_OK;
    }
    IID* block = static_cast<IID*>(CoTaskMemAlloc(sizeof(IID) * count));
    if (block == nullptr) {
        return E_OUTOFMEMORY;
    }
    for (ULONG i = 0; i < count; ++i) {
        std::memcpy(&block[i], iids[i], sizeof(IID));
    }
    *iidCount = count;
    *result = block;
    return S_OK;
}
