/*
 * Finds frames in the fed bytes, links them by their sample numbers and adds up what was damaged.
 * Feed appends to bytes_, Advance searches it for headers, and Take decides which of them continue
 * the stream. Close settles a frame whose CRC-16 is right at once and queues others for
 * JudgePending, which runs them through a decoder; Account turns either outcome into counts in
 * report_. Offsets are absolute stream offsets, mapped into bytes_ through bytesStart_. Finish
 * comes after the last Feed, since frames may still be open or queued until then.
 */
#include "damage_tracker.h"

#include <algorithm>
#include <cstring>

#include "frame_decoder.h"

namespace {

constexpr uint64_t NO_SAMPLE = UINT64_MAX;
constexpr std::size_t kMaxCandidates = 16;
// Bytes before the oldest one still needed are let go in pieces at least this large,
// and at least as large as what stays: each byte is moved once on average, and what is
// held stays near a frame and a piece (a fixed 1 MiB held over 3 MiB at its peak).
constexpr uint64_t kForgetBytes = 16u << 10;

uint64_t Bound(const ContainerFrame& frame) {
    return FrameBytesBound(frame.header.channels, frame.header.blockSize);
}

uint64_t EndSample(const ContainerFrame& frame) { return frame.sample + frame.header.blockSize; }

bool SameHeader(const FrameHeader& a, const FrameHeader& b) {
    return a.number == b.number && a.numberType == b.numberType && a.blockSize == b.blockSize &&
           a.channels == b.channels;
}

}  // namespace

DamageTracker::DamageTracker(const FrameRules& rules, const ContainerFrame& first, uint64_t from,
                             uint64_t to)
    : rules_(rules), from_(from), to_(to), bytesStart_(first.offset), scan_(first.offset) {
    Begin(first);
}

DamageTracker::~DamageTracker() { FrameDecoderDestroy(decoder_); }

void DamageTracker::Feed(const uint8_t* data, std::size_t size) {
    // Pieces must follow each other without a gap, as offsets are worked out from the size of
    // bytes_. Growing it can move the buffer, so pointers from At do not last beyond a call.
    bytes_.insert(bytes_.end(), data, data + size);
    Advance(false);
    JudgePending(false);
    // Last, because the two steps before it still read the bytes that may now go.
    Forget();
}

void DamageTracker::LostBeforeTheFirstFrame(uint64_t bytes, uint64_t samples) {
    if (from_ != 0 || bytes == 0 || samples == 0) return;
    report_.skippedBytes += bytes;
    report_.missingSamples += samples;
    report_.firstPosition = 0;
}

void DamageTracker::Finish(bool inputEnded) {
    if (inputEnded) {
        Advance(true);
        if (haveCurrent_) {
            // The last frame runs to the end of the stream.
            Close(current_, HeldEnd(), EndSample(current_), false);
            haveCurrent_ = false;
        } else if (lostFrom_ < HeldEnd() && Position(expected_) < to_) {
            // The end of the lost range is unknown; one sample is enough to place the bytes at
            // expected_.
            Skipped(HeldEnd() - lostFrom_, expected_, expected_ + 1);
        }
    }
    JudgePending(inputEnded);
    // Stopped early, what is still undecided lies beyond what was asked for.
    pending_.clear();
}

bool DamageTracker::Settled() const {
    return haveCurrent_ && Position(current_.sample) >= to_ && pending_.empty();
}

void DamageTracker::Advance(bool ended) {
    for (;;) {
        const uint64_t end = HeldEnd();
        if (scan_ + 1 >= end) break;
        const std::size_t at = static_cast<std::size_t>(scan_ - bytesStart_);
        const void* found = std::memchr(bytes_.data() + at, 0xFF, bytes_.size() - at - 1);
        if (found == nullptr) {
            // The last byte is kept for the next round: it may be the first half of a sync code
            // that continues in the next piece.
            scan_ = end - 1;
            break;
        }
        scan_ = bytesStart_ + static_cast<uint64_t>(static_cast<const uint8_t*>(found) - bytes_.data());
        if (!IsFrameSync(At(scan_))) {
            ++scan_;
            continue;
        }
        const uint64_t available = end - scan_;
        // scan_ stays on the sync code, so the same header is tried again once more bytes are
        // held.
        if (available < FRAME_HEADER_LOOK_BYTES && !ended) break;
        ContainerFrame frame;
        frame.offset = scan_;
        ++scan_;
        if (ReadFrameHeaderAt(At(frame.offset),
                              static_cast<uint32_t>(std::min<uint64_t>(available, UINT32_MAX)), ended,
                              &rules_.streamDefaults, &frame.header, &frame.headerBytes) != HEADER_OK) {
            continue;
        }
        const bool variable = frame.header.numberType == FRAME_NUMBER_TYPE_SAMPLE_NUMBER;
        if (rules_.blocking != BLOCKING_ANY &&
            rules_.blocking != (variable ? BLOCKING_VARIABLE : BLOCKING_FIXED))
            continue;
        frame.sample = FrameFirstSample(rules_, frame.header);
        Take(frame);
    }
    // A frame that runs on far beyond the largest it can be has lost its successor:
    // its bytes so far are judged, and the next frame is searched for afresh.
    if (haveCurrent_ && HeldEnd() - current_.offset > 2 * Bound(current_) + FRAME_HEADER_LOOK_BYTES) {
        lostFrom_ = HeldEnd();
        // expected_ keeps this frame's end, so samples missing before the next accepted frame are
        // counted from there.
        Close(current_, lostFrom_, NO_SAMPLE, false);
        haveCurrent_ = false;
        // The search starts afresh behind what was judged.
        candidates_.clear();
    }
}

// Links a header by its sample number. With blocks of 4096 and the current frame at 8192,
// expected_ is 12288: a header at 12288 closes the current frame, and one at 8192 replaces it as a
// false start. One at 4096 is ignored. One at 20480 waits in candidates_ until a header at 24576
// confirms it, and then 12288 to 20480 counts as missing.
bool DamageTracker::Take(const ContainerFrame& frame) {
    if (haveCurrent_) {
        // No frame starts before the current one could have ended.
        if (frame.offset < current_.offset + current_.headerBytes + current_.header.channels + 2)
            return false;
        if (frame.sample == expected_ || frame.sample == current_.sample) {
            Close(current_, frame.offset, frame.sample, frame.sample == current_.sample);
            Begin(frame);
            return true;
        }
        if (frame.sample < expected_) return false;
    }
    // A header after missing frames counts once the frame after it follows.
    for (const ContainerFrame& candidate : candidates_) {
        if (candidate.offset >= frame.offset || EndSample(candidate) != frame.sample) continue;
        // A copy, because Begin clears candidates_ and would leave the reference dangling.
        const ContainerFrame before = candidate;
        if (haveCurrent_) {
            Close(current_, before.offset, before.sample, false);
        } else {
            if (before.sample > expected_) Missing(expected_, before.sample);
            // A candidate can start before lostFrom_ when its first bytes were already held as the
            // overlong frame was closed; the test keeps the subtraction from wrapping.
            if (before.offset > lostFrom_)
                Skipped(before.offset - lostFrom_, expected_, std::max(before.sample, expected_ + 1));
        }
        Close(before, frame.offset, frame.sample, false);
        Begin(frame);
        return true;
    }
    // The oldest candidate gives way, so damaged bytes full of false headers cannot make the list
    // grow without end.
    if (candidates_.size() == kMaxCandidates) candidates_.erase(candidates_.begin());
    candidates_.push_back(frame);
    return false;
}

void DamageTracker::Begin(const ContainerFrame& frame) {
    haveCurrent_ = true;
    current_ = frame;
    expected_ = EndSample(frame);
    candidates_.clear();
    scan_ = frame.offset + 1;
}

void DamageTracker::Close(const ContainerFrame& frame, uint64_t end, uint64_t nextSample,
                          bool replaced) {
    const Span span{frame, end, nextSample, replaced};
    const uint64_t length = end - frame.offset;
    // A CRC-16 run over a frame together with its stored CRC comes to 0, so an undamaged frame
    // needs no decoder. Whole frames may thus be accounted before damaged ones queued earlier,
    // which is harmless as the report holds only sums and a minimum.
    if (length <= UINT32_MAX &&
        (crc16_(0, At(frame.offset), static_cast<uint32_t>(length)) & 0xFFFFu) == 0) {
        Account(span, Verdict::WHOLE, static_cast<uint32_t>(length));
    } else {
        pending_.push_back(span);
    }
}

void DamageTracker::JudgePending(bool ended) {
    while (!pending_.empty()) {
        const Span& span = pending_.front();
        // The gap after the frame belongs to the test: a frame that ends before the range still
        // matters when the samples missing behind it reach into the range.
        if (!InRange(span.frame.sample,
                     std::max(EndSample(span.frame),
                              span.nextSample == NO_SAMPLE ? EndSample(span.frame) : span.nextSample))) {
            pending_.pop_front();
            continue;
        }
        // What the decoder makes of a damaged frame can depend on the bytes after it.
        if (!ended && HeldEnd() < span.end + Bound(span.frame)) return;
        uint32_t consumed = 0;
        const Verdict verdict = Judge(span, ended, &consumed);
        if (verdict != Verdict::UNDECIDED) Account(span, verdict, consumed);
        // An undecided span goes too, without adding to the report.
        pending_.pop_front();
    }
}

DamageTracker::Verdict DamageTracker::Judge(const Span& span, bool ended, uint32_t* consumed) {
    if (decoder_ == nullptr) {
        decoder_ = FrameDecoderCreate();
        if (decoder_ == nullptr) return Verdict::UNDECIDED;
        // The decode's own decoders read deferring headers with STREAMINFO's values too.
        FrameDecoderSetStreamInfo(decoder_, rules_.streamDefaults.sampleRate,
                                  rules_.streamDefaults.bitsPerSample);
    }
    // Spans share one decoder, so what the last one left in it must not affect this verdict.
    FrameDecoderReset(decoder_);
    const uint64_t length = span.end - span.frame.offset;
    const uint64_t window =
        std::min<uint64_t>(HeldEnd() - span.frame.offset, length + Bound(span.frame));
    const bool final = ended && span.frame.offset + window == HeldEnd();
    // No room for output: the decoder stops with the first frame it makes pending.
    uint8_t none = 0;
    InputWindow input{At(span.frame.offset), static_cast<uint32_t>(window), 0};
    PcmWindow output{&none, 0, 0};
    const int result = final ? FrameDecoderDecodeFinal(decoder_, &input, &output)
                             : FrameDecoderDecode(decoder_, &input, &output);
    if (result == DECODE_OUTPUT_FULL) {
        // Another header, or more bytes consumed than the span has, means the decoder passed over
        // this frame and came to a later one.
        if (!SameHeader(decoder_->frameHeader, span.frame.header) || input.consumed > length) {
            return Verdict::DROPPED;
        }
        *consumed = input.consumed;
        // The CRC is taken again over just what the decoder consumed: a sound frame with stray
        // bytes behind it failed in Close but is whole here.
        const bool whole = input.consumed > span.frame.headerBytes &&
                           (crc16_(0, input.data, input.consumed) & 0xFFFFu) == 0;
        return whole ? Verdict::WHOLE : Verdict::SILENCED;
    }
    if (result == DECODE_NO_MEMORY || (!final && result == DECODE_NEED_DATA && input.consumed == 0)) {
        return Verdict::UNDECIDED;
    }
    return Verdict::DROPPED;
}

void DamageTracker::Account(const Span& span, Verdict verdict, uint32_t consumed) {
    const ContainerFrame& frame = span.frame;
    const uint64_t end = EndSample(frame);
    // The next frame's number jumps ahead, so frames between the two are gone. That loss is added
    // below whether this frame was whole or silenced, and on top of its own samples when it was
    // dropped.
    const bool gap = span.nextSample != NO_SAMPLE && span.nextSample > end;
    switch (verdict) {
        case Verdict::WHOLE:
            // Bytes behind a whole frame cost audio only when frames are missing there.
            if (gap || span.nextSample == NO_SAMPLE) {
                Skipped(span.end - frame.offset - consumed, end, gap ? span.nextSample : end + 1);
            }
            break;
        case Verdict::SILENCED:
            if (InRange(frame.sample, end)) {
                ++report_.silencedFrames;
                Note(frame.sample);
            }
            break;
        case Verdict::DROPPED:
            // The header that replaced this one carries the same samples, so nothing is lost.
            if (span.replaced) return;
            Skipped(span.end - frame.offset, frame.sample, gap ? span.nextSample : end);
            Missing(frame.sample, end);
            break;
        case Verdict::UNDECIDED: return;
    }
    if (gap) Missing(end, span.nextSample);
}

void DamageTracker::Missing(uint64_t first, uint64_t end) {
    // Clipped to the range asked for: with positions 1000 to 5000 wanted and samples 4096 to 8192
    // missing, in a stream that starts at sample 0, 904 are counted.
    const uint64_t from = std::max(Position(first), from_);
    const uint64_t to = std::min(Position(end), to_);
    if (from >= to) return;
    report_.missingSamples += to - from;
    Note(first);
}

void DamageTracker::Skipped(uint64_t bytes, uint64_t first, uint64_t end) {
    if (bytes == 0 || !InRange(first, end)) return;
    // Bytes cannot be split by sample, so they count in full even when only part of their range is
    // wanted.
    report_.skippedBytes += bytes;
    Note(first);
}

void DamageTracker::Note(uint64_t first) {
    // The minimum, as damage is not always noted in stream order.
    report_.firstPosition = std::min(report_.firstPosition, std::max(Position(first), from_));
}

uint64_t DamageTracker::Position(uint64_t sample) const {
    // Samples numbered before the stream's first map to 0 instead of wrapping to a huge position.
    return sample > rules_.firstSample ? sample - rules_.firstSample : 0;
}

bool DamageTracker::InRange(uint64_t first, uint64_t end) const {
    return Position(first) < to_ && Position(end) > from_;
}

void DamageTracker::Forget() {
    // The lowest offset that the search, the current frame, a queued span or a candidate may still
    // read.
    uint64_t keep = scan_;
    if (haveCurrent_) keep = std::min(keep, current_.offset);
    if (!pending_.empty()) keep = std::min(keep, pending_.front().frame.offset);
    for (const ContainerFrame& candidate : candidates_) keep = std::min(keep, candidate.offset);
    if (keep < bytesStart_ + kForgetBytes) return;
    const std::size_t drop = static_cast<std::size_t>(keep - bytesStart_);
    if (drop < bytes_.size() - drop) return;
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(drop));
    // Moves together with the erase, or At would point at the wrong bytes.
    bytesStart_ = keep;
}
