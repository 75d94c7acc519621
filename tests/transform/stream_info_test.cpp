// STREAMINFO in the input type's MF_MT_USER_DATA: in each layout a host may use it gives
// the frames that defer to it their rate and depth; without it (or with the depth only
// in MF_MT_AUDIO_BITS_PER_SAMPLE) such frames are skipped. 32-bit streams come out
// left-justified to 16 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "flac_writer.h"
#include "transform_driver.h"

namespace {

using flac_writer::Channels;

// A stereo tone with noise at the given depth.
Channels Signal(uint32_t samples, uint32_t bits) {
    const double full = std::ldexp(1.0, static_cast<int>(bits) - 1);
    Channels out(2, std::vector<int32_t>(samples));
    uint32_t noise = 12345;
    for (uint32_t ch = 0; ch < 2; ++ch)
        for (uint32_t i = 0; i < samples; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double x = 0.6 * std::sin(0.01 * i + ch) + 0.3 * ((noise >> 8) / 16777216.0 - 0.5);
            out[ch][i] = static_cast<int32_t>(std::llround(x * (full - 1)));
        }
    return out;
}

struct Encoded {
    std::vector<uint8_t> header;  // "fLaC" and the metadata blocks
    std::vector<uint8_t> frames;
    std::vector<uint8_t> s16;
};

Encoded Encode(uint32_t rate, uint32_t bits, const std::vector<flac_writer::MetadataBlock>& others = {},
               int channelCode = flac_writer::AUTO, uint32_t samples = 10000) {
    const Channels input = Signal(samples, bits);
    flac_writer::EncodeOptions options;
    options.sampleRate = rate;
    options.bitsPerSample = bits;
    options.blockSizes = {2048};
    options.channelCode = channelCode;
    const flac_writer::EncodedStream stream = flac_writer::EncodeStream(input, options);
    return {flac_writer::WriteStreamHeader(stream.info, others), stream.Frames(),
            flac_writer::S16Pcm(input, bits)};
}

std::vector<uint8_t> Decode(const Encoded& encoded, uint32_t rate, const std::vector<uint8_t>& userData,
                            size_t chunk = 4096) {
    com_ptr<IMFTransform> transform = NegotiatedTransform(2, rate, userData);
    Pipeline pipeline(transform.get());
    pipeline.Feed(encoded.frames, chunk);
    pipeline.Drain();
    ExpectContinuousTimes(pipeline.outputs, 0, uint64_t{rate} * 4);
    return pipeline.pcm;
}

// Sets the input type (clearing the one before) and the offered output type, and
// streams the frames through.
std::vector<uint8_t> StreamWith(IMFTransform* transform, IMFMediaType* type, const Encoded& encoded) {
    EXPECT_EQ(transform->SetInputType(0, nullptr, 0), S_OK);
    EXPECT_EQ(transform->SetInputType(0, type, 0), S_OK);
    com_ptr<IMFMediaType> offer;
    EXPECT_EQ(transform->GetOutputAvailableType(0, 0, offer.put()), S_OK);
    EXPECT_EQ(transform->SetOutputType(0, offer.get(), 0), S_OK);
    Pipeline pipeline(transform);
    pipeline.Feed(encoded.frames, 4096);
    pipeline.Drain();
    return pipeline.pcm;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t begin, size_t end) {
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(begin),
                                bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

// 705,600 Hz and 15 bits: no header code carries either.
TEST(StreamInfoUserData, EveryLayoutGivesTheRateAndDepth) {
    const Encoded plain = Encode(705600, 15);
    ASSERT_EQ(plain.frames[2] & 0x0F, 0);         // sample-rate code 0
    ASSERT_EQ((plain.frames[3] >> 1) & 0x07, 0);  // sample-size code 0
    const Encoded tagged = Encode(705600, 15, {{4, flac_writer::VorbisComment("kv", {"TITLE=x"})}});
    std::vector<uint8_t> lastBlock = Slice(plain.header, 4, 42);
    ASSERT_EQ(lastBlock[0], 0x80);  // the last-block flag set: still a STREAMINFO block
    std::vector<uint8_t> notLast = Slice(tagged.header, 4, 42);
    notLast.push_back(0x55);  // and bytes behind it
    const struct {
        const char* name;
        std::vector<uint8_t> userData;
    } layouts[] = {
        {"bare 34 bytes", Slice(plain.header, 8, 42)}, {"block with its header", lastBlock},
        {"block with its header and more", notLast},   {"fLaC and one block", plain.header},
        {"fLaC and several blocks", tagged.header},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        EXPECT_TRUE(Decode(plain, 705600, layout.userData) == plain.s16);
    }
    EXPECT_TRUE(Decode(plain, 705600, Slice(plain.header, 8, 42), 300000) == plain.s16);
}

// Depths of 4, 15, 23 and 32 bits at 705,600 Hz in every stereo assignment, the three
// layouts in turn.
TEST(StreamInfoUserData, EveryDepthAndAssignmentDecodes) {
    int turn = 0;
    for (uint32_t bits : {4u, 15u, 23u, 32u}) {
        for (int code : {1, 8, 9, 10}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, channel code " + std::to_string(code));
            const Encoded encoded = Encode(705600, bits, {}, code, 4500);
            const std::vector<uint8_t> layouts[] = {Slice(encoded.header, 8, 42),
                                                    Slice(encoded.header, 4, 42), encoded.header};
            EXPECT_TRUE(Decode(encoded, 705600, layouts[turn++ % 3]) == encoded.s16);
        }
    }
}

TEST(StreamInfoUserData, WithoutItFramesThatDeferAreSkipped) {
    const Encoded encoded = Encode(705600, 15);
    std::vector<uint8_t> wrongType = Slice(encoded.header, 4, 42);
    wrongType[0] = 0x84;  // a VORBIS_COMMENT header
    std::vector<uint8_t> lowDepth = Slice(encoded.header, 8, 42);
    lowDepth[12] &= 0xFE;  // bits per sample - 1: bit 0 of byte 12, bits 7..4 of byte 13
    lowDepth[13] &= 0x0F;
    const struct {
        const char* name;
        std::vector<uint8_t> userData;
    } blobs[] = {
        {"none", {}},
        {"33 bytes", Slice(encoded.header, 8, 41)},
        {"another block", wrongType},
        {"fLaC without STREAMINFO", Slice(encoded.header, 0, 41)},
        {"a depth below 4 bits", lowDepth},
    };
    for (const auto& blob : blobs) {
        SCOPED_TRACE(blob.name);
        EXPECT_TRUE(Decode(encoded, 705600, blob.userData).empty());
    }
    // The wave format's depth is not taken for STREAMINFO's.
    com_ptr<IMFMediaType> type = FlacInputType(2, 705600);
    ASSERT_EQ(type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 15), S_OK);
    EXPECT_TRUE(StreamWith(NewTransform().get(), type.get(), encoded).empty());
}

// A new input type brings its own STREAMINFO, also to a decoder that already exists.
// While a type is set only an equal one is taken (its user data counts), and a
// test-only call changes nothing.
TEST(StreamInfoUserData, FollowsTheCurrentInputType) {
    const Encoded encoded = Encode(705600, 15);
    const std::vector<uint8_t> streamInfo = Slice(encoded.header, 8, 42);
    com_ptr<IMFTransform> transform = NewTransform();
    EXPECT_TRUE(StreamWith(transform.get(), FlacInputType(2, 705600).get(), encoded).empty());
    const com_ptr<IMFMediaType> withStreamInfo = FlacInputType(2, 705600, streamInfo);
    EXPECT_EQ(transform->SetInputType(0, withStreamInfo.get(), 0), MF_E_INVALIDTYPE);

    ASSERT_EQ(transform->SetInputType(0, nullptr, 0), S_OK);
    ASSERT_EQ(transform->SetInputType(0, withStreamInfo.get(), MFT_SET_TYPE_TEST_ONLY), S_OK);
    EXPECT_TRUE(StreamWith(transform.get(), FlacInputType(2, 705600).get(), encoded).empty());
    EXPECT_TRUE(StreamWith(transform.get(), withStreamInfo.get(), encoded) == encoded.s16);
}

// 32-bit frames state their depth; STREAMINFO or not, they come out shifted right by 16.
TEST(StreamInfoUserData, ThirtyTwoBitStreamsDecode) {
    const Encoded encoded = Encode(48000, 32, {}, 10, 4500);
    for (size_t chunk : {size_t{4096}, size_t{65536}}) {
        EXPECT_TRUE(Decode(encoded, 48000, {}, chunk) == encoded.s16);
        EXPECT_TRUE(Decode(encoded, 48000, encoded.header, chunk) == encoded.s16);
    }
}

}  // namespace
