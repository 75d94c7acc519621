// The Windows branch of platform_api.h: the mingw-w64 SDK headers that the component
// and its hosts use, then what those headers lack (windows_compat.h).
#pragma once

// The component targets Windows 8 (critical sections with spin count flags, the
// Windows Runtime string and error functions).
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0602
#endif
#ifndef WINVER
#define WINVER _WIN32_WINNT
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif

#include <windows.h>
#include <objbase.h>
#include <objidl.h>

// mmreg.h carries WAVEFORMATEXTENSIBLE and KSDATAFORMAT_SUBTYPE_PCM; ksmedia.h is
// left out because it clashes with the DirectShow types that mfobjects.h brings in.
#include <mmreg.h>

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfobjects.h>
#include <mftransform.h>

#include <activation.h>
#include <inspectable.h>
#include <winstring.h>

#include "windows_compat.h"
