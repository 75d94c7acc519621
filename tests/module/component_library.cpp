/*
 * Looks up the library's entry points and builds the activation helpers of the tests on them. A
 * request runs from Component() to a factory, then to ActivateInstance and, for the transform, to
 * QueryInterface. A step that fails is recorded as a test failure and yields a null pointer, so
 * callers check the result before using it.
 */
#include "component_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

ComponentExports Load() {
    ComponentExports exports = {};
    // RTLD_NOW resolves every function symbol here, so a missing one fails the load and not a
    // later call. The handle is never closed, which keeps the looked-up pointers valid.
    void* library = dlopen(KV_COMPONENT_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        ADD_FAILURE() << "cannot load " << KV_COMPONENT_PATH << ": " << dlerror();
        return exports;
    }
    exports.getActivationFactory = reinterpret_cast<decltype(exports.getActivationFactory)>(
        dlsym(library, "DllGetActivationFactory"));
    exports.getClassObject =
        reinterpret_cast<decltype(exports.getClassObject)>(dlsym(library, "DllGetClassObject"));
    exports.canUnloadNow =
        reinterpret_cast<decltype(exports.canUnloadNow)>(dlsym(library, "DllCanUnloadNow"));
    EXPECT_NE(exports.getActivationFactory, nullptr);
    EXPECT_NE(exports.getClassObject, nullptr);
    EXPECT_NE(exports.canUnloadNow, nullptr);
    return exports;
}

}  // namespace

const ComponentExports& Component() {
    // Initialisation of a local static is thread-safe, so racing first callers still load once.
    static const ComponentExports exports = Load();
    return exports;
}

com_ptr<IActivationFactory> KestrelvineFactory() {
    HStringHolder classId(KESTRELVINE_CLASS_ID);
    com_ptr<IActivationFactory> factory;
    EXPECT_EQ(Component().getActivationFactory(classId.Get(), factory.put()), S_OK);
    return factory;
}

com_ptr<IInspectable> Activate(const WCHAR* classId) {
    HStringHolder id(classId);
    com_ptr<IActivationFactory> factory;
    EXPECT_EQ(Component().getActivationFactory(id.Get(), factory.put()), S_OK);
    com_ptr<IInspectable> instance;
    if (factory) {
        EXPECT_EQ(factory->ActivateInstance(instance.put()), S_OK);
    }
    return instance;
}

com_ptr<IInspectable> ActivateKestrelvine() { return Activate(KESTRELVINE_CLASS_ID); }

com_ptr<IMFTransform> ActivateKestrelvineTransform() {
    com_ptr<IInspectable> instance = ActivateKestrelvine();
    com_ptr<IMFTransform> transform;
    if (instance) {
        EXPECT_EQ(instance->QueryInterface(IID_IMFTransform, transform.put_void()), S_OK);
    }
    return transform;
}
