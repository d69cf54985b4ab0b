// decode_blocks FILE: decodes every data block of a UnityFS bundle with the
// bare LZ4 and LZMA library calls into fresh memory, one block at a time. It is
// the floor that `graftwell-cli inspect` is measured against: the same
// blocks, nothing else read or decoded. The output is one line of four
// numbers: blocks, compressed blocks, decoded bytes, bytes of the largest block.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <vector>

#include <lz4.h>
#include <lzma.h>

#include "cairn/binary_reader.hpp"
#include "cairn/decompression.hpp"
#include "cairn/unityfs_format.hpp"

namespace {

// One entry of the block table: both sizes in bytes, and flags of which the bits under
// compression_mask choose the decoder.
struct Block {
    std::uint32_t decoded;
    std::uint32_t stored;
    std::uint16_t flags;
};

// first_block is the absolute file position of the first block's stored bytes; the others follow
// it back to back, in the order of the list.
struct Layout {
    std::int64_t first_block = 0;
    std::vector<Block> blocks;
};

// Reads the header, then the directory holding the block table, which sits either right after the
// header or at the end of the file. Leaves the reader wherever parsing ended, so the caller has to
// seek to first_block.
Layout read_layout(cairn::BinaryReader& file) {
    if (file.read_cstring() != cairn::Bytes(cairn::unityfs::signature.begin(), cairn::unityfs::signature.end()))
        throw std::runtime_error("not a UnityFS bundle");
    const std::int32_t version = file.read_int();
    // Two strings and a 64-bit number are read only to reach the sizes behind them.
    file.read_cstring();
    file.read_cstring();
    file.read_int64();
    const std::uint32_t stored_size = file.read_uint();
    const std::uint32_t decoded_size = file.read_uint();
    const std::uint32_t flags = file.read_uint();
    if (cairn::unityfs::pads_after_header(version)) file.align(cairn::unityfs::padding);
    Layout layout;
    // Right as it stands when the directory is at the end of the file; otherwise it is replaced
    // below by the position after the directory.
    layout.first_block = file.tell();
    if (flags & cairn::unityfs::directory_at_end) file.seek(-static_cast<std::int64_t>(stored_size), 2);
    cairn::Bytes directory = file.read_exact(stored_size);
    if ((flags & cairn::unityfs::compression_mask) != 0) directory = cairn::lz4_decompress(directory, decoded_size);
    if (!(flags & cairn::unityfs::directory_at_end)) layout.first_block = file.tell();
    // Rounds up to the next multiple of the padding. If that were 16, 100 would become 112 and 112
    // would stay.
    if (flags & cairn::unityfs::blocks_padded)
        layout.first_block =
            (layout.first_block + cairn::unityfs::padding - 1) / cairn::unityfs::padding * cairn::unityfs::padding;

    cairn::BinaryReader table(std::make_shared<cairn::MemoryStream>(std::move(directory)), cairn::Endian::Big);
    table.seek(cairn::unityfs::guid_size);
    const std::int32_t count = table.read_int();
    for (std::int32_t i = 0; i < count; ++i) {
        // The decoded size comes before the stored one in the table. An entry takes 10 bytes: two
        // 32-bit sizes and 16 bits of flags.
        const std::uint32_t decoded = table.read_uint();
        const std::uint32_t stored = table.read_uint();
        layout.blocks.push_back({decoded, stored, table.read_uint16()});
    }
    return layout;
}

// A stored block starts with five bytes, one of packed properties and four of dictionary size, and
// carries no decoded size. Hence the raw decoder, with the output length supplied from the block
// table.
void decode_lzma(const std::uint8_t* stored, std::size_t size, std::uint8_t* out, std::size_t out_size) {
    lzma_options_lzma options{};
    const std::uint8_t properties = stored[0];
    // The byte packs (pb * 5 + lp) * 9 + lc. For example 93 gives lc 3, lp 0 and pb 2.
    options.lc = properties % 9;
    options.lp = properties / 9 % 5;
    options.pb = properties / 45;
    // Little-endian, and raised to the smallest dictionary liblzma accepts. The top byte is
    // widened to unsigned first, as shifting it by 24 could otherwise reach the sign bit of an
    // int.
    options.dict_size = std::max<std::uint32_t>(
        LZMA_DICT_SIZE_MIN, stored[1] | stored[2] << 8 | stored[3] << 16 | std::uint32_t{stored[4]} << 24);
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters) != LZMA_OK) throw std::runtime_error("bad LZMA properties");
    stream.next_in = stored + 5;
    stream.avail_in = size - 5;
    stream.next_out = out;
    stream.avail_out = out_size;
    lzma_ret code;
    // A stream without an end marker never reports LZMA_STREAM_END, so the loop also stops when
    // the output is full, and LZMA_OK is accepted below.
    while ((code = lzma_code(&stream, LZMA_RUN)) == LZMA_OK && stream.avail_out > 0 && stream.avail_in > 0) {
    }
    // Comes before the check, so that the decoder's memory is freed when the block is corrupt too.
    lzma_end(&stream);
    if (code != LZMA_OK && code != LZMA_STREAM_END) throw std::runtime_error("corrupt LZMA block");
}

void decode(const Block& block, const std::uint8_t* stored, std::uint8_t* out) {
    switch (block.flags & cairn::unityfs::compression_mask) {
    // Stored uncompressed: the smaller size keeps the copy inside both buffers.
    case 0: std::copy_n(stored, std::min(block.stored, block.decoded), out); return;
    case 1: decode_lzma(stored, block.stored, out, block.decoded); return;
    // Two flag values share one decoder: LZ4's high-compression mode changes only the effort of
    // compressing, not the format.
    case 2:
    case 3:
        if (LZ4_decompress_safe(reinterpret_cast<const char*>(stored), reinterpret_cast<char*>(out),
                                static_cast<int>(block.stored), static_cast<int>(block.decoded)) < 0)
            throw std::runtime_error("corrupt LZ4 block");
        return;
    default: throw std::runtime_error("unknown block compression");
    }
}

}  // namespace

// Exits with 2 for wrong usage, 1 when the bundle cannot be read or decoded, and 0 after printing
// the line of totals.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: decode_blocks FILE\n";
        return 2;
    }
    try {
        auto file = std::make_shared<cairn::FileStream>(argv[1]);
        // The reader and `file` share one stream and one position: seeking through the reader is
        // what places the direct read_into calls in the loop.
        cairn::BinaryReader reader(file, cairn::Endian::Big);
        const Layout layout = read_layout(reader);
        reader.seek(layout.first_block);
        // 64 bits wide, since the sum of 32-bit block sizes can pass 4 GB.
        std::uint64_t total = 0;
        std::uint32_t largest = 0;
        std::size_t compressed = 0;
        for (const Block& block : layout.blocks) {
            // Left uninitialised, so that no time goes into zeroing memory about to be
            // overwritten. Both buffers are freed at the end of each pass, so only one block is in
            // memory at a time.
            const auto stored = std::make_unique_for_overwrite<std::uint8_t[]>(block.stored);
            if (file->read_into(stored.get(), block.stored) != block.stored)
                throw std::runtime_error("file ends early");
            const auto decoded = std::make_unique_for_overwrite<std::uint8_t[]>(block.decoded);
            decode(block, stored.get(), decoded.get());
            total += block.decoded;
            largest = std::max(largest, block.decoded);
            compressed += (block.flags & cairn::unityfs::compression_mask) != 0;
        }
        std::cout << layout.blocks.size() << ' ' << compressed << ' ' << total << ' ' << largest << '\n';
    } catch (const std::exception& error) {
        std::cerr << "decode_blocks: " << argv[1] << ": " << error.what() << '\n';
        return 1;
    }
    return 0;
}
