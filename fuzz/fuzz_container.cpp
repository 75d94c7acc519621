// Reads arbitrary bytes as the command-line tool reads its input file: the container
// (ID3v2 tags, "fLaC", metadata blocks), then the first-frame probe. Checks that the
// reader never claims more than the input holds, that the bytes it puts back are the
// input's own (reading on yields exactly the rest of the input), and that what it
// reports is consistent with the bytes it passed over.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "byte_source.h"
#include "cli_failure.h"
#include "flac_container.h"
#include "fuzz_entry.h"
#include "stream_probe.h"

namespace {

// The input as a file the reader can open by name: one in-memory file, rewritten for
// every input.
class MemoryFile {
  public:
    MemoryFile() : fd(memfd_create("fuzz_container", 0)) {
        if (fd < 0) Fail("memfd_create");
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    void Write(const uint8_t* data, size_t size) {
        if (ftruncate(fd, 0) != 0) Fail("ftruncate");
        size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) Fail("pwrite");
            done += static_cast<size_t>(n);
        }
    }
    const std::string& Path() const { return path; }

  private:
    int fd;
    std::string path;
};

// Reads the rest of the source and checks it is the input from `position` on.
void ExpectRest(ByteSource& source, const uint8_t* data, size_t size) {
    const uint64_t position = source.Position();
    Check(position <= size, "position within the input");
    std::vector<uint8_t> rest(size - position + 1);
    const size_t got = source.Read(rest.data(), rest.size());
    Check(got == size - position, "the rest of the input is all there");
    Check(std::memcmp(rest.data(), data + position, got) == 0, "the bytes put back are the input's own");
}

}  // namespace

KV_FUZZ_ENTRY(FuzzContainerOne) {
    static MemoryFile file;
    file.Write(data, size);
    try {
        ByteSource source(file.Path());
        const ContainerLayout layout = ReadContainer(source);
        Check(source.Position() <= size, "the container ends within the input");
        Check(layout.id3Bytes <= size, "ID3v2 tags within the input");
        uint64_t metadata = 0;
        for (const MetadataBlockSeen& block : layout.blocks) {
            Check(block.type < 127, "no block of the invalid type is taken");
            metadata += 4 + uint64_t{block.length};
        }
        if (layout.hasMarker) {
            Check(layout.id3Bytes + 4 + metadata <= size, "the blocks taken lie within the input");
        } else {
            Check(layout.blocks.empty() && !layout.streamInfo, "no metadata without the marker");
        }
        if (layout.streamInfo) {
            Check(layout.streamInfo->channels >= 1 && layout.streamInfo->channels <= 8,
                  "STREAMINFO channels");
            Check(layout.streamInfo->bitsPerSample >= 1 && layout.streamInfo->bitsPerSample <= 32,
                  "STREAMINFO depth");
        }
        for (const MetadataBlockSeen& block : layout.blocks) (void)MetadataBlockTypeName(block.type);

        // The probe looks ahead and puts back what it has not consumed.
        const uint64_t before = source.Position();
        const auto header = ProbeFirstFrame(source, layout.streamInfo);
        Check(source.Position() >= before, "the probe never puts back more than it read");
        if (header) {
            Check(header->channels >= 1 && header->channels <= 8, "probed channels");
            Check(header->blockSize >= 1 && header->blockSize <= 65536, "probed block size");
        }
        ExpectRest(source, data, size);
    } catch (const CliFailure&) {
        // A refusal of the input, reported to the user: not a fault.
    }
    return 0;
}
