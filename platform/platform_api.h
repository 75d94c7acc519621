// The one include surface of the component's sources (transform/, module/) and of
// hosts that talk to the component: the Windows SDK and our compatibility header on
// Windows, our own stand-ins for the same APIs elsewhere.
#pragma once

#ifdef _WIN32
#include "windows_api.h"
#else
#include "linux_api.h"
#endif
