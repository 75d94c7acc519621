// Playing a source through the decoder as a pipeline does: the stream's type set on a
// new CKestrelvine (16-bit output), the samples requested one after the other and fed
// to it, the PCM collected; and the check of the samples' clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "source_session.h"

struct Played {
    std::vector<DeliveredSample> samples;
    // The answer that ended the requests (MEEndOfStream, MEError); MEUnknown when the
    // limit ended them.
    SourceEvent end;
    std::vector<uint8_t> pcm;
};

// Requests up to `limit` samples, until the stream answers with something else (pcm left
// empty).
Played RequestSamples(SourceSession& session, size_t limit = 100000);
// Decodes samples with a new decoder for the stream's current type.
std::vector<uint8_t> Decode(SourceSession& session, const std::vector<DeliveredSample>& samples);
// Both.
Played Play(SourceSession& session, size_t limit = 100000);
// A start without position (its events taken), then Play to the end.
Played PlayFromStart(SourceSession& session);

// Each sample starts at t(n) for a stream sample n, where the one before ended; only
// the first is a discontinuity.
void ExpectContinuousClock(const std::vector<DeliveredSample>& samples, uint32_t rate);

// The stream sample a sample's time stands for.
uint64_t SampleOfTime(LONGLONG time, uint32_t rate);
