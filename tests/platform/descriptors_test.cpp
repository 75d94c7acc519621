// Presentation and stream descriptors: what a stream descriptor and its media type
// handler hold, and a presentation descriptor's selection and clones.
#include "platform_test_support.h"

namespace {

// A type made here always has the same three attributes, and only the channel count varies, so two
// results differ in one known value.
com_ptr<IMFMediaType> AudioType(UINT32 channels) {
    com_ptr<IMFMediaType> type;
    EXPECT_EQ(MFCreateMediaType(type.put()), S_OK);
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_FLAC);
    type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, channels);
    return type;
}

// The address of the parameter serves as an array of one type, which matches the count of 1.
com_ptr<IMFStreamDescriptor> Stream(DWORD id, IMFMediaType* type) {
    com_ptr<IMFStreamDescriptor> stream;
    EXPECT_EQ(MFCreateStreamDescriptor(id, 1, &type, stream.put()), S_OK);
    return stream;
}

// When stream is given, detach hands the reference to the caller, who must release it. Otherwise
// the local com_ptr releases it on return.
bool Selected(IMFPresentationDescriptor* presentation, DWORD index,
              IMFStreamDescriptor** stream = nullptr) {
    BOOL selected = FALSE;
    com_ptr<IMFStreamDescriptor> descriptor;
    EXPECT_EQ(presentation->GetStreamDescriptorByIndex(index, &selected, descriptor.put()), S_OK);
    if (stream != nullptr) *stream = descriptor.detach();
    return selected != FALSE;
}

using DescriptorTest = PlatformTest;

TEST_F(DescriptorTest, StreamDescriptorHoldsItsIdentifierAndTypes) {
    com_ptr<IMFMediaType> stereo = AudioType(2);
    com_ptr<IMFStreamDescriptor> stream = Stream(7, stereo.get());
    DWORD id = 0;
    ASSERT_EQ(stream->GetStreamIdentifier(&id), S_OK);
    EXPECT_EQ(id, 7u);
    com_ptr<IMFMediaTypeHandler> handler;
    ASSERT_EQ(stream->GetMediaTypeHandler(handler.put()), S_OK);
    DWORD count = 0;
    ASSERT_EQ(handler->GetMediaTypeCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    com_ptr<IMFMediaType> type;
    ASSERT_EQ(handler->GetMediaTypeByIndex(0, type.put()), S_OK);
    EXPECT_EQ(type.get(), stereo.get()) << "the type itself, not a copy";
    // The one type has index 0, so index 1 is already past the end.
    EXPECT_EQ(handler->GetMediaTypeByIndex(1, type.put()), MF_E_NO_MORE_TYPES);

    GUID major = GUID_NULL;
    // Listing a type doesn't make it current. Until SetCurrentMediaType is called, the major type
    // has no source either, and both calls fail.
    EXPECT_EQ(handler->GetCurrentMediaType(type.put()), MF_E_NOT_INITIALIZED);
    EXPECT_EQ(handler->GetMajorType(&major), MF_E_NOT_INITIALIZED);
    ASSERT_EQ(handler->SetCurrentMediaType(stereo.get()), S_OK);
    ASSERT_EQ(handler->GetCurrentMediaType(type.put()), S_OK);
    EXPECT_EQ(type.get(), stereo.get());
    ASSERT_EQ(handler->GetMajorType(&major), S_OK);
    EXPECT_EQ(major, MFMediaType_Audio);

    // The extra sample rate is not in the listed type and doesn't matter, but a channel count of 6
    // against the listed 2 is a contradiction and is refused.
    com_ptr<IMFMediaType> richer = AudioType(2);
    richer->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, 44100);
    EXPECT_EQ(handler->IsMediaTypeSupported(richer.get(), nullptr), S_OK);
    // The temporary type lives until the end of the whole statement, so its raw pointer stays
    // valid during the call.
    EXPECT_EQ(handler->IsMediaTypeSupported(AudioType(6).get(), nullptr), MF_E_INVALIDMEDIATYPE);

    // An empty list and a list with a null entry are both refused. stream held a descriptor until
    // now, and the failures must leave it empty.
    IMFMediaType* none = nullptr;
    EXPECT_EQ(MFCreateStreamDescriptor(1, 0, &none, stream.put()), E_INVALIDARG);
    EXPECT_EQ(MFCreateStreamDescriptor(1, 1, &none, stream.put()), E_INVALIDARG);
    EXPECT_FALSE(stream);
}

TEST_F(DescriptorTest, CloneCopiesSelectionAndAttributesAndSharesTheStreams) {
    com_ptr<IMFMediaType> type = AudioType(2);
    // detach moves each reference into the raw array, so the test owns them and has to release
    // them at its end.
    IMFStreamDescriptor* streams[] = {Stream(1, type.get()).detach(), Stream(2, type.get()).detach()};
    com_ptr<IMFPresentationDescriptor> presentation;
    ASSERT_EQ(MFCreatePresentationDescriptor(2, streams, presentation.put()), S_OK);
    EXPECT_FALSE(Selected(presentation.get(), 0)) << "streams start deselected";
    EXPECT_FALSE(Selected(presentation.get(), 1));
    // Only the second stream is selected, so a clone that lost the selection or mixed up the order
    // would be noticed.
    ASSERT_EQ(presentation->SelectStream(1), S_OK);
    ASSERT_EQ(presentation->SetUINT64(MF_PD_DURATION, 12345), S_OK);

    com_ptr<IMFPresentationDescriptor> clone;
    ASSERT_EQ(presentation->Clone(clone.put()), S_OK);
    DWORD count = 0;
    ASSERT_EQ(clone->GetStreamDescriptorCount(&count), S_OK);
    ASSERT_EQ(count, 2u);
    for (DWORD i = 0; i < 2; ++i) {
        com_ptr<IMFStreamDescriptor> shared;
        // Selected gives a reference of its own through shared.put(), and shared drops it at the
        // end of each pass.
        EXPECT_EQ(Selected(clone.get(), i, shared.put()), i == 1);
        EXPECT_EQ(shared.get(), streams[i]) << "the stream descriptors are shared";
    }
    UINT64 duration = 0;
    ASSERT_EQ(clone->GetUINT64(MF_PD_DURATION, &duration), S_OK);
    EXPECT_EQ(duration, 12345u);

    // The clone's selection is turned round, to stream 0 only, so a selection shared with the
    // original would fail both checks below.
    ASSERT_EQ(clone->DeselectStream(1), S_OK);
    ASSERT_EQ(clone->SelectStream(0), S_OK);
    ASSERT_EQ(clone->SetUINT64(MF_PD_TOTAL_FILE_SIZE, 9), S_OK);
    EXPECT_FALSE(Selected(presentation.get(), 0)) << "the original keeps its own selection";
    EXPECT_TRUE(Selected(presentation.get(), 1));
    // The new attribute exists only in the clone: attributes are copied at the time of cloning and
    // are separate from then on.
    EXPECT_EQ(presentation->GetUINT64(MF_PD_TOTAL_FILE_SIZE, &duration), MF_E_ATTRIBUTENOTFOUND);

    BOOL selected = FALSE;
    com_ptr<IMFStreamDescriptor> missing;
    // With two streams, index 2 is the first bad one, and reading, selecting and deselecting all
    // refuse it.
    EXPECT_EQ(clone->GetStreamDescriptorByIndex(2, &selected, missing.put()), E_INVALIDARG);
    EXPECT_EQ(clone->SelectStream(2), E_INVALIDARG);
    EXPECT_EQ(clone->DeselectStream(2), E_INVALIDARG);
    // Gives back the references detached into the array above.
    for (IMFStreamDescriptor* stream : streams) stream->Release();
}

}  // namespace
