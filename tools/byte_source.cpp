/*
 * Fills a buffer from the reader's current position, looping until it is full, the input ends or
 * the stop condition holds.
 */
#include "byte_source.h"

#include <algorithm>

#include "cli_failure.h"

std::size_t ByteSource::Read(uint8_t* destination, std::size_t size) {
    std::size_t done = 0;
    while (done < size && !ended_ && !(stop_ && stop_())) {
        // Requests are capped at 16 MiB, so the count always fits 32 bits.
        const uint32_t want = static_cast<uint32_t>(std::min<std::size_t>(size - done, 1u << 24));
        uint32_t got = 0;
        if (reader_.ReadAt(position_, destination + done, want, &got) != CONTAINER_OK) {
            throw CliFailure(EXIT_USAGE_FAILURE,
                             "cannot read " + reader_.Name() + ": " + reader_.Failure());
        }
        if (tap_ && got != 0) tap_(destination + done, got);
        position_ += got;
        done += got;
        if (got < want) ended_ = true;
    }
    return done;
}
