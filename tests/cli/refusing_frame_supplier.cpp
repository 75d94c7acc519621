// The frame supplier of the tool tests' refusing component library: it finds no stream
// in any byte stream, so that the handler answers every open with
// MF_E_UNSUPPORTED_BYTESTREAM_TYPE, as for a file it does not take.
#include "flac_frame_supplier.h"

HRESULT FlacFrameSupplierOpen(const ByteStreamReader&, FlacStreamFormat*, FlacFrameSupplier** supplier) {
    *supplier = nullptr;
    return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
}
