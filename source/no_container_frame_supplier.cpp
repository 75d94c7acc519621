// The frame supplier of a component built without container reading: it recognises no
// stream, so every open fails as for a stream without FLAC frames.
#include "flac_frame_supplier.h"

HRESULT FlacFrameSupplierOpen(const ByteStreamReader&, FlacStreamFormat*, FlacFrameSupplier** supplier) {
    *supplier = nullptr;
    return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
}
