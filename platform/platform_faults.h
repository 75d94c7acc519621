// Failure injection for tests (Linux platform only): make a chosen platform call fail
// on its n-th use from now on. A fault fires only on calls made through the public
// functions and interface methods; the platform's own internal work (for instance the
// attribute writes inside MFInitMediaTypeFromWaveFormatEx) neither counts nor fails.
// All functions are thread-safe.
#pragma once

#include "base_types.h"
#include "hresult.h"

enum class PlatformCall : int {
    HeapAlloc,       // returns null (hr unused)
    CoTaskMemAlloc,  // returns null (hr unused)
    CoCreateFreeThreadedMarshaler,
    WindowsCreateString,
    MFCreateAttributes,
    MFCreateMediaType,
    MFCreateSample,
    MFCreateMemoryBuffer,
    MFInitMediaTypeFromWaveFormatEx,
    MFCreateWaveFormatExFromMFMediaType,
    AttributesGet,      // every IMFAttributes Get*/GetItem* of any object
    AttributesSet,      // every IMFAttributes Set*/SetItem of any object
    AttributesCompare,  // IMFAttributes::Compare and CompareItem
    MediaTypeGetMajorType,
    MediaTypeIsEqual,
    MediaBufferLock,
    MediaBufferUnlock,
    MediaBufferGetCurrentLength,
    MediaBufferSetCurrentLength,
    MediaBufferGetMaxLength,
    SampleGetSampleTime,
    SampleSetSampleTime,
    SampleSetSampleDuration,
    SampleGetBufferByIndex,
    SampleAddBuffer,
    SampleConvertToContiguousBuffer,
    MFCreateAsyncResult,
    MFInvokeCallback,
    MFPutWorkItem,  // MFPutWorkItem, MFPutWorkItem2 and MFPutWorkItemEx
    MFCreateMediaEvent,
    MFCreateEventQueue,
    MFCreateStreamDescriptor,
    MFCreatePresentationDescriptor,
    MFCreateFile,
    ByteStreamGetCapabilities,  // every IMFByteStream method of any byte stream
    ByteStreamGetLength,
    ByteStreamSetCurrentPosition,
    ByteStreamSeek,
    ByteStreamRead,
    ByteStreamBeginRead,  // the call itself; its read then fails through EndRead
    ByteStreamEndRead,
    Count
};

// The call fails with hr on its nth use from now on (0 = the next use), and on the
// (times - 1) uses after that; then it works again. Replaces an earlier setting.
void PlatformFaultSet(PlatformCall call, long nth, HRESULT hr, long times = 1);
// Disarms every fault, lifts the short reads and zeroes the use counts.
void PlatformFaultsReset();
// How often the call was used since the last reset (failed uses included).
long PlatformCallCount(PlatformCall call);

// Short reads: from now on every read of every byte stream (Read, BeginRead) gives at
// most `bytes` bytes, however many were asked for and are there; 0 lifts the limit.
void PlatformByteStreamShortReads(ULONG bytes);
