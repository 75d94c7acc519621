/*
 * Opens an input, has the container read through it, and answers later questions from what that
 * left behind. The constructor does the opening and fills the blocks and warnings through an
 * observer. Duration asks the container only at its first call and keeps the answer. Read errors
 * of both steps go through CheckRead, which turns them into a CliFailure.
 */
#include "opened_stream.h"

#include "cli_failure.h"
#include "container_text.h"
#include "stream_duration.h"

namespace {

class Collector : public ContainerObserver {
  public:
    Collector(std::vector<MetadataBlockSeen>& blocks, std::vector<std::string>& warnings)
        : blocks_(blocks), warnings_(warnings) {}
    void MetadataBlock(uint32_t type, uint32_t length) override { blocks_.push_back({type, length}); }
    void Warning(const ContainerWarning& warning) override {
        warnings_.push_back(ContainerWarningText(warning));
    }

  private:
    std::vector<MetadataBlockSeen>& blocks_;
    std::vector<std::string>& warnings_;
};

}  // namespace

OpenedStream::OpenedStream(const std::string& path)
    : input_(OpenInput(path)), container_(std::make_unique<ContainerStream>()) {
    Collector collector(blocks_, warnings_);
    const int result = ContainerOpen(container_.get(), input_.get(), &collector);
    // Only a read error throws here; any other result but CONTAINER_OK leaves an object without
    // frames, which callers see through HasFrames.
    if (result != CONTAINER_NOT_FOUND) CheckRead(result);
    hasFrames_ = result == CONTAINER_OK;
    if (hasFrames_) {
        for (std::string& warning : ParameterWarnings(*container_))
            warnings_.push_back(std::move(warning));
    }
}

// Members go in reverse order of declaration, so the container is destroyed while the reader it
// was opened on still exists.
OpenedStream::~OpenedStream() = default;

void OpenedStream::CheckRead(int result) const {
    // Other results pass in silence; what they mean is left to the caller.
    if (result == CONTAINER_READ_ERROR) {
        throw CliFailure(EXIT_USAGE_FAILURE, "cannot read " + input_->Name() + ": " + input_->Failure());
    }
}

StreamParameters OpenedStream::Parameters() const {
    StreamParameters parameters;
    const ContainerLayout& layout = container_->layout;
    if (layout.hasStreamInfo) parameters.totalSamples = layout.streamInfo.totalSamples;
    if (hasFrames_) {
        parameters.sampleRate = container_->sampleRate;
        parameters.channels = container_->channels;
        parameters.bitsPerSample = container_->bitsPerSample;
    } else if (layout.hasStreamInfo) {
        parameters.sampleRate = layout.streamInfo.sampleRate;
        parameters.channels = layout.streamInfo.channels;
        parameters.bitsPerSample = layout.streamInfo.bitsPerSample;
    }
    return parameters;
}

std::vector<uint8_t> OpenedStream::StreamInfoBytes() const {
    const ContainerLayout& layout = container_->layout;
    if (!layout.hasStreamInfo) return {};
    return std::vector<uint8_t>(std::begin(layout.streamInfo.bytes), std::end(layout.streamInfo.bytes));
}

uint64_t OpenedStream::Duration(bool* fromFrames) {
    if (!durationKnown_) {
        // Set before the work, so the container is asked at most once, even when CheckRead throws.
        durationKnown_ = true;
        if (hasFrames_) {
            const int result = ContainerDuration(container_.get(), &duration_, &durationFromFrames_);
            CheckRead(result);
            // Without a result the length is unknown, so whatever the call may have written is
            // replaced by 0.
            if (result != CONTAINER_OK) duration_ = 0;
        } else {
            duration_ = Parameters().totalSamples;
        }
    }
    if (fromFrames != nullptr) *fromFrames = durationFromFrames_;
    return duration_;
}
