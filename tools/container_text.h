// The container layer's findings in the tool's words: metadata block names, warnings,
// and how the stream parameters were chosen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "container_stream.h"

// "STREAMINFO", "PADDING", ... or "reserved (N)".
std::string MetadataBlockTypeName(uint32_t type);

std::string ContainerWarningText(const ContainerWarning& warning);

// Why the parameters followed are not STREAMINFO's: none when they are.
std::vector<std::string> ParameterWarnings(const ContainerStream& stream);
