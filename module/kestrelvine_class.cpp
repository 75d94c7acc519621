// The library's one runtime class: "Kestrelvine.Kestrelvine", made by its factory as a
// CKestrelvine.
#include "activatable_class.h"

#include "kestrelvine.h"
#include "runtime_class.h"

const ActivatableClass kLibraryClass = {
    CKestrelvine::kRuntimeClassName,
    CKestrelvine::kTrustLevel,
    RuntimeObjectActivate<CKestrelvine>,
};
