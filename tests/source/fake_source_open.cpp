// Sources over the fake supplier's test images, opened through the handler.
#include "source_session.h"

com_ptr<IMFMediaSource> OpenSource(const FakeStream& stream, DWORD capabilities) {
    com_ptr<IMFByteStream> bytes = MemoryStream(FakeImage(stream), capabilities);
    Opened opened = OpenThroughHandler(bytes.get());
    // EXPECT_EQ records a failed open but does not return, so the caller still receives whatever
    // source came back and must cope with an empty one.
    EXPECT_EQ(opened.status, S_OK);
    return opened.source;
}

com_ptr<IMFMediaSource> OpenGatedSource(const FakeStream& stream, com_ptr<GatedByteStream>* gate) {
    com_ptr<IMFByteStream> bytes = MemoryStream(FakeImage(stream));
    *gate = GatedByteStream::Over(bytes.get());
    // The caller can first reach the gate after this open, so gates it closes hold later calls.
    Opened opened = OpenThroughHandler(gate->get());
    EXPECT_EQ(opened.status, S_OK);
    return opened.source;
}
