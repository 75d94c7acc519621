// Stand-ins for the few platform functions that Wine 8 does not implement the way
// Windows does, installed into the import table of the DLL under test only. The DLL
// itself keeps calling the platform functions; on Windows these stand-ins are not
// needed.
//
// - MFCreateWaveFormatExFromMFMediaType: Wine answers E_NOTIMPL for audio subtypes
//   other than PCM and float, so the FLAC input type could never be set. The stand-in
//   calls Wine's function and, only when it answers E_NOTIMPL, builds the
//   WAVEFORMATEXTENSIBLE from the type's attributes as Windows does for a subtype that
//   no format tag names: SubFormat = the subtype, the counts from the audio attributes.
// - RoOriginateErrorW: a stub in Wine that ends the process. The stand-ins for it and
//   for RoOriginateError record the last originated error instead, which also lets the
//   harness check what the DLL originates.
#pragma once

#include "platform_api.h"

#include <string>

struct OriginatedError {
    HRESULT error = S_OK;
    std::wstring message;
    int count = 0;
};

// Installs the stand-ins into the DLL's import table; false when one is missing there.
bool InstallPlatformStandIns(HMODULE dll);

// The errors originated since the last reset.
const OriginatedError& LastOriginatedError();
void ResetOriginatedErrors();
