// The tool's media source path (tools/media_source_decode.*) against the source and the
// decoder linked in, over the source tests' fake frame supplier and the platform's file
// byte stream: the samples from every kind of start (the lead of the frame the source
// lands in dropped), a stop that ends the requests, a refused stream, and failures (the
// file, the open, a read mid-stream), after each of which nothing is left alive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "cli_failure.h"
#include "fake_frame_supplier.h"
#include "flac_byte_stream_handler.h"
#include "module_object_count.h"
#include "platform_diagnostics.h"
#include "platform_faults.h"
#include "platform_io.h"
#include "runtime_class.h"
#include "media_source_decode.h"
#include "transform_driver.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kBlock = 1152;
// 40 frames: three source samples (each at most 65,536 bytes of 16-bit output).
constexpr uint32_t kFrames = 40;
constexpr uint32_t kFrameBytes = 4;  // 16-bit stereo
const HRESULT kInjected = static_cast<HRESULT>(0x80AB0001);

class CollectingSink : public PcmSink {
  public:
    void Write(const uint8_t* data, std::size_t size) override {
        bytes.insert(bytes.end(), data, data + size);
    }
    std::vector<uint8_t> bytes;
};

class MediaSourceDecodeTest : public testing::Test {
  protected:
    void SetUp() override {
        PlatformFaultsReset();
        ASSERT_EQ(ModuleObjectCountGet(), 0);
        liveObjects_ = PlatformLiveObjectCount();
        path_ = testing::TempDir() + "kv_media_source_decode_" + std::to_string(::getpid()) + ".kvfake";
        WriteFile(FakeImage(SineFakeStream(2, kRate, kBlock, kFrames)));
        pcm_ = flac_writer::NativePcm(SineSignal(2, kBlock * kFrames), 16);
    }
    void TearDown() override {
        ASSERT_TRUE(PlatformWorkQueueWaitIdle(10000));
        PlatformFaultsReset();
        std::remove(path_.c_str());
        EXPECT_EQ(ModuleObjectCountGet(), 0) << "a handler, source, open or decoder outlived the decode";
        EXPECT_EQ(PlatformLiveObjectCount(), liveObjects_) << "platform objects leaked";
    }

    void WriteFile(const std::vector<uint8_t>& bytes) {
        std::FILE* file = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }

    // RunSourceDecode through a new handler and decoder.
    bool Decode(
        uint64_t start, CollectingSink& sink, const std::function<bool()>& stop = [] { return false; }) {
        std::wstring wide;
        EXPECT_TRUE(WidePath(path_, &wide));
        com_ptr<IMFByteStreamHandler> handler;
        EXPECT_EQ(RuntimeObjectCreateAs<CFlacByteStreamHandler>(handler.put()), S_OK);
        com_ptr<IMFTransform> transform = NewTransform();
        std::vector<std::string> warnings;
        const bool decoded = RunSourceDecode(handler.get(), transform.get(), wide, path_, start,
                                             MakePcmLayout(kRate, 2, 16, false), sink, stop, warnings);
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        if (!decoded) {
            // A refused stream leaves the decoder as it was: no input type.
            com_ptr<IMFMediaType> type;
            EXPECT_EQ(transform->GetInputCurrentType(0, type.put()), MF_E_TRANSFORM_TYPE_NOT_SET);
        }
        return decoded;
    }

    std::string path_;
    std::vector<uint8_t> pcm_;

  private:
    long liveObjects_ = 0;
};

TEST_F(MediaSourceDecodeTest, GivesTheSamplesFromEveryKindOfStart) {
    const uint64_t total = uint64_t{kBlock} * kFrames;
    // The first sample, inside the first frame, a frame's first sample and the one after
    // it, inside a later source sample, the last sample, the end, past it, and a start
    // whose time no VT_I8 holds.
    for (uint64_t start : {uint64_t{0}, uint64_t{1}, uint64_t{kBlock}, uint64_t{kBlock + 1},
                           uint64_t{20 * kBlock + 7}, total - 1, total, total + 5000, UINT64_MAX}) {
        SCOPED_TRACE(start);
        CollectingSink sink;
        ASSERT_TRUE(Decode(start, sink));
        const std::size_t from = static_cast<std::size_t>(std::min(start, total)) * kFrameBytes;
        EXPECT_EQ(sink.bytes, std::vector<uint8_t>(pcm_.begin() + from, pcm_.end()));
    }
}

// Asked before each request: once it says stop, the source is asked for nothing more,
// and the decoder's drain gives what the samples taken hold.
TEST_F(MediaSourceDecodeTest, AStopEndsTheRequests) {
    CollectingSink sink;
    ASSERT_TRUE(Decode(0, sink, [&sink] { return !sink.bytes.empty(); }));
    const std::size_t firstSample = 65536 / kFrameBytes / kBlock * kBlock * kFrameBytes;
    EXPECT_EQ(sink.bytes, std::vector<uint8_t>(pcm_.begin(), pcm_.begin() + firstSample));
}

TEST_F(MediaSourceDecodeTest, ARefusedStreamWritesNothing) {
    WriteFile(std::vector<uint8_t>(4096, 0x5A));
    CollectingSink sink;
    EXPECT_FALSE(Decode(0, sink));
    EXPECT_TRUE(sink.bytes.empty());
}

TEST_F(MediaSourceDecodeTest, FailuresEndTheDecodeAndLeaveNothingAlive) {
    struct Failure {
        const char* name;
        PlatformCall call;
        long nth;
        const char* message;
    };
    // The reads of the open, then those of the three samples.
    CollectingSink clean;
    ASSERT_TRUE(Decode(0, clean));
    const long reads = PlatformCallCount(PlatformCall::ByteStreamRead);
    ASSERT_GT(reads, 2);
    PlatformFaultsReset();
    for (const Failure& failure :
         {Failure{"the file", PlatformCall::MFCreateFile, 0, "MFCreateFile failed"},
          Failure{"the open", PlatformCall::MFCreateEventQueue, 0,
                  "IMFByteStreamHandler::EndCreateObject failed"},
          Failure{"a read mid-stream", PlatformCall::ByteStreamRead, reads - 2,
                  "the media source failed with 0x80AB0001"}}) {
        SCOPED_TRACE(failure.name);
        PlatformFaultSet(failure.call, failure.nth, kInjected);
        CollectingSink sink;
        try {
            Decode(0, sink);
            ADD_FAILURE() << "no failure";
        } catch (const CliFailure& caught) {
            EXPECT_EQ(caught.ExitCode(), EXIT_USAGE_FAILURE);
            EXPECT_NE(std::string(caught.what()).find(failure.message), std::string::npos)
                << caught.what();
        }
        ASSERT_TRUE(PlatformWorkQueueWaitIdle(10000));
        PlatformFaultsReset();
        EXPECT_EQ(ModuleObjectCountGet(), 0);
    }
}

}  // namespace
