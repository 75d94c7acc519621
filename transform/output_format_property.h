// The app's choice of output format: a string property of the property set that
// RegisterAudioDecoder passes on, and that reaches the decoder's SetProperties.
#pragma once

#include "platform_api.h"

#include "output_formats.h"

// The property's name; its values are "pcm16", "native" and "float" (letter case aside).
constexpr WCHAR OUTPUT_FORMAT_PROPERTY[] = L"Kestrelvine.OutputFormat";

// The kind the property names. False when the set has no such property, or one that
// is not a string or names no kind.
bool ReadOutputFormatProperty(IPropertySet* properties, OutputKind* kind);
