// The calls a media source has accepted and not yet carried out, in the order they
// came: starts, pauses, stops and sample requests, each with what it needs. Kept in
// first-in, first-out lists of heap records; a list is not locked by itself.
#pragma once

#include "platform_api.h"

enum class OperationKind { Start, Pause, Stop, Sample };

struct SourceOperation {
    OperationKind kind = OperationKind::Sample;
    bool hasPosition = false;     // Start: a VT_I8 position was given
    LONGLONG position = 0;        // Start: that position, in 100-ns units
    bool streamSelected = false;  // Start: the presentation selects the stream
    IUnknown* token = nullptr;    // Sample: the request's token, held; may be null
    SourceOperation* next = nullptr;
};

class OperationList {
  public:
    OperationList() = default;
    OperationList(const OperationList&) = delete;
    OperationList& operator=(const OperationList&) = delete;

    // A new record of the kind (E_OUTOFMEMORY: null); the token gets a reference.
    static SourceOperation* Make(OperationKind kind, IUnknown* token = nullptr);
    // Releases the records' tokens and frees them; call it outside every lock.
    static void Free(SourceOperation* first);

    bool Empty() const { return head == nullptr; }
    void PushBack(SourceOperation* operation);
    SourceOperation* PopFront();
    // Puts all of other's records, in their order, before this list's.
    void PrependAll(OperationList& other);
    // Empties the list, handing its records over as a chain.
    SourceOperation* TakeAll();

  private:
    SourceOperation* head = nullptr;
    SourceOperation* tail = nullptr;
};
