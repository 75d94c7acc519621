/*
 * Lists where to look for the library: only the path given, or else the program's own directory
 * and then the lib directory beside it.
 */
#include "component_session.h"

#include "platform_io.h"

#ifdef _WIN32
static const char kLibraryName[] = "kestrelvine.dll";
#else
static const char kLibraryName[] = "libkestrelvine.so";
#endif

std::vector<std::string> ComponentLibraryCandidates(const std::optional<std::string>& library) {
    if (library) return {*library};
    std::string directory = ExecutableDirectory();
    if (directory.empty()) directory = ".";
    return {directory + "/" + kLibraryName, directory + "/../lib/" + kLibraryName};
}
