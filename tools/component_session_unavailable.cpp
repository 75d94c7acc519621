// Builds without the platform layer have no way to host the component.
#include "cli_failure.h"
#include "component_session.h"

std::unique_ptr<ComponentSession> OpenComponentSession(const std::optional<std::string>& library) {
    std::string tried;
    for (const std::string& path : ComponentLibraryCandidates(library))
        tried += (tried.empty() ? "" : ", ") + path;
    throw CliFailure(EXIT_USAGE_FAILURE, "component library not found: " + tried +
                                             " (this build cannot host it; use --engine)");
}
