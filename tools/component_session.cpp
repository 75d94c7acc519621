// The component path of `kestrelvine decode`: the library loaded beside the program.
#include "component_session.h"

#include "component_loader.h"
#include "hresult_text.h"
#include "platform_io.h"
#include "media_source_decode.h"
#include "transform_decode.h"

namespace {

class LoadedComponentSession : public ComponentSession {
  public:
    explicit LoadedComponentSession(const std::optional<std::string>& library) : library_(library) {
        transform_ = library_.ActivateTransform();
    }

    ~LoadedComponentSession() override {
        if (!sourceUsed_) return;
        transform_.reset();
        library_.SettleAndKeepLoaded();
#ifdef _WIN32
        MFShutdown();
#endif
    }

    void Decode(ByteSource& source, uint32_t chunkBytes, const PcmLayout& layout,
                const std::vector<uint8_t>& streamInfo, PcmSink& sink,
                std::vector<std::string>& warnings) override {
        RunTransformDecode(transform_.get(), source, chunkBytes, layout, sink, warnings, streamInfo);
    }

    bool DecodeFile(const std::string& path, uint64_t start, const PcmLayout& layout, PcmSink& sink,
                    const std::function<bool()>& stop, std::vector<std::string>& warnings) override {
        std::wstring widePath;
        if (!WidePath(path, &widePath)) return false;
        if (!sourceUsed_) {
#ifdef _WIN32
            // The media source's work queues and the file byte stream need the platform started.
            CheckHresult(MFStartup(MF_VERSION, MFSTARTUP_LITE), "MFStartup");
#endif
            sourceUsed_ = true;
        }
        com_ptr<IMFByteStreamHandler> handler = library_.ActivateByteStreamHandler();
        return RunSourceDecode(handler.get(), transform_.get(), widePath, path, start, layout, sink,
                               stop, warnings);
    }

  private:
    // Declared first so that the objects are released before the library is unloaded.
    ComponentLibrary library_;
    com_ptr<IMFTransform> transform_;
    bool sourceUsed_ = false;
};

}  // namespace

std::unique_ptr<ComponentSession> OpenComponentSession(const std::optional<std::string>& library) {
    return std::make_unique<LoadedComponentSession>(library);
}
