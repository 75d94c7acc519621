// Media Foundation byte streams: the interface, its capability flags and the function
// that opens a file as one. The platform's byte streams are read-only.
#pragma once

#include "base_types.h"
#include "com.h"
#include "guid.h"
#include "hresult.h"
#include "media_async.h"

// clang-format off
DEFINE_GUID(IID_IMFByteStream, 0xAD4C1B00, 0x4BF7, 0x422F, 0x91, 0x75, 0x75, 0x66, 0x93, 0xD9, 0x13, 0x0D);
// clang-format on

#define MFBYTESTREAM_IS_READABLE 0x00000001
#define MFBYTESTREAM_IS_WRITABLE 0x00000002
#define MFBYTESTREAM_IS_SEEKABLE 0x00000004
#define MFBYTESTREAM_IS_REMOTE 0x00000008
#define MFBYTESTREAM_HAS_SLOW_SEEK 0x00000100
#define MFBYTESTREAM_DOES_NOT_USE_NETWORK 0x00000800

#define MFBYTESTREAM_SEEK_FLAG_CANCEL_PENDING_IO 0x00000001

typedef enum _MFBYTESTREAM_SEEK_ORIGIN { msoBegin = 0, msoCurrent = 1 } MFBYTESTREAM_SEEK_ORIGIN;

typedef enum {
    MF_ACCESSMODE_READ = 1,
    MF_ACCESSMODE_WRITE = 2,
    MF_ACCESSMODE_READWRITE = 3
} MF_FILE_ACCESSMODE;

typedef enum {
    MF_OPENMODE_FAIL_IF_NOT_EXIST = 0,
    MF_OPENMODE_FAIL_IF_EXIST = 1,
    MF_OPENMODE_RESET_IF_EXIST = 2,
    MF_OPENMODE_APPEND_IF_EXIST = 3,
    MF_OPENMODE_DELETE_IF_EXIST = 4
} MF_FILE_OPENMODE;

typedef enum { MF_FILEFLAGS_NONE = 0x0, MF_FILEFLAGS_NOBUFFERING = 0x1 } MF_FILE_FLAGS;

// - Read gives up to cb bytes from the current position and moves it; fewer bytes than
//   asked do not mean the end, 0 bytes do.
// - BeginRead reads from the position it is called at, on a worker thread, moves the
//   position when the read is done and then invokes the callback; EndRead gives the
//   number of bytes read. One read at a time.
// - SetCurrentPosition and Seek answer MF_E_BYTESTREAM_NOT_SEEKABLE on a stream without
//   MFBYTESTREAM_IS_SEEKABLE, and E_INVALIDARG for a position past the end.
// - Writing answers E_ACCESSDENIED; Flush and Close do nothing.
struct IMFByteStream : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* pdwCapabilities) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLength(QWORD* pqwLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLength(QWORD qwLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPosition(QWORD* pqwPosition) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCurrentPosition(QWORD qwPosition) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsEndOfStream(BOOL* pfEndOfStream) = 0;
    virtual HRESULT STDMETHODCALLTYPE Read(BYTE* pb, ULONG cb, ULONG* pcbRead) = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginRead(BYTE* pb, ULONG cb, IMFAsyncCallback* pCallback,
                                                IUnknown* punkState) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndRead(IMFAsyncResult* pResult, ULONG* pcbRead) = 0;
    virtual HRESULT STDMETHODCALLTYPE Write(const BYTE* pb, ULONG cb, ULONG* pcbWritten) = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginWrite(const BYTE* pb, ULONG cb, IMFAsyncCallback* pCallback,
                                                 IUnknown* punkState) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndWrite(IMFAsyncResult* pResult, ULONG* pcbWritten) = 0;
    virtual HRESULT STDMETHODCALLTYPE Seek(MFBYTESTREAM_SEEK_ORIGIN SeekOrigin, LONGLONG llSeekOffset,
                                           DWORD dwSeekFlags, QWORD* pqwCurrentPosition) = 0;
    virtual HRESULT STDMETHODCALLTYPE Flush() = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};

// Opens an existing file for reading (a path; other modes answer E_NOTIMPL): readable,
// seekable, not networked.
STDAPI MFCreateFile(MF_FILE_ACCESSMODE AccessMode, MF_FILE_OPENMODE OpenMode, MF_FILE_FLAGS fFlags,
                    LPCWSTR pwszFileURL, IMFByteStream** ppIByteStream);
