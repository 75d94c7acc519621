// The partitioned Rice residual of FIXED and LPC subframes, and the growing
// per-channel storage of its partition parameters.
#include "residual.h"

#include <algorithm>
#include <cstring>

#include "engine_memory.h"
#include "kernel_table.h"

namespace {

// The smallest store ever reserved: 64 entries, so that most frames allocate nothing.
constexpr uint32_t MIN_STORE_ORDER = 6;
constexpr uint32_t MAX_PARTITION_ORDER = 15;

// Rice parameter field width and escape code of each coding method.
struct RiceCoding {
    uint32_t parameterBits;
    uint32_t escapeCode;
};
constexpr RiceCoding RICE_CODINGS[2] = {{4, 15}, {5, 31}};

// Folded code to signed value: 0, 1, 2, 3 -> 0, -1, 1, -2.
inline int32_t UnfoldRice(uint32_t v) { return static_cast<int32_t>((v >> 1) ^ (0u - (v & 1u))); }

// The raw samples of an escaped partition, each w bits wide (w = 0 gives zeros).
int DecodeEscapedValues(BitReader* reader, int32_t* output, uint32_t count, uint32_t width) {
    for (uint32_t i = 0; i < count; ++i) {
        if (reader->atEnd) return DECODE_NEED_DATA;
        output[i] = BitReaderReadSigned(reader, width);
    }
    return DECODE_OK;
}

// How far the partitions of a residual are decoded.
struct ResidualProgress {
    uint32_t partition;  // the partition being decoded
    uint32_t done;       // its values decoded
    bool parameterRead;  // its parameter (and escape width) read into the store
    int32_t* out;        // where its values go
};

// The fast path of DecodeResidual, through the decoder's kernel set: the partitions
// read from the progress on straight from the window's bytes as far as they can be,
// then the reader moved to where that stopped as bit-by-bit reads would have left it.
void ReadResidualFast(const FrameDecoder* decoder, BitReader* reader, const RiceCoding& coding,
                      uint32_t partitions, uint32_t partitionSize, uint32_t predictorOrder,
                      RicePartitionStore* store, ResidualProgress* progress) {
    // Past the window's first word (BitReaderSkipTo's condition), not at its end.
    if (reader->atEnd || reader->bitsLeft < 0 || reader->nextOffset < 12) return;
    ResidualRun run = {reader->windowStart,
                       reader->windowLength,
                       coding.parameterBits,
                       coding.escapeCode,
                       partitions,
                       partitionSize,
                       predictorOrder,
                       store->parameters,
                       store->rawBits,
                       8 * reader->nextOffset - 32 - static_cast<uint32_t>(reader->bitsLeft),
                       reader->crc16,
                       BitReaderCrcFrontier(reader),
                       progress->partition,
                       progress->done,
                       progress->parameterRead,
                       progress->out,
                       false};
    const uint32_t position = run.position;
    decoder->kernels->readResidual(&run);
    if (run.position == position) return;
    BitReaderSkipTo(reader, run.position, run.endsWithBit, run.crc, run.crcFrontier,
                    decoder->kernels->crc16Bytes);
    *progress = {run.partition, run.done, run.parameterRead, run.out};
}

}  // namespace

// Reads count Rice codes with parameter p (0 to 30 in the format). Each code: the
// quotient q in unary (q zero bits, a one bit), then the low part (p bits); the folded
// code (q << p) | low stands for code / 2 when even and for -(code + 1) / 2 when odd.
//
// The unread bits are kept in locals (word, left) and written back to the reader only
// when it must move to the next word, so stores to output do not force reloads of the
// reader's fields. The quotient is counted a word at a time with count-leading-zeros;
// its results, end handling included, are those of reading bit by bit with an end test
// before each bit.
int DecodeRiceValues(BitReader* reader, int32_t* output, uint32_t count, uint32_t parameter) {
    if (count == 0) return DECODE_OK;
    if (parameter > 31) return DECODE_BAD_FRAME;  // no coding method has wider parameters
    if (reader->atEnd) return DECODE_NEED_DATA;
    uint32_t word = reader->currentWord;
    int32_t left = reader->bitsLeft;  // 0..32 while atEnd is clear
    const uint32_t p = parameter;
    // Moves to the next word after a read of n bits that used up `word`.
    auto refill = [&](uint32_t n) {
        reader->bitsLeft = static_cast<int16_t>(left);
        BitReaderRefill(reader, n);
        word = reader->currentWord;
        left = reader->bitsLeft;
        return reader->atEnd == 0;
    };
    for (uint32_t i = 0; i < count; ++i) {
        // Quotient: zero bits up to the next one bit, which is consumed.
        uint32_t q = 0;
        for (;;) {
            const uint32_t unread = left > 0 ? word << (32 - left) : 0u;  // unread bits at the top
            if (unread != 0) {
                const uint32_t zeros = static_cast<uint32_t>(__builtin_clz(unread));
                q += zeros;
                left -= static_cast<int32_t>(zeros) + 1;
                break;
            }
            q += static_cast<uint32_t>(left);
            if (!refill(static_cast<uint32_t>(left))) return DECODE_NEED_DATA;
        }
        // Low part: p bits, possibly running into the next word.
        uint32_t low = 0;
        if (p != 0) {
            if (p < static_cast<uint32_t>(left)) {
                left -= static_cast<int32_t>(p);
                low = (word >> left) & ((1u << p) - 1u);
            } else {
                const uint32_t have = static_cast<uint32_t>(left);  // 0..p
                const uint32_t rest = p - have;                     // 0..p, below 32
                low = have == 0 ? 0u : word & (0xFFFFFFFFu >> (32 - have));
                if (rest != 0) low = (low << rest) | (reader->nextWord >> (32 - rest));
                if (!refill(p)) return DECODE_NEED_DATA;
            }
        }
        output[i] = UnfoldRice((q << p) | low);
    }
    reader->bitsLeft = static_cast<int16_t>(left);
    return DECODE_OK;
}

// The coded residual (RFC 9639): coding method (2 bits: 0 for 4-bit Rice parameters, 1
// for 5-bit ones, 2 and 3 reserved) and partition order (4), both read by the subframe
// readers; then 2^order partitions, each: Rice parameter (4 or 5 bits); for the escape
// code (15 or 31) a sample width (5) and the partition's values unencoded at that width
// (each signed), otherwise the partition's Rice codes with that parameter. A partition
// holds blockSize >> order values, the first one predictorOrder fewer.
int DecodeResidual(FrameDecoder* decoder, BitReader* reader, uint32_t predictorOrder,
                   uint32_t partitionOrder, RicePartitionStore* store, int32_t* residual,
                   bool partitionedRice2) {
    const uint32_t blockSize = decoder->frameHeader.blockSize;
    if (partitionOrder > MAX_PARTITION_ORDER || predictorOrder > blockSize) return DECODE_BAD_FRAME;
    const RiceCoding coding = RICE_CODINGS[partitionedRice2 ? 1 : 0];
    const uint32_t partitions = 1u << partitionOrder;
    // Partition 0 also holds the warm-up samples; it must at least cover them.
    const uint32_t partitionSize = partitionOrder > 0 ? blockSize >> partitionOrder : blockSize;
    if (partitionSize < predictorOrder) return DECODE_BAD_FRAME;
    if (!RicePartitionStoreReserve(store, std::max(partitionOrder, MIN_STORE_ORDER))) {
        return DECODE_NO_MEMORY;
    }
    ResidualProgress progress = {0, 0, false, residual};
    ReadResidualFast(decoder, reader, coding, partitions, partitionSize, predictorOrder, store,
                     &progress);
    // The rest bit by bit, with every end test: where the fast path stopped.
    for (; progress.partition < partitions; ++progress.partition) {
        const uint32_t i = progress.partition;
        if (!progress.parameterRead) {
            const uint32_t parameter = BitReaderReadBits(reader, coding.parameterBits);
            if (reader->atEnd) return DECODE_NEED_DATA;
            store->parameters[i] = parameter;
            store->rawBits[i] = parameter < coding.escapeCode ? 0 : BitReaderReadBits(reader, 5);
        }
        const uint32_t count = i == 0 ? partitionSize - predictorOrder : partitionSize;
        int32_t* out = progress.out + progress.done;
        const uint32_t parameter = store->parameters[i];
        const int result =
            parameter < coding.escapeCode
                ? DecodeRiceValues(reader, out, count - progress.done, parameter)
                : DecodeEscapedValues(reader, out, count - progress.done, store->rawBits[i]);
        if (result != DECODE_OK) return result;
        progress.out += count;
        progress.done = 0;
        progress.parameterRead = false;
    }
    int32_t* out = progress.out;
    // With a block size that is not a multiple of the partition count, the partitions
    // end short of the block: the values they leave out are 0.
    const uint32_t needed = blockSize - predictorOrder;
    const uint32_t written = static_cast<uint32_t>(out - residual);
    if (written < needed) std::memset(out, 0, sizeof(int32_t) * (needed - written));
    return DECODE_OK;
}

void RicePartitionStoreInit(RicePartitionStore* store) {
    store->parameters = nullptr;
    store->rawBits = nullptr;
    store->capacityOrder = 0;
}

bool RicePartitionStoreReserve(RicePartitionStore* store, uint32_t order) {
    if (store->parameters != nullptr && store->rawBits != nullptr && store->capacityOrder >= order) {
        return true;
    }
    if (order > MAX_PARTITION_ORDER) return false;
    const std::size_t bytes = sizeof(uint32_t) << order;
    EngineRelease(store->parameters);
    store->parameters = static_cast<uint32_t*>(EngineAllocate(bytes));
    EngineRelease(store->rawBits);
    store->rawBits =
        store->parameters != nullptr ? static_cast<uint32_t*>(EngineAllocate(bytes)) : nullptr;
    if (store->parameters == nullptr || store->rawBits == nullptr) {
        RicePartitionStoreRelease(store);
        return false;
    }
    std::memset(store->rawBits, 0, bytes);
    store->capacityOrder = order;
    return true;
}

void RicePartitionStoreRelease(RicePartitionStore* store) {
    EngineRelease(store->parameters);
    EngineRelease(store->rawBits);
    RicePartitionStoreInit(store);
}
