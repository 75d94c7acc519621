// The negotiation answers of the DLL under test that depend on the platform's media
// types: the wave-format conversion of proposed input types, IsEqual on a set input
// type, Windows 10's FLAC subtype, every offered output type as the platform converts it
// to a wave format and back, types built attribute by attribute as a topology loader
// passes them, and the app's choice of the first offer through SetProperties.
//   negotiation_test <kestrelvine.dll>
#include <string>
#include <vector>

#include "component.h"
#include "harness.h"
#include "media_types.h"
#include "property_set.h"

namespace {

// Asks the transform for its input type and expects the "not set" error, which shows that a
// refused or test-only call stored nothing.
void CheckNoInputType(IMFTransform* transform) {
    com_ptr<IMFMediaType> current;
    CHECK_HR(MF_E_TRANSFORM_TYPE_NOT_SET, transform->GetInputCurrentType(0, current.put()));
}

// Proposes types that are not FLAC and expects each to be turned down without leaving any state.
// Every case activates its own transform, so one answer cannot influence the next.
void RefusedInputTypes(const Component& component) {
    // The derived fields must agree with the others: 2 channels of 16 bits make a 4-byte block,
    // and 44100 blocks of 4 bytes make 176400 bytes per second.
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
    // The extensible case passes only a reference to the leading WAVEFORMATEX, so the size of the
    // whole structure has to go with it for the SubFormat to be read. The video pointer is moved
    // into the table and is empty afterwards.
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

// Runs one transform through a fixed sequence in which each step relies on the state left by the
// previous one, so the calls cannot be reordered independently.
void InputTypeReplacement(const Component& component) {
    harness::SetCase("input type replacement");
    com_ptr<IMFTransform> transform = ActivateTransform(component);
    com_ptr<IMFMediaType> stereo = FlacInputType(2, 44100);
    com_ptr<IMFMediaType> mono = FlacInputType(1, 44100);
    // A test-only call answers whether the type would do but must not store it, hence the check
    // that no input type is set before the real call.
    CHECK_HR(S_OK, transform->SetInputType(0, stereo.get(), MFT_SET_TYPE_TEST_ONLY));
    CheckNoInputType(transform.get());
    CHECK_HR(S_OK, transform->SetInputType(0, stereo.get(), 0));
    CHECK_HR(S_OK, transform->SetInputType(0, stereo.get(), 0));                   // IsEqual with itself
    CHECK_HR(S_OK, transform->SetInputType(0, FlacInputType(2, 44100).get(), 0));  // an equal copy
    // With stereo set, a different type is refused. Passing null clears the input type, after
    // which the same mono type is accepted.
    CHECK_HR(MF_E_INVALIDTYPE, transform->SetInputType(0, mono.get(), 0));
    CHECK_HR(S_OK, transform->SetInputType(0, nullptr, 0));
    CHECK_HR(S_OK, transform->SetInputType(0, mono.get(), 0));
    com_ptr<IMFMediaType> current;
    CHECK_HR(S_OK, transform->GetInputCurrentType(0, current.put()));
    // Compares pointers, not contents: the transform is expected to return the very object it was
    // given.
    CHECK(current.get() == mono.get());
}

// Checks the first offer in detail for a mono input without STREAMINFO, both through the wave
// format the platform derives from it and through its attributes.
void OfferedOutputType(const Component& component) {
    harness::SetCase("offered output type, 1 channel at 48000 Hz");
    com_ptr<IMFTransform> transform = ActivateTransform(component);
    com_ptr<IMFMediaType> offer;
    // Offers depend on the input type, so asking before one is set must fail.
    CHECK_HR(MF_E_TRANSFORM_TYPE_NOT_SET, transform->GetOutputAvailableType(0, 0, offer.put()));
    CHECK_HR(S_OK, transform->SetInputType(0, FlacInputType(1, 48000).get(), 0));
    // Everything below dereferences the offer, so the function stops here if there is none.
    if (!CHECK_HR(S_OK, transform->GetOutputAvailableType(0, 0, offer.put()))) return;
    WAVEFORMATEX* format = nullptr;
    UINT32 size = 0;
    // The platform allocates the wave format and the caller frees it with CoTaskMemFree, here only
    // when the conversion succeeded. One 16-bit channel gives a 2-byte block, and 48000 of those
    // give 96000 bytes per second.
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
    // Copies the attributes into a new object so that the change cannot reach the object the
    // transform offered.
    com_ptr<IMFMediaType> copy;
    if (FAILED(MFCreateMediaType(copy.put())) || FAILED(offer->CopyAllItems(copy.get()))) {
        harness::Fatal("cannot copy the offered type");
    }
    change(copy.get());
    return copy;
}

// Proposes altered copies of the first offer to find which differences matter. An extra channel
// mask or a missing independence flag is tolerated, but a changed sample depth is not.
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
        // The stored state has to match the answer: an accepted type becomes current, and a
        // refused one leaves the output type unset.
        CHECK_HR(SUCCEEDED(c.result) ? S_OK : MF_E_TRANSFORM_TYPE_NOT_SET,
                 transform->GetOutputCurrentType(0, current.put()));
    }
}

// A caller cannot tell a missing attribute from one that holds the fallback value, so the fallback
// should be a value that means the same as missing.
UINT32 Uint32Or(IMFMediaType* type, REFGUID key, UINT32 absent) {
    UINT32 value = absent;
    return SUCCEEDED(type->GetUINT32(key, &value)) ? value : absent;
}

// One expected output type. The container size is in bits and the significant part of it in
// validBits, so 20-bit audio in 24-bit samples is 24 and 20.
struct ExpectedOffer {
    const GUID* subtype;
    UINT32 bits, validBits, mask;  // mask 0: the type carries none
};

// One input shape with its offers in the exact order the transform must list them, since the
// position in the vector is the index asked for. The input is a function, so the type is built
// only when its case runs and a failure there falls under that case's name.
struct ShapeCase {
    const char* name;
    com_ptr<IMFMediaType> (*input)();
    UINT32 channels, rate;
    std::vector<ExpectedOffer> offers;
};

// The offer's wave format as the platform makes it, and a sink's type made from that
// format again. Where a plain format cannot say everything (3 or more channels, valid
// bits below the container) the extensible form is asked for: Wine 8 makes a plain
// format there unless forced.
com_ptr<IMFMediaType> CheckWaveFormat(IMFMediaType* offer, const ShapeCase& shape,
                                      const ExpectedOffer& expected) {
    // Three channels, or 20 valid bits in a 24-bit container, need the extensible form; plain
    // 16-bit stereo does not.
    const bool needsExtensible = shape.channels > 2 || expected.validBits != expected.bits;
    WAVEFORMATEX* format = nullptr;
    UINT32 size = 0;
    const UINT32 flags =
        needsExtensible ? MFWaveFormatExConvertFlag_ForceExtensible : MFWaveFormatExConvertFlag_Normal;
    // An empty result tells the caller that there is no sink type to propose.
    if (!CHECK_HR(S_OK, MFCreateWaveFormatExFromMFMediaType(offer, &format, &size, flags)))
        return com_ptr<IMFMediaType>();
    // Bytes per block across all channels: 3 channels of 24 bits give 9, and at 44100 Hz that
    // makes 396900 bytes per second.
    const UINT32 blockAlign = shape.channels * expected.bits / 8;
    CHECK(format->nChannels == shape.channels);
    CHECK(format->nSamplesPerSec == shape.rate);
    CHECK(format->wBitsPerSample == expected.bits);
    CHECK(format->nBlockAlign == blockAlign);
    CHECK(format->nAvgBytesPerSec == shape.rate * blockAlign);
    // The size is checked before the cast because the fields read below lie beyond the end of a
    // plain WAVEFORMATEX.
    if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE && CHECK(size >= sizeof(WAVEFORMATEXTENSIBLE))) {
        const auto* extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format);
        CHECK(extensible->Samples.wValidBitsPerSample == expected.validBits);
        if (expected.mask != 0) CHECK(extensible->dwChannelMask == expected.mask);
        // Wine 8 writes the PCM SubFormat into the extensible form of any float type (the
        // offer's own subtype is checked above): no sink type can be made from it there.
        if (*expected.subtype == MFAudioFormat_Float && extensible->SubFormat == MFAudioFormat_PCM) {
            // This early return skips the shared release below, so it has to free the format
            // itself.
            CoTaskMemFree(format);
            return com_ptr<IMFMediaType>();
        }
        CHECK(extensible->SubFormat == *expected.subtype);
    } else {
        CHECK(!needsExtensible);
        // The first field of these audio subtype GUIDs is the wave format tag, 1 for PCM and 3 for
        // float, so one comparison serves both.
        CHECK(format->wFormatTag == expected.subtype->Data1);
    }
    // The sink type is made from the format's memory, so the release must come after it.
    com_ptr<IMFMediaType> sinkType = TypeFromWaveFormat(*format, size);
    CoTaskMemFree(format);
    return sinkType;
}

// The pointer is passed by value but still refers to the same object, so the mask is set on the
// type the caller supplied and that type is returned.
com_ptr<IMFMediaType> WithMask(com_ptr<IMFMediaType> type, UINT32 mask) {
    type->SetUINT32(MF_MT_AUDIO_CHANNEL_MASK, mask);
    return type;
}

// The offer's format as a topology loader passes a sink's type: its fields only.
com_ptr<IMFMediaType> BuiltType(const ShapeCase& shape, const ExpectedOffer& expected) {
    // The block size and byte rate are worked out from the expected values, not copied from the
    // offer: 6 channels of 16 bits give 12 bytes, and 48000 Hz gives 576000 bytes per second.
    const UINT32 blockAlign = shape.channels * expected.bits / 8;
    com_ptr<IMFMediaType> type;
    if (FAILED(MFCreateMediaType(type.put()))) harness::Fatal("MFCreateMediaType failed");
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    type->SetGUID(MF_MT_SUBTYPE, *expected.subtype);
    type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, shape.channels);
    type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, shape.rate);
    type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, expected.bits);
    type->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, blockAlign);
    type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, shape.rate * blockAlign);
    // Valid bits and mask are added only when they say something beyond the other fields, so plain
    // stereo yields a type with neither attribute.
    if (expected.validBits != expected.bits)
        type->SetUINT32(MF_MT_AUDIO_VALID_BITS_PER_SAMPLE, expected.validBits);
    if (expected.mask != 0) type->SetUINT32(MF_MT_AUDIO_CHANNEL_MASK, expected.mask);
    return type;
}

// For each shape, walks the offers by index, compares each with the table, then proposes it back
// in three forms: the offer itself, the type that went through a wave format, and the type built
// by hand.
void EveryOffer(const Component& component) {
    // In the table, 16-bit PCM comes first and float last, with PCM at the stream's own depth
    // between them when that depth is known and above 16. The container is rounded up to whole
    // bytes, so 17 and 20 bits both sit in 24. Mono and stereo expect no mask, the 6-channel case
    // expects the input's own mask back, and the 3- and 8-channel cases expect one although their
    // input sets none.
    const GUID* pcm = &MFAudioFormat_PCM;
    const GUID* flt = &MFAudioFormat_Float;
    // clang-format off
    const ShapeCase cases[] = {
        {"stereo, depth unknown", [] { return FlacInputType(2, 44100); }, 2, 44100,
         {{pcm, 16, 16, 0}, {flt, 32, 32, 0}}},
        {"stereo, 24 bits", [] { return FlacInputType(2, 96000, StreamInfoOf(2, 96000, 24)); }, 2, 96000,
         {{pcm, 16, 16, 0}, {pcm, 24, 24, 0}, {flt, 32, 32, 0}}},
        {"mono, 20 bits", [] { return FlacInputType(1, 44100, StreamInfoOf(1, 44100, 20)); }, 1, 44100,
         {{pcm, 16, 16, 0}, {pcm, 24, 20, 0}, {flt, 32, 32, 0}}},
        {"6 channels with the input's mask", [] { return WithMask(FlacInputType(6, 48000, StreamInfoOf(6, 48000, 16)), 0x60F); },
         6, 48000, {{pcm, 16, 16, 0x60F}, {flt, 32, 32, 0x60F}}},
        {"8 channels, 32 bits", [] { return FlacInputType(8, 44100, StreamInfoOf(8, 44100, 32)); }, 8, 44100,
         {{pcm, 16, 16, 0x63F}, {pcm, 32, 32, 0x63F}, {flt, 32, 32, 0x63F}}},
        {"Windows 10's subtype, 3 channels, 17 bits", [] { return StandardFlacInputType(3, 44100, StreamInfoOf(3, 44100, 17)); },
         3, 44100, {{pcm, 16, 16, 0x7}, {pcm, 24, 17, 0x7}, {flt, 32, 32, 0x7}}},
    };
    // clang-format on
    for (const ShapeCase& c : cases) {
        harness::SetCase(std::string("offers for ") + c.name);
        com_ptr<IMFTransform> transform = ActivateTransform(component);
        if (!CHECK_HR(S_OK, transform->SetInputType(0, c.input().get(), 0))) continue;
        for (DWORD index = 0; index < c.offers.size(); ++index) {
            // The case name is narrowed to the index, so a failed check names the offer as well as
            // the shape.
            harness::SetCase(std::string("offer ") + std::to_string(index) + " for " + c.name);
            const ExpectedOffer& expected = c.offers[index];
            com_ptr<IMFMediaType> offer;
            if (!CHECK_HR(S_OK, transform->GetOutputAvailableType(0, index, offer.put()))) continue;
            GUID subtype{};
            CHECK_HR(S_OK, offer->GetGUID(MF_MT_SUBTYPE, &subtype));
            CHECK(subtype == *expected.subtype);
            // Zero stands for a missing mask, matching the convention of the expected table.
            CHECK(Uint32Or(offer.get(), MF_MT_AUDIO_CHANNEL_MASK, 0) == expected.mask);
            CHECK(Uint32Or(offer.get(), MF_MT_ALL_SAMPLES_INDEPENDENT, 0) == 1);
            com_ptr<IMFMediaType> sinkType = CheckWaveFormat(offer.get(), c, expected);
            com_ptr<IMFMediaType> built = BuiltType(c, expected);
            // Each is accepted, and the current type is the type set.
            for (IMFMediaType* proposed : {offer.get(), sinkType.get(), built.get()}) {
                // The sink type may be empty, and is then skipped. The proposals go to the same
                // transform one after another, so from the second one on this also covers
                // replacing an output type that is already set.
                if (!proposed || !CHECK_HR(S_OK, transform->SetOutputType(0, proposed, 0))) continue;
                com_ptr<IMFMediaType> current;
                DWORD flags = 0;
                if (CHECK_HR(S_OK, transform->GetOutputCurrentType(0, current.put())))
                    CHECK_HR(S_OK, current->IsEqual(proposed, &flags));
            }
        }
        // Asking one past the last expected index catches surplus offers: with 2 expected, index 2
        // must already report the end of the list.
        com_ptr<IMFMediaType> none;
        CHECK_HR(MF_E_NO_MORE_TYPES,
                 transform->GetOutputAvailableType(0, static_cast<DWORD>(c.offers.size()), none.put()));
    }
}

// The property set an app passes to RegisterAudioDecoder reaches SetProperties: the
// chosen type comes first.
void OutputFormatProperty(const Component& component) {
    harness::SetCase("the output format property");
    com_ptr<IMFTransform> transform = ActivateTransform(component);
    com_ptr<IMediaExtension> extension;
    // The properties go in through a second interface of the same transform object, so the input
    // type set below meets the chosen format.
    if (!CHECK_HR(S_OK, transform->QueryInterface(IID_IMediaExtension, extension.put_void()))) return;
    com_ptr<test_property_set::PropertySet> properties =
        test_property_set::WithProperty(L"Kestrelvine.OutputFormat", L"float");
    // The choice is made before the input type is set, and the offers are read only after both.
    CHECK_HR(S_OK, extension->SetProperties(properties.get()));
    CHECK_HR(S_OK,
             transform->SetInputType(0, FlacInputType(2, 96000, StreamInfoOf(2, 96000, 24)).get(), 0));
    // The same 96000 Hz, 24-bit stereo input lists 16-bit PCM, 24-bit PCM and float when nothing
    // is chosen. Choosing float moves it to the front, and the two PCM offers keep their relative
    // order.
    const struct {
        const GUID* subtype;
        UINT32 bits;
    } order[] = {{&MFAudioFormat_Float, 32}, {&MFAudioFormat_PCM, 16}, {&MFAudioFormat_PCM, 24}};
    for (DWORD index = 0; index < 3; ++index) {
        com_ptr<IMFMediaType> offer;
        if (!CHECK_HR(S_OK, transform->GetOutputAvailableType(0, index, offer.put()))) continue;
        GUID subtype{};
        CHECK_HR(S_OK, offer->GetGUID(MF_MT_SUBTYPE, &subtype));
        CHECK(subtype == *order[index].subtype);
        // The subtype alone cannot separate the two PCM offers, so the depth is compared too.
        CHECK(Uint32Or(offer.get(), MF_MT_AUDIO_BITS_PER_SAMPLE, 0) == order[index].bits);
    }
}

}  // namespace

// Loads the DLL named on the command line once and runs every group against it. The groups share
// only the loaded component, as each activates its own transforms, so their order does not matter.
int main(int argc, char** argv) {
    if (argc != 2) harness::Fatal("usage: negotiation_test <kestrelvine.dll>");
    const Component component = LoadComponent(argv[1]);
    RefusedInputTypes(component);
    InputTypeReplacement(component);
    OfferedOutputType(component);
    OutputTypeComparison(component);
    EveryOffer(component);
    OutputFormatProperty(component);
    harness::SetCase("");
    // What Finish returns becomes the exit code of the process.
    return harness::Finish("negotiation_test");
}
