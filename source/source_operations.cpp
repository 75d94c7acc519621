/*
 * A singly linked queue of heap records that owns what is in it. PushBack takes a record over,
 * PopFront and TakeAll give records back to the caller, and Free ends a chain together with its
 * token references.
 */
#include "source_operations.h"

#include "heap_object.h"

SourceOperation* OperationList::Make(OperationKind kind, IUnknown* token) {
    SourceOperation* operation = HeapObjectNew<SourceOperation>();
    if (operation == nullptr) return nullptr;
    operation->kind = kind;
    operation->token = token;
    if (token != nullptr) token->AddRef();
    return operation;
}

void OperationList::Free(SourceOperation* first) {
    while (first != nullptr) {
        // Read before the record is deleted.
        SourceOperation* next = first->next;
        if (first->token != nullptr) first->token->Release();
        HeapObjectDelete(first);
        first = next;
    }
}

void OperationList::PushBack(SourceOperation* operation) {
    operation->next = nullptr;
    (tail != nullptr ? tail->next : head) = operation;
    tail = operation;
}

SourceOperation* OperationList::PopFront() {
    SourceOperation* first = head;
    if (first == nullptr) return nullptr;
    head = first->next;
    // Otherwise the next PushBack would link through a record that has already been handed out.
    if (head == nullptr) tail = nullptr;
    first->next = nullptr;
    return first;
}

void OperationList::PrependAll(OperationList& other) {
    if (other.head == nullptr) return;
    other.tail->next = head;
    // An empty list has no last record of its own, so it takes over other's.
    if (tail == nullptr) tail = other.tail;
    head = other.head;
    other.head = other.tail = nullptr;
}

SourceOperation* OperationList::TakeAll() {
    SourceOperation* first = head;
    head = tail = nullptr;
    return first;
}
