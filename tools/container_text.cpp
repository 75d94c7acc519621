/*
 * Puts the container layer's findings into words. Warnings about the metadata arrive as codes with
 * their numbers and are worded one at a time, while ParameterWarnings draws its lines from the
 * stream itself, from the flags that say where STREAMINFO and the first frame disagree. Nothing is
 * printed or kept here; the caller gets new strings.
 */
#include "container_text.h"

std::string MetadataBlockTypeName(uint32_t type) {
    static constexpr const char* kNames[] = {"STREAMINFO",     "PADDING",  "APPLICATION", "SEEKTABLE",
                                             "VORBIS_COMMENT", "CUESHEET", "PICTURE"};
    // The type number is the index, so the order of the names matters: 3 gives SEEKTABLE, and 7,
    // just past the table, gives "reserved (7)".
    if (type < sizeof kNames / sizeof kNames[0]) return kNames[type];
    if (type == METADATA_INVALID) return "invalid (127)";
    return "reserved (" + std::to_string(type) + ")";
}

std::string ContainerWarningText(const ContainerWarning& warning) {
    switch (warning.code) {
        case WARNING_ID3_CUT:
            return "the input ends inside its ID3v2 tag";
        case WARNING_METADATA_CUT:
            return "the input ends inside the metadata";
        case WARNING_FIRST_BLOCK_INVALID:
            return "the first metadata block header is invalid; searching for frames";
        case WARNING_BLOCK_INVALID_AFTER:
            return "a metadata block of the invalid type 127 follows " +
                   MetadataBlockTypeName(warning.blockType) +
                   ", whose length must be wrong; searching for frames";
        case WARNING_BLOCK_PAST_END:
            return "metadata block " + MetadataBlockTypeName(warning.blockType) + " claims " +
                   std::to_string(warning.claimed) + " bytes but only " +
                   std::to_string(warning.present) + " follow";
        case WARNING_STREAMINFO_SIZE:
            return "STREAMINFO of " + std::to_string(warning.claimed) + " bytes ignored";
        case WARNING_STREAMINFO_AGAIN:
            return "a second STREAMINFO block ignored";
        case WARNING_STREAMINFO_NOT_FIRST:
            return "STREAMINFO is not the first metadata block";
        default:
            // A code without a text of its own still reaches the user as its number.
            return "metadata warning " + std::to_string(warning.code);
    }
}

std::vector<std::string> ParameterWarnings(const ContainerStream& stream) {
    if (!stream.layout.hasStreamInfo) return {"no STREAMINFO; following the first frame's header"};
    const StreamInfo& info = stream.layout.streamInfo;
    struct Field {
        const char* name;
        uint32_t flag;
        uint32_t streamInfo;
        uint32_t frame;
    };
    const Field fields[] = {
        {"sample rate", CONTRADICTED_SAMPLE_RATE, info.sampleRate, stream.sampleRate},
        {"channel count", CONTRADICTED_CHANNELS, info.channels, stream.channels},
        {"bits per sample", CONTRADICTED_BITS_PER_SAMPLE, info.bitsPerSample, stream.bitsPerSample}};
    std::vector<std::string> warnings;
    for (const Field& field : fields) {
        // The flags alone decide; the two values are only quoted. With the sample rate flag set,
        // 44100 in STREAMINFO and 48000 in the frame give "STREAMINFO sample rate 44100
        // contradicts the first frame's 48000; following the frame". Several fields can be
        // reported at once.
        if ((stream.contradicted & field.flag) != 0) {
            warnings.push_back(std::string("STREAMINFO ") + field.name + " " +
                               std::to_string(field.streamInfo) + " contradicts the first frame's " +
                               std::to_string(field.frame) + "; following the frame");
        }
    }
    return warnings;
}
