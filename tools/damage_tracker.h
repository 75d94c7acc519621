// Follows the frames a decode is given, as the decoder takes them, and counts what of
// the audio in a range of positions did not come out whole: frames written as silence
// (their CRC-16 fails), bytes skipped as undecodable, and samples missing from the
// frame numbering. A frame whose CRC-16 comes out right from its header to the next
// frame's is whole; for any other a frame decoder of the tracker's own decides what
// the decode made of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "container_frame.h"

struct DamageReport {
    uint64_t silencedFrames = 0;
    uint64_t skippedBytes = 0;
    uint64_t missingSamples = 0;
    // The stream position of the first damaged sample (UINT64_MAX when none).
    uint64_t firstPosition = UINT64_MAX;

    bool Any() const { return silencedFrames != 0 || skippedBytes != 0 || missingSamples != 0; }
};

class DamageTracker {
  public:
    // first: the frame at the first byte fed; [from, to): the stream positions that
    // count (positions from the stream's first sample).
    DamageTracker(const FrameRules& rules, const ContainerFrame& first, uint64_t from, uint64_t to);
    ~DamageTracker();
    DamageTracker(const DamageTracker&) = delete;
    DamageTracker& operator=(const DamageTracker&) = delete;

    void Feed(const uint8_t* data, std::size_t size);
    // Frames lost before the first frame fed, where complete metadata says the frames
    // begin: their bytes skipped and their samples missing, before position 0 (nothing
    // when no bytes stand between, a stream that starts mid-way).
    void LostBeforeTheFirstFrame(uint64_t bytes, uint64_t samples);
    // inputEnded: the stream ended, rather than the feed stopping early (then the frames
    // not yet followed to their end are left out).
    void Finish(bool inputEnded);

    const DamageReport& Report() const { return report_; }
    // True once the frames followed have passed the range's end and every frame before
    // it is judged: no bytes fed later change the report.
    bool Settled() const;

  private:
    enum class Verdict { WHOLE, SILENCED, DROPPED, UNDECIDED };
    // A frame followed to where the next one starts.
    struct Span {
        ContainerFrame frame;
        uint64_t end;
        // The first sample of the frame after it; NO_SAMPLE when unknown.
        uint64_t nextSample;
        // The frame after it carries the same samples: this one was a false start.
        bool replaced;
    };

    void Advance(bool ended);
    bool Take(const ContainerFrame& frame);
    void Begin(const ContainerFrame& frame);
    void Close(const ContainerFrame& frame, uint64_t end, uint64_t nextSample, bool replaced);
    void JudgePending(bool ended);
    Verdict Judge(const Span& span, bool ended, uint32_t* consumed);
    void Account(const Span& span, Verdict verdict, uint32_t consumed);
    void Missing(uint64_t first, uint64_t end);
    void Skipped(uint64_t bytes, uint64_t first, uint64_t end);
    void Note(uint64_t first);
    uint64_t Position(uint64_t sample) const;
    bool InRange(uint64_t first, uint64_t end) const;
    const uint8_t* At(uint64_t offset) const { return bytes_.data() + (offset - bytesStart_); }
    uint64_t HeldEnd() const { return bytesStart_ + bytes_.size(); }
    void Forget();

    FrameRules rules_;
    uint64_t from_;
    uint64_t to_;
    std::vector<uint8_t> bytes_;
    uint64_t bytesStart_;
    uint64_t scan_;
    bool haveCurrent_ = true;
    ContainerFrame current_;
    uint64_t expected_ = 0;
    // With no current frame: where the bytes that no frame has claimed begin.
    uint64_t lostFrom_ = 0;
    // Headers that would follow missing frames, waiting for a frame after them.
    std::vector<ContainerFrame> candidates_;
    std::deque<Span> pending_;
    struct FrameDecoder* decoder_ = nullptr;
    // The CRC-16 kernel of the processor's best set: every followed frame goes through it.
    Crc16Function crc16_ = FrameDecoderCrc16Function(FrameDecoderDefaultKernelSet());
    DamageReport report_;
};
