// The Linux stand-ins for the Windows APIs the component and its hosts use: COM,
// Media Foundation, the Windows Runtime and kernel services.
#pragma once

#include "base_types.h"
#include "com.h"
#include "guid.h"
#include "hresult.h"
#include "kernel.h"
#include "media_async.h"
#include "media_byte_stream.h"
#include "media_events.h"
#include "media_foundation.h"
#include "media_foundation_guids.h"
#include "media_source.h"
#include "media_transform.h"
#include "propvariant.h"
#include "wave_format.h"
#include "windows_runtime.h"
