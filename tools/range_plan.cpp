#include "range_plan.h"

#include "container_seek.h"

RangePlan PlanRange(OpenedStream& stream, uint64_t start, uint64_t count) {
    ContainerStream& container = stream.Container();
    RangePlan plan;
    plan.frame = container.firstFrame;
    plan.discard = start;
    plan.keep = count;
    if (start == 0) return plan;
    const uint64_t duration = stream.Duration();
    if (duration != 0 && start >= duration) {
        plan.pastEnd = true;
        return plan;
    }
    ContainerFrame frame;
    const int result = ContainerSeek(&container, start, &frame);
    stream.CheckRead(result);
    if (result == CONTAINER_PAST_END) {
        plan.pastEnd = true;
    } else if (result == CONTAINER_OK) {
        // Otherwise (no seeking, or no frame confirmed before start) the decode starts at
        // the first frame and drops everything before start.
        plan.frame = frame;
        plan.discard = start - ContainerFramePosition(&container, frame);
    }
    return plan;
}
