// The component path of `kestrelvine decode`: the library loaded beside the program.
#include "component_session.h"

#include "component_loader.h"
#include "transform_decode.h"

namespace {

class LoadedComponentSession : public ComponentSession {
  public:
    explicit LoadedComponentSession(const std::optional<std::string>& library) : library_(library) {
        transform_ = library_.ActivateTransform();
    }

    void Decode(ByteSource& source, uint32_t chunkBytes, const PcmLayout& layout,
                const std::vector<uint8_t>& streamInfo, PcmSink& sink,
                std::vector<std::string>& warnings) override {
        RunTransformDecode(transform_.get(), source, chunkBytes, layout, sink, warnings, streamInfo);
    }

  private:
    // Declared first so that the object is released before the library is unloaded.
    ComponentLibrary library_;
    com_ptr<IMFTransform> transform_;
};

}  // namespace

std::unique_ptr<ComponentSession> OpenComponentSession(const std::optional<std::string>& library) {
    return std::make_unique<LoadedComponentSession>(library);
}
