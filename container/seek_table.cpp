/*
 * Finds the seek points on either side of a sample by bisecting the table where it lies in the
 * stream, fetching each point through the read window, so a lookup counts towards its reads and
 * can end with its cap result. The bisection relies on points in ascending sample order with
 * placeholders last.
 */
#include "seek_table.h"

#include "byte_order.h"

namespace {

// Each point: sample number (64), offset (64), frame samples (16), big-endian.
int ReadPoint(ReadWindow* window, const ContainerLayout& layout, uint32_t index, SeekPoint* point) {
    const uint8_t* bytes = nullptr;
    uint32_t available = 0;
    const int result = ReadWindowAt(window, layout.seekTableOffset + uint64_t{index} * SEEK_POINT_BYTES,
                                    SEEK_POINT_BYTES, &bytes, &available);
    if (result != CONTAINER_OK) return result;
    if (available < SEEK_POINT_BYTES) return CONTAINER_READ_ERROR;  // the block was present
    point->sample = ReadBigEndian64(bytes);
    point->offset = ReadBigEndian64(bytes + 8);
    point->samples = ReadBigEndian(bytes + 16, 2);
    return CONTAINER_OK;
}

}  // namespace

int FindSeekPoints(ReadWindow* window, const ContainerLayout& layout, uint64_t sample, bool* hasBelow,
                   SeekPoint* below, bool* hasAbove, SeekPoint* above) {
    *hasBelow = false;
    *hasAbove = false;
    // The first point after sample; a placeholder counts as after everything.
    uint32_t low = 0;
    uint32_t high = layout.seekPoints;
    // Points before low are at or before sample, those from high on are after it. For points at 0,
    // 4096 and 8192 and sample 5000, low ends at 2: below is 4096, above 8192. Of points with
    // equal samples, the last becomes below.
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        SeekPoint point;
        const int result = ReadPoint(window, layout, middle, &point);
        if (result != CONTAINER_OK) return result;
        if (point.sample <= sample) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low > 0) {
        const int result = ReadPoint(window, layout, low - 1, below);
        if (result != CONTAINER_OK) return result;
        *hasBelow = below->sample != SEEK_POINT_PLACEHOLDER;
    }
    if (low < layout.seekPoints) {
        const int result = ReadPoint(window, layout, low, above);
        if (result != CONTAINER_OK) return result;
        *hasAbove = above->sample != SEEK_POINT_PLACEHOLDER;
    }
    return CONTAINER_OK;
}
