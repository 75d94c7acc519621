// Asynchronous calls of Media Foundation: the callback and result interfaces, the
// function that makes a result, and the work queue functions that invoke callbacks on
// worker threads.
#pragma once

#include "base_types.h"
#include "com.h"
#include "guid.h"
#include "hresult.h"

// clang-format off
DEFINE_GUID(IID_IMFAsyncCallback, 0xA27003CF, 0x2354, 0x4F2A, 0x8D, 0x6A, 0xAB, 0x7C, 0xFF, 0x15, 0x43, 0x7E);
DEFINE_GUID(IID_IMFAsyncResult, 0xAC6B7889, 0x0740, 0x4D51, 0x86, 0x19, 0x90, 0x59, 0x94, 0xA5, 0x5C, 0xC6);
// clang-format on

// The platform's work queues. Here every one of them is served by the same small pool
// of worker threads, which may run two items at the same time.
#define MFASYNC_CALLBACK_QUEUE_UNDEFINED 0x00000000
#define MFASYNC_CALLBACK_QUEUE_STANDARD 0x00000001
#define MFASYNC_CALLBACK_QUEUE_RT 0x00000002
#define MFASYNC_CALLBACK_QUEUE_IO 0x00000003
#define MFASYNC_CALLBACK_QUEUE_TIMER 0x00000004
#define MFASYNC_CALLBACK_QUEUE_MULTITHREADED 0x00000005
#define MFASYNC_CALLBACK_QUEUE_LONG_FUNCTION 0x00000007

struct IMFAsyncResult;

struct IMFAsyncCallback : public IUnknown {
    // E_NOTIMPL: the default flags and queue.
    virtual HRESULT STDMETHODCALLTYPE GetParameters(DWORD* pdwFlags, DWORD* pdwQueue) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult* pAsyncResult) = 0;
};

struct IMFAsyncResult : public IUnknown {
    // E_POINTER (and null) when the result was made without a state object.
    virtual HRESULT STDMETHODCALLTYPE GetState(IUnknown** ppunkState) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStatus() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStatus(HRESULT hrStatus) = 0;
    // E_POINTER (and null) when the result was made without an object.
    virtual HRESULT STDMETHODCALLTYPE GetObject(IUnknown** ppObject) = 0;
    virtual IUnknown* STDMETHODCALLTYPE GetStateNoAddRef() = 0;
};

// A result holding references to the object, the callback and the state (each may be
// null), with status S_OK.
STDAPI MFCreateAsyncResult(IUnknown* punkObject, IMFAsyncCallback* pCallback, IUnknown* punkState,
                           IMFAsyncResult** ppAsyncResult);
// Invokes the callback of a result made by MFCreateAsyncResult on a worker thread, once;
// the queue holds a reference to the result until the callback has returned.
STDAPI MFInvokeCallback(IMFAsyncResult* pAsyncResult);
// Puts a work item on a queue: the callback is invoked once, on a worker thread, with a
// new result that carries the state (and no object).
STDAPI MFPutWorkItem(DWORD dwQueue, IMFAsyncCallback* pCallback, IUnknown* pState);
// The same with a priority, which this platform does not distinguish.
STDAPI MFPutWorkItem2(DWORD dwQueue, LONG Priority, IMFAsyncCallback* pCallback, IUnknown* pState);
// Puts the invocation of an existing result's callback on a queue.
STDAPI MFPutWorkItemEx(DWORD dwQueue, IMFAsyncResult* pResult);
