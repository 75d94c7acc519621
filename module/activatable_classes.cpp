// The library's runtime classes: "Kestrelvine.Kestrelvine", the decoder (CKestrelvine),
// and "Kestrelvine.FlacByteStreamHandler", the byte-stream handler that makes FLAC media
// sources (CFlacByteStreamHandler). Each has its own cached factory.
#include "activatable_class.h"

#include "flac_byte_stream_handler.h"
#include "kestrelvine.h"
#include "runtime_class.h"

namespace {

FactoryCache decoderFactory = FACTORY_CACHE_INIT;
FactoryCache handlerFactory = FACTORY_CACHE_INIT;

}  // namespace

const ActivatableClass kLibraryClasses[] = {
    {CKestrelvine::kRuntimeClassName, CKestrelvine::kTrustLevel, RuntimeObjectActivate<CKestrelvine>,
     &decoderFactory},
    {CFlacByteStreamHandler::kRuntimeClassName, CFlacByteStreamHandler::kTrustLevel,
     RuntimeObjectActivate<CFlacByteStreamHandler>, &handlerFactory},
};

const size_t kLibraryClassCount = sizeof(kLibraryClasses) / sizeof(kLibraryClasses[0]);
