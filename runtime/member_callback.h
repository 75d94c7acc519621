// An IMFAsyncCallback that lives inside its owner and shares the owner's reference
// count: a work item put with it keeps the owner alive until the item has run, and
// Invoke calls one of the owner's methods. The owner need not answer for
// IMFAsyncCallback itself.
#pragma once

#include "platform_api.h"

template <typename Owner, void (Owner::*Invoked)(IMFAsyncResult* result)>
class MemberCallback final : public IMFAsyncCallback {
  public:
    explicit MemberCallback(Owner* owner) : owner(owner) {}
    MemberCallback(const MemberCallback&) = delete;
    MemberCallback& operator=(const MemberCallback&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IMFAsyncCallback)) {
            AddRef();
            *result = static_cast<IMFAsyncCallback*>(this);
            return S_OK;
        }
        *result = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return owner->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return owner->Release(); }

    // The default flags and queue.
    STDMETHODIMP GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(IMFAsyncResult* result) override {
        (owner->*Invoked)(result);
        return S_OK;
    }

  private:
    Owner* const owner;
};
