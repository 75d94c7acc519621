// The negotiation answers of the DLL under test that depend on the platform's media
// types: the wave-format conversion of proposed input types, IsEqual on a set input
// type, the offered output type as MFInitMediaTypeFromWaveFormatEx makes it, and
// Compare of proposed output types with the offer.
//   negotiation_test <kestrelvine.dll>
#include <string>

#include "component.h"
#include "harness.h"
#include "media_types.h"

namespace {

void CheckNoInputType(IMFTransform* transform) {
    com_ptr<IMFMediaType> current;
    CHECK_HR(MF_E_TRANSFORM_TYPE_NOT_SET, transform->GetInputCurrentType(0, current.put()));
}

void RefusedInputTypes(const Component& component) {
    const WAVEFORMATEX pcm = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    const WAVEFORMATEXTENSIBLE extensiblePcm = ExtensibleFormat(2, 44100, KSDATAFORMAT_SUBTYPE_PCM);
    com_ptr<IMFMediaType> video;
    if (FAILED(MFCreateMediaType(video.put()))) harness::Fatal("MFCreateMediaType failed");
    video->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    video->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB32);

    struct Case {
        const char* name;
        com_ptr<IMFMediaType> type;
    };
    Case cases[] = {
        {"plain PCM", TypeFromWaveFormat(pcm, sizeof pcm)},
        {"extensible PCM", TypeFromWaveFormat(extensiblePcm.Format, sizeof extensiblePcm)},
        {"video", std::move(video)},
    };
    for (Case& c : cases) {
        harness::SetCase(std::string("refused input type: ") + c.name);
        com_ptr<IMFTransform> transform = ActivateTransform(component);
        CHECK_HR(MF_E_INVALIDTYPE, transform->SetInputType(0, c.type.get(), 0));
        CheckNoInputType(transform.get());
    }
}

void InputTypeReplacement(const Component& component) {
    harness::SetCase("input type replacement");
    com_ptr<IMFTransform> transform = ActivateTransform(component);
    com_ptr<IMFMediaType> stereo = FlacInputType(2, 44100);
    com_ptr<IMFMediaType> mono = FlacInputType(1, 44100);
    CHECK_HR(S_OK, transform->SetInputType(0, stereo.get(), MFT_SET_TYPE_TEST_ONLY));
    CheckNoInputType(transform.get());
    CHECK_HR(S_OK, transform->SetInputType(0, stereo.get(), 0));
    CHECK_HR(S_OK, transform->SetInputType(0, stereo.get(), 0));                   // IsEqual with itself
    CHECK_HR(S_OK, transform->SetInputType(0, FlacInputType(2, 44100).get(), 0));  // an equal copy
    CHECK_HR(MF_E_INVALIDTYPE, transform->SetInputType(0, mono.get(), 0));
    CHECK_HR(S_OK, transform->SetInputType(0, nullptr, 0));
    CHECK_HR(S_OK, transform->SetInputType(0, mono.get(), 0));
    com_ptr<IMFMediaType> current;
    CHECK_HR(S_OK, transform->GetInputCurrentType(0, current.put()));
    CHECK(current.get() == mono.get());
}

void OfferedOutputType(const Component& component) {
    harness::SetCase("offered output type, 1 channel at 48000 Hz");
    com_ptr<IMFTransform> transform = ActivateTransform(component);
    com_ptr<IMFMediaType> offer;
    CHECK_HR(MF_E_TRANSFORM_TYPE_NOT_SET, transform->GetOutputAvailableType(0, 0, offer.put()));
    CHECK_HR(S_OK, transform->SetInputType(0, FlacInputType(1, 48000).get(), 0));
    if (!CHECK_HR(S_OK, transform->GetOutputAvailableType(0, 0, offer.put()))) return;
    WAVEFORMATEX* format = nullptr;
    UINT32 size = 0;
    if (CHECK_HR(S_OK, MFCreateWaveFormatExFromMFMediaType(offer.get(), &format, &size,
                                                           MFWaveFormatExConvertFlag_Normal))) {
        CHECK(format->wFormatTag == WAVE_FORMAT_PCM);
        CHECK(format->nChannels == 1);
        CHECK(format->nSamplesPerSec == 48000);
        CHECK(format->wBitsPerSample == 16);
        CHECK(format->nBlockAlign == 2);
        CHECK(format->nAvgBytesPerSec == 96000);
        CoTaskMemFree(format);
    }
    UINT32 independent = 0;
    CHECK_HR(S_OK, offer->GetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, &independent));
    CHECK(independent == 1);
    GUID subtype{};
    CHECK_HR(S_OK, offer->GetGUID(MF_MT_SUBTYPE, &subtype));
    CHECK(subtype == MFAudioFormat_PCM);
}

// A copy of the offer, changed by `change`.
com_ptr<IMFMediaType> ChangedOffer(IMFMediaType* offer, void (*change)(IMFMediaType*)) {
    com_ptr<IMFMediaType> copy;
    if (FAILED(MFCreateMediaType(copy.put())) || FAILED(offer->CopyAllItems(copy.get()))) {
        harness::Fatal("cannot copy the offered type");
    }
    change(copy.get());
    return copy;
}

void OutputTypeComparison(const Component& component) {
    struct Case {
        const char* name;
        void (*change)(IMFMediaType*);
        HRESULT result;
    };
    const Case cases[] = {
        {"the offer", [](IMFMediaType*) {}, S_OK},
        {"the offer and more", [](IMFMediaType* t) { t->SetUINT32(MF_MT_AUDIO_CHANNEL_MASK, 3); }, S_OK},
        {"without all samples independent",
         [](IMFMediaType* t) { t->DeleteItem(MF_MT_ALL_SAMPLES_INDEPENDENT); }, S_OK},
        {"24 bits per sample", [](IMFMediaType* t) { t->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 24); },
         MF_E_INVALIDTYPE},
    };
    for (const Case& c : cases) {
        harness::SetCase(std::string("output type: ") + c.name);
        com_ptr<IMFTransform> transform = ActivateTransform(component);
        com_ptr<IMFMediaType> offer;
        CHECK_HR(S_OK, transform->SetInputType(0, FlacInputType(2, 44100).get(), 0));
        if (!CHECK_HR(S_OK, transform->GetOutputAvailableType(0, 0, offer.put()))) continue;
        CHECK_HR(c.result, transform->SetOutputType(0, ChangedOffer(offer.get(), c.change).get(), 0));
        com_ptr<IMFMediaType> current;
        CHECK_HR(SUCCEEDED(c.result) ? S_OK : MF_E_TRANSFORM_TYPE_NOT_SET,
                 transform->GetOutputCurrentType(0, current.put()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) harness::Fatal("usage: negotiation_test <kestrelvine.dll>");
    const Component component = LoadComponent(argv[1]);
    RefusedInputTypes(component);
    InputTypeReplacement(component);
    OfferedOutputType(component);
    OutputTypeComparison(component);
    harness::SetCase("");
    return harness::Finish("negotiation_test");
}
