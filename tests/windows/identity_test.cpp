// The DLL's activation and identity answers under a real Windows Runtime string layer:
// class id matching with the originated errors, the cached factory of each class, the
// objects' interfaces, GetIids, class names and trust level, weak references,
// DllGetClassObject, DllCanUnloadNow before and after the last release, an open of the
// byte-stream handler on the platform's own work queue, threads racing for the factory
// on a cold cache (the real slim reader/writer lock), and unloading the DLL.
//   identity_test <kestrelvine.dll>
#include <string>
#include <vector>

#include "component.h"
#include "harness.h"
#include "platform_gaps.h"

namespace {

// Runs each id through DllGetActivationFactory and compares the result, the pointer and the error
// left with the Windows Runtime. Matching is exact: another letter case or a trailing space is a
// different class, while an empty id or one with a null inside is an invalid argument.
void ClassIdMatching(const Component& component) {
    struct Case {
        const char* name;
        std::wstring text;
        HRESULT result;
        std::wstring originatedMessage;
    };
    const std::wstring message = L"pActivatibleClassId";
    // The last row gives its length, 11 + 1 + 11 = 23, because a std::wstring made from the
    // pointer alone would stop at the null and test a different id.
    const Case cases[] = {
        {"the class id", L"Kestrelvine.Kestrelvine", S_OK, L""},
        {"other letter case", L"kestrelvine.kestrelvine", CLASS_E_CLASSNOTAVAILABLE, L""},
        {"trailing space", L"Kestrelvine.Kestrelvine ", CLASS_E_CLASSNOTAVAILABLE, L""},
        {"missing dot", L"KestrelvineKestrelvine", CLASS_E_CLASSNOTAVAILABLE, L""},
        {"empty", L"", E_INVALIDARG, message},
        {"embedded null", std::wstring(L"Kestrelvine\0Kestrelvine", 23), E_INVALIDARG, message},
    };
    for (const Case& c : cases) {
        harness::SetCase(std::string("class id: ") + c.name);
        OwnedString classId(c.text.data(), static_cast<UINT32>(c.text.size()));
        // Cleared for each case, so that the counts below belong to this one call.
        ResetOriginatedErrors();
        // Starts as a non-null value that is not a real pointer, so the null expected after a
        // failure must have been written by the call.
        IActivationFactory* factory = reinterpret_cast<IActivationFactory*>(1);
        CHECK_HR(c.result, component.getActivationFactory(classId.Get(), &factory));
        if (SUCCEEDED(c.result)) {
            CHECK(factory != nullptr);
            CHECK(LastOriginatedError().count == 0);
            if (factory != nullptr) factory->Release();
        } else {
            CHECK(factory == nullptr);
            CHECK(LastOriginatedError().count == 1);
            CHECK_HR(c.result, LastOriginatedError().error);
            CHECK(LastOriginatedError().message == c.originatedMessage);
        }
    }
}

void FactoryAnswers(const Component& component) {
    harness::SetCase("factory");
    OwnedString classId(KESTRELVINE_CLASS_ID, KESTRELVINE_CLASS_ID_LENGTH);
    com_ptr<IActivationFactory> first, second;
    CHECK_HR(S_OK, component.getActivationFactory(classId.Get(), first.put()));
    CHECK_HR(S_OK, component.getActivationFactory(classId.Get(), second.put()));
    // The second request must give the cached object, not an equal one. The function ends here on
    // failure because the calls below go through first.
    if (!CHECK(first && first.get() == second.get())) return;

    ULONG count = 0;
    IID* iids = nullptr;
    CHECK_HR(S_OK, first->GetIids(&count, &iids));
    // The count and the pointer are tested first, so that iids[0] is not read from a missing or
    // empty array.
    CHECK(count == 1 && iids != nullptr && iids[0] == IID_IActivationFactory);
    // The caller owns the array that GetIids returns. CoTaskMemFree accepts null, so a failed call
    // needs no branch.
    CoTaskMemFree(iids);
    // Starts at a value other than the expected one, so BaseTrust must come from the call.
    TrustLevel trust = FullTrust;
    CHECK_HR(S_OK, first->GetTrustLevel(&trust));
    CHECK(trust == BaseTrust);
    HSTRING name = reinterpret_cast<HSTRING>(1);
    ResetOriginatedErrors();
    // A factory has no runtime class name to give: the call must fail, null the string and
    // originate exactly one error.
    CHECK_HR(E_ILLEGAL_METHOD_CALL, first->GetRuntimeClassName(&name));
    CHECK(name == nullptr);
    CHECK(LastOriginatedError().count == 1 && LastOriginatedError().error == E_ILLEGAL_METHOD_CALL);
}

// COM's identity rule: asking any interface of one object for IUnknown gives the same pointer, so
// two faces belong to one object when these results are equal. The result holds a reference, which
// counts towards the object's life.
com_ptr<IUnknown> QueryIdentity(IUnknown* face) {
    com_ptr<IUnknown> identity;
    face->QueryInterface(IID_IUnknown, identity.put_void());
    return identity;
}

// What tells the library's two classes apart: the id, and the face each has beside
// IMediaExtension (which the other class does not answer for).
struct ClassFacts {
    const wchar_t* classId;
    UINT32 classIdLength;
    const char* faceName;
    const IID& face;
    const char* otherFaceName;
    const IID& otherFace;
};

// DECODER and HANDLER mirror each other: the face that one must answer for is the face that the
// other must refuse.
const ClassFacts DECODER = {KESTRELVINE_CLASS_ID, KESTRELVINE_CLASS_ID_LENGTH, "IMFTransform",
                            IID_IMFTransform,     "IMFByteStreamHandler",      IID_IMFByteStreamHandler};
const ClassFacts HANDLER = {HANDLER_CLASS_ID,         HANDLER_CLASS_ID_LENGTH, "IMFByteStreamHandler",
                            IID_IMFByteStreamHandler, "IMFTransform",          IID_IMFTransform};

// Takes one object of a class through its whole life: activation, interfaces, names, then release
// and the library's readiness to unload. The unloading checks at the end expect S_OK, so no object
// from an earlier case may still be alive on entry.
void ObjectIdentity(const Component& component, const ClassFacts& facts) {
    OwnedString classId(facts.classId, facts.classIdLength);
    com_ptr<IActivationFactory> factory;
    com_ptr<IInspectable> object;
    // Narrows the id character by character, which is enough for ASCII; the result is used in case
    // names.
    const std::string name(facts.classId, facts.classId + facts.classIdLength);
    harness::SetCase(name + ": object");
    // The || stops at the first failure, so ActivateInstance is not called through a null factory.
    if (!CHECK_HR(S_OK, component.getActivationFactory(classId.Get(), factory.put())) ||
        !CHECK_HR(S_OK, factory->ActivateInstance(object.put()))) {
        return;
    }
    // Kept for the comparisons below. It is also a strong reference and has to be dropped before
    // the object can die.
    com_ptr<IUnknown> identity = QueryIdentity(object.get());

    struct Face {
        const char* name;
        const IID& iid;
        bool answered;
    };
    const Face faces[] = {
        {"IUnknown", IID_IUnknown, true},
        {"IInspectable", IID_IInspectable, true},
        {"IMediaExtension", IID_IMediaExtension, true},
        {"IWeakReferenceSource", IID_IWeakReferenceSource, true},
        {"IAgileObject", IID_IAgileObject, true},
        {"IMarshal", IID_IMarshal, true},
        {facts.faceName, facts.face, true},
        {facts.otherFaceName, facts.otherFace, false},
        {"IActivationFactory", IID_IActivationFactory, false},
        {"IClassFactory", IID_IClassFactory, false},
        {"IMFMediaType", IID_IMFMediaType, false},
        {"IWeakReference", IID_IWeakReference, false},
    };
    for (const Face& face : faces) {
        harness::SetCase(name + ": QueryInterface " + face.name);
        IUnknown* answer = reinterpret_cast<IUnknown*>(1);
        const HRESULT hr = object->QueryInterface(face.iid, reinterpret_cast<void**>(&answer));
        if (face.answered) {
            if (CHECK_HR(S_OK, hr) && CHECK(answer != nullptr)) {
                CHECK(QueryIdentity(answer).get() == identity.get());
                // Gives back the reference that QueryInterface added. Without it the object would
                // outlive object.reset() below and the unloading checks would fail.
                answer->Release();
            }
        } else {
            CHECK_HR(E_NOINTERFACE, hr);
            CHECK(answer == nullptr);
        }
    }

    harness::SetCase(name + ": GetIids");
    ULONG count = 0;
    IID* iids = nullptr;
    CHECK_HR(S_OK, object->GetIids(&count, &iids));
    // The order is part of the check: the two shared interfaces come first, then the one that is
    // particular to the class.
    if (CHECK(count == 3 && iids != nullptr)) {
        CHECK(iids[0] == IID_IMediaExtension);
        CHECK(iids[1] == IID_IWeakReferenceSource);
        CHECK(iids[2] == facts.face);
    }
    CoTaskMemFree(iids);

    harness::SetCase(name + ": class name and trust");
    HSTRING className = nullptr;
    if (CHECK_HR(S_OK, object->GetRuntimeClassName(&className))) {
        UINT32 length = 0;
        const wchar_t* text = WindowsGetStringRawBuffer(className, &length);
        CHECK(std::wstring(text, length) == facts.classId);
        // The raw buffer belongs to the string, so the comparison above has to come before this.
        WindowsDeleteString(className);
    }
    TrustLevel trust = FullTrust;
    CHECK_HR(S_OK, object->GetTrustLevel(&trust));
    CHECK(trust == BaseTrust);
    com_ptr<IMediaExtension> extension;
    if (CHECK_HR(S_OK, object->QueryInterface(IID_IMediaExtension, extension.put_void()))) {
        CHECK_HR(S_OK, extension->SetProperties(nullptr));
    }

    harness::SetCase(name + ": DllGetClassObject");
    void* classObject = reinterpret_cast<void*>(1);
    // An interface id is passed as the class id here: the export must refuse it and null the
    // pointer.
    CHECK_HR(CLASS_E_CLASSNOTAVAILABLE,
             component.getClassObject(IID_IMFTransform, IID_IClassFactory, &classObject));
    CHECK(classObject == nullptr);

    harness::SetCase(name + ": weak reference and unloading");
    com_ptr<IWeakReferenceSource> source;
    com_ptr<IWeakReference> weak;
    CHECK_HR(S_OK, object->QueryInterface(IID_IWeakReferenceSource, source.put_void()));
    if (!source || !CHECK_HR(S_OK, source->GetWeakReference(weak.put()))) return;
    // source is a strong reference to the same object, so it goes now; weak alone must not keep
    // the object alive.
    source.reset();
    com_ptr<IInspectable> resolved;
    CHECK_HR(S_OK, weak->Resolve(facts.face, resolved.put()));
    CHECK(static_cast<bool>(resolved));
    // Resolve gave a strong reference, which would otherwise keep the object alive past the resets
    // below.
    resolved.reset();
    // With factory and extension gone, the S_FALSE below can be put down to the object, which
    // object and identity still hold.
    factory.reset();
    extension.reset();
    CHECK_HR(S_FALSE, component.canUnloadNow());  // the object is alive
    object.reset();
    identity.reset();
    // A dead target is not an error: Resolve succeeds and gives a null pointer.
    CHECK_HR(S_OK, weak->Resolve(facts.face, resolved.put()));
    CHECK(!resolved);
    // weak is still held here, so an outstanding weak reference must not count as a live object.
    CHECK_HR(S_OK, component.canUnloadNow());
    CHECK_HR(S_OK, component.getActivationFactory(classId.Get(), factory.put()));
    CHECK_HR(S_FALSE, component.canUnloadNow());  // the caller holds the new factory
    factory.reset();
    // No caller holds the factory any more, and a reference kept by the cache must not block
    // unloading.
    CHECK_HR(S_OK, component.canUnloadNow());
}

// An IMFAsyncCallback that ends the handler's open and signals an event. On the heap:
// the platform's work queue lets go of it in its own time.
class OpenEnd final : public IMFAsyncCallback {
  public:
    explicit OpenEnd(IMFByteStreamHandler* opener) {
        handler = opener;
        done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override {
        if (iid == IID_IUnknown || iid == IID_IMFAsyncCallback) {
            *result = static_cast<IMFAsyncCallback*>(this);
            AddRef();
            return S_OK;
        }
        *result = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references); }
    ULONG STDMETHODCALLTYPE Release() override {
        return InterlockedDecrement(&references);
    }  // on the stack
    HRESULT STDMETHODCALLTYPE GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult* result) override {
        ended = handler->EndCreateObject(result, &type, object.put());
        InterlockedIncrement(&invocations);
        // Set after the results are stored, since the waiting thread reads them as soon as the
        // event wakes it.
        SetEvent(done);
        return S_OK;
    }

    com_ptr<IMFByteStreamHandler> handler;
    HANDLE done;
    LONG references = 1;
    LONG invocations = 0;
    HRESULT ended = E_UNEXPECTED;
    // Starts as a media source, so the MF_OBJECT_INVALID expected after a failed open shows that
    // EndCreateObject wrote it.
    MF_OBJECT_TYPE type = MF_OBJECT_MEDIASOURCE;
    com_ptr<IUnknown> object;

  private:
    ~OpenEnd() { CloseHandle(done); }
};

// Each class has a factory of its own, and the handler opens on the platform's work
// queue: this DLL has no container reader, so every open fails as for a stream without
// FLAC frames, through the callback, and the pending open keeps the library loaded.
void HandlerOpens(const Component& component, const std::string& dllPath) {
    harness::SetCase("two factories");
    OwnedString decoderId(KESTRELVINE_CLASS_ID, KESTRELVINE_CLASS_ID_LENGTH);
    OwnedString handlerId(HANDLER_CLASS_ID, HANDLER_CLASS_ID_LENGTH);
    com_ptr<IActivationFactory> decoderFactory, handlerFactory, again;
    CHECK_HR(S_OK, component.getActivationFactory(decoderId.Get(), decoderFactory.put()));
    CHECK_HR(S_OK, component.getActivationFactory(handlerId.Get(), handlerFactory.put()));
    CHECK_HR(S_OK, component.getActivationFactory(handlerId.Get(), again.put()));
    if (!CHECK(decoderFactory && handlerFactory && decoderFactory.get() != handlerFactory.get())) return;
    CHECK(again.get() == handlerFactory.get());
    // Factories held by the caller keep the library in use, so they are let go of before the last
    // check.
    decoderFactory.reset();
    again.reset();

    harness::SetCase("the handler's open");
    com_ptr<IInspectable> instance;
    com_ptr<IMFByteStreamHandler> handler;
    if (!CHECK_HR(S_OK, handlerFactory->ActivateInstance(instance.put())) ||
        !CHECK_HR(S_OK, instance->QueryInterface(IID_IMFByteStreamHandler, handler.put_void())))
        return;
    // handler keeps the object alive from here, so dropping instance and the factory leaves one
    // reference to manage.
    instance.reset();
    handlerFactory.reset();
    // Widens each byte by itself, which is right for an ASCII path.
    const std::wstring path(dllPath.begin(), dllPath.end());
    com_ptr<IMFByteStream> stream;
    // The DLL's own file serves as the input: it is known to exist and is not a FLAC stream.
    if (!CHECK_HR(S_OK, MFCreateFile(MF_ACCESSMODE_READ, MF_OPENMODE_FAIL_IF_NOT_EXIST,
                                     MF_FILEFLAGS_NONE, path.c_str(), stream.put())))
        return;
    com_ptr<OpenEnd> end;
    end.attach(new OpenEnd(handler.get()));
    com_ptr<IUnknown> cookie;
    CHECK_HR(S_OK, handler->BeginCreateObject(stream.get(), path.c_str(), MF_RESOLUTION_MEDIASOURCE,
                                              nullptr, cookie.put(), end.get(), nullptr));
    CHECK_HR(S_FALSE, component.canUnloadNow());
    // The limit of ten seconds turns a lost callback into a failed check instead of a hang. The
    // fields of end are read after this wait, not before.
    if (!CHECK(WaitForSingleObject(end->done, 10000) == WAIT_OBJECT_0)) return;
    CHECK(end->invocations == 1);
    CHECK_HR(MF_E_UNSUPPORTED_BYTESTREAM_TYPE, end->ended);
    CHECK(end->type == MF_OBJECT_INVALID && !end->object);
    CHECK_HR(S_OK, handler->CancelObjectCreation(cookie.get()));  // completed: harmless
    cookie.reset();
    handler.reset();
    // The callback has its own reference on the handler, which would keep the library in use, so
    // it is dropped here by hand.
    end->handler.reset();
    end.reset();
    // The work item lets go of the open as it returns from the callback.
    for (int i = 0; i < 100 && component.canUnloadNow() != S_OK; ++i) Sleep(10);
    // Asked again after the loop, so that using up its 100 tries, about a second of sleep, shows
    // as a failed check.
    CHECK_HR(S_OK, component.canUnloadNow());
}

// One thread's slot. The main thread fills it before the thread starts and reads it after the
// thread has ended, so it needs no lock.
struct Racer {
    const Component* component;
    HANDLE start;
    IActivationFactory* factory;
    HRESULT result;
};

DWORD WINAPI RaceForFactory(void* argument) {
    auto* racer = static_cast<Racer*>(argument);
    // Made before the wait, so that once the event is set the threads have nothing left to do but
    // the call itself, which brings the calls closer together.
    OwnedString classId(KESTRELVINE_CLASS_ID, KESTRELVINE_CLASS_ID_LENGTH);
    WaitForSingleObject(racer->start, INFINITE);
    racer->result = racer->component->getActivationFactory(classId.Get(), &racer->factory);
    return 0;
}

// Threads that call DllGetActivationFactory at the same moment on an empty cache all
// get the one factory that ends up cached.
void ColdCacheRace(const Component& component) {
    harness::SetCase("threads racing for the factory");
    constexpr int THREADS = 8;
    CHECK_HR(S_OK, component.canUnloadNow());  // the cache is empty
    // Manual reset, so that one SetEvent releases all the waiting threads; an auto-reset event
    // would let a single one through.
    HANDLE start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Racer racers[THREADS];
    HANDLE threads[THREADS];
    for (int i = 0; i < THREADS; ++i) {
        // E_FAIL and null stand until the thread writes its own result, so a slot left unwritten
        // fails the checks below.
        racers[i] = Racer{&component, start, nullptr, E_FAIL};
        threads[i] = CreateThread(nullptr, 0, &RaceForFactory, &racers[i], 0, nullptr);
        if (threads[i] == nullptr) harness::Fatal("CreateThread failed");
    }
    SetEvent(start);
    // The threads write into racers on this stack frame, so the function must not go on before the
    // last one ends. Eight handles are well within the 64 that one call can wait for.
    WaitForMultipleObjects(THREADS, threads, TRUE, INFINITE);
    for (int i = 0; i < THREADS; ++i) {
        CloseHandle(threads[i]);
        CHECK_HR(S_OK, racers[i].result);
        CHECK(racers[i].factory != nullptr && racers[i].factory == racers[0].factory);
    }
    CloseHandle(start);
    CHECK_HR(S_FALSE, component.canUnloadNow());
    // The eight pointers are equal, but each call added a reference of its own, so each is
    // released.
    for (Racer& racer : racers) {
        if (racer.factory != nullptr) racer.factory->Release();
    }
    CHECK_HR(S_OK, component.canUnloadNow());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) harness::Fatal("usage: identity_test <kestrelvine.dll>");
    const Component component = LoadComponent(argv[1]);
    ClassIdMatching(component);
    FactoryAnswers(component);
    ObjectIdentity(component, DECODER);
    ObjectIdentity(component, HANDLER);
    HandlerOpens(component, argv[1]);
    // Runs after the other cases because it needs the cache cold, which it cannot be while an
    // earlier case still holds an object.
    ColdCacheRace(component);
    harness::SetCase("unloading");
    // Comes after the cases have let go of their objects, since the code behind those objects goes
    // away with the module.
    CHECK(FreeLibrary(component.module) != FALSE);
    harness::SetCase("");
    return harness::Finish("identity_test");
}
