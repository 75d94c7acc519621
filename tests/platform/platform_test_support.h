// Small helpers for the platform tests: a scoped COM reference and fixtures that
// check that nothing a test made is left alive once the work queue has finished.
#pragma once

#include <gtest/gtest.h>

#include "callback_probe.h"
#include "com_ptr.h"
#include "platform_api.h"
#include "platform_diagnostics.h"
#include "platform_faults.h"

// Every test starts without armed faults and must leave no platform object alive.
class PlatformTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PlatformFaultsReset();
        objects_ = PlatformLiveObjectCount();
        strings_ = PlatformLiveStringCount();
    }
    void TearDown() override {
        PlatformFaultsReset();
        EXPECT_TRUE(PlatformWorkQueueWaitIdle(10000)) << "work items still running";
        EXPECT_EQ(PlatformLiveObjectCount(), objects_) << "platform objects leaked";
        EXPECT_EQ(PlatformLiveStringCount(), strings_) << "strings leaked";
    }

  private:
    long objects_ = 0;
    long strings_ = 0;
};

// The reference count after one AddRef/Release pair, which both report.
inline ULONG CurrentRefs(IUnknown* object) {
    object->AddRef();
    return object->Release();
}
