// Cuts the decoded data of a bundle being written into data blocks and
// compresses them: LZ4 and LZ4HC in 128 KiB chunks on several threads at
// once, LZMA as one stream, uncompressed data as one block.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "cairn/assetbundle.hpp"
#include "cairn/compression.hpp"

namespace cairn {

// One data block of the bundle being written: its directory record and its
// stored bytes.
struct EncodedBlock {
    ArchiveBlockInfo info;
    Bytes stored;
};

class BlockEncoder {
public:
    // The chunk size of the engine's chunk-based bundles.
    static constexpr std::size_t lz4_chunk_size = std::size_t{128} << 10;
    // Uncompressed and LZMA data is split only where one block could not
    // hold it: a block's sizes are signed 32-bit.
    static constexpr std::size_t max_single_block = std::size_t{1} << 30;

    // `total_size`: the number of bytes that will be written, for reserving
    // memory. `threads`: how many compress LZ4 chunks at once (at least 1).
    BlockEncoder(CompressionType kind, unsigned threads, std::int64_t total_size);
    // Stops and joins the threads; chunks still queued are dropped.
    ~BlockEncoder();
    BlockEncoder(const BlockEncoder&) = delete;
    BlockEncoder& operator=(const BlockEncoder&) = delete;

    // Appends decoded data. Rethrows a failure of a compressing thread.
    void write(std::span<const std::uint8_t> data);
    // The blocks in data order, once every chunk is compressed.
    std::vector<EncodedBlock> finish();

private:
    struct Job {
        Bytes data;
        EncodedBlock* result;
    };

    const CompressionType kind_;
    const std::size_t block_size_;
    const std::int16_t block_flags_;
    Bytes current_;
    std::unique_ptr<LzmaBlockEncoder> lzma_;
    std::size_t lzma_size_ = 0;

    // Filled in data order; a deque keeps each block where a thread is
    // writing it while more are added.
    std::deque<EncodedBlock> blocks_;
    std::mutex mutex_;
    std::condition_variable work_ready_, room_ready_, all_done_;
    std::deque<Job> queue_;
    // Chunk buffers that threads have finished with, for the next chunks.
    std::vector<Bytes> spare_;
    std::size_t queue_limit_ = 0;
    std::size_t busy_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::jthread> workers_;

    void end_block();
    Bytes spare_buffer();
    void submit(Bytes data);
    void work();
    void rethrow_failure();
    void stop_workers();
};

}  // namespace cairn
