// Media Foundation events: the event object, the event generator interface that media
// sources and streams implement, and the event queue that they forward it to.
#pragma once

#include "base_types.h"
#include "com.h"
#include "guid.h"
#include "hresult.h"
#include "media_async.h"
#include "media_foundation.h"
#include "propvariant.h"

// clang-format off
DEFINE_GUID(IID_IMFMediaEvent, 0xDF598932, 0xF10C, 0x4E39, 0xBB, 0xA2, 0xC3, 0x08, 0xF1, 0x01, 0xDA, 0xA3);
DEFINE_GUID(IID_IMFMediaEventGenerator, 0x2CD0BD52, 0xBCD5, 0x4B89, 0xB6, 0x2C, 0xEA, 0xDC, 0x0C, 0x03, 0x1E, 0x7D);
DEFINE_GUID(IID_IMFMediaEventQueue, 0x36F846FC, 0x2256, 0x48B6, 0xB5, 0x8E, 0xE2, 0xB6, 0x38, 0x31, 0x65, 0x81);
// clang-format on

typedef DWORD MediaEventType;

// The event types of media sources and streams.
enum {
    MEUnknown = 0,
    MEError = 1,
    MESourceStarted = 201,
    MEStreamStarted = 202,
    MESourceSeeked = 203,
    MEStreamSeeked = 204,
    MENewStream = 205,
    MEUpdatedStream = 206,
    MESourceStopped = 207,
    MEStreamStopped = 208,
    MESourcePaused = 209,
    MEStreamPaused = 210,
    MEEndOfPresentation = 211,
    MEEndOfStream = 212,
    MEMediaSample = 213,
};

// GetEvent answers MF_E_NO_EVENTS_AVAILABLE instead of waiting.
#define MF_EVENT_FLAG_NO_WAIT 0x00000001

// An event: its type, extended type, status and value, and attributes of its own.
struct IMFMediaEvent : public IMFAttributes {
    virtual HRESULT STDMETHODCALLTYPE GetType(MediaEventType* pmet) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetExtendedType(GUID* pguidExtendedType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStatus(HRESULT* phrStatus) = 0;
    // A copy of the value, which the caller clears.
    virtual HRESULT STDMETHODCALLTYPE GetValue(PROPVARIANT* pvValue) = 0;
};

struct IMFMediaEventGenerator : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetEvent(DWORD dwFlags, IMFMediaEvent** ppEvent) = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginGetEvent(IMFAsyncCallback* pCallback,
                                                    IUnknown* punkState) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndGetEvent(IMFAsyncResult* pResult, IMFMediaEvent** ppEvent) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueueEvent(MediaEventType met, REFGUID guidExtendedType,
                                                 HRESULT hrStatus, const PROPVARIANT* pvValue) = 0;
};

// Events in the order they were queued, for one subscriber at a time:
// - GetEvent waits for the next event (unless MF_EVENT_FLAG_NO_WAIT) and answers
//   MF_E_MULTIPLE_SUBSCRIBERS while a BeginGetEvent is pending;
// - BeginGetEvent invokes its callback (on a worker thread) once the next event is
//   there, and answers MF_E_MULTIPLE_BEGIN while another one is pending; EndGetEvent
//   gives that event;
// - Shutdown drops the queued events, wakes a waiting GetEvent and invokes a pending
//   BeginGetEvent's callback with the status MF_E_SHUTDOWN, so that no subscriber is
//   left waiting or held; afterwards every method answers MF_E_SHUTDOWN.
struct IMFMediaEventQueue : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetEvent(DWORD dwFlags, IMFMediaEvent** ppEvent) = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginGetEvent(IMFAsyncCallback* pCallback,
                                                    IUnknown* punkState) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndGetEvent(IMFAsyncResult* pResult, IMFMediaEvent** ppEvent) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueueEvent(IMFMediaEvent* pEvent) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueueEventParamVar(MediaEventType met, REFGUID guidExtendedType,
                                                         HRESULT hrStatus,
                                                         const PROPVARIANT* pvValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueueEventParamUnk(MediaEventType met, REFGUID guidExtendedType,
                                                         HRESULT hrStatus, IUnknown* pUnk) = 0;
    virtual HRESULT STDMETHODCALLTYPE Shutdown() = 0;
};

// A new event with a copy of the value (null: VT_EMPTY).
STDAPI MFCreateMediaEvent(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                          const PROPVARIANT* pvValue, IMFMediaEvent** ppEvent);
STDAPI MFCreateEventQueue(IMFMediaEventQueue** ppMediaEventQueue);
