/*
 * Cuts a byte stream into blocks of at most block_size_ bytes and encodes them by kind. LZ4 and
 * LZ4HC chunks go through a bounded queue to worker threads; LZMA data is fed straight to an
 * encoder and plain data is kept as it is, both on the calling thread. A chunk's place in blocks_
 * is taken before it is queued, so the output order is the input order whichever worker ends
 * first. Calls to write come first, then one finish, which stops the workers.
 */
#include "cairn/block_encoder.hpp"

#include <algorithm>

#include "cairn/errors.hpp"
#include "cairn/unityfs_format.hpp"

namespace cairn {

namespace {

// Chunks waiting for a thread, per thread: enough to keep every thread busy
// while the next chunk is cut, few enough to bound the memory they hold.
constexpr std::size_t kQueuedChunksPerThread = 2;

bool is_chunked(CompressionType kind) { return kind == CompressionType::LZ4 || kind == CompressionType::LZ4HC; }

// Runs in the constructor's initializer list, so a kind without an encoder throws before a thread
// starts.
std::int16_t block_flags(CompressionType kind) {
    switch (kind) {
    case CompressionType::LZ4:
    case CompressionType::LZ4HC: return static_cast<std::int16_t>(kind);
    case CompressionType::NONE:
    case CompressionType::LZMA: return static_cast<std::int16_t>(unityfs::block_streamed | static_cast<int>(kind));
    default: throw UnsupportedError("Cannot write data blocks compressed as " + repr(kind) + ": no encoder for it");
    }
}

}  // namespace

BlockEncoder::BlockEncoder(CompressionType kind, unsigned threads, std::int64_t total_size)
    : kind_(kind), block_size_(is_chunked(kind) ? lz4_chunk_size : max_single_block), block_flags_(block_flags(kind)) {
    if (kind_ == CompressionType::LZMA) {
        lzma_ = std::make_unique<LzmaBlockEncoder>();
    } else {
        current_.reserve(std::min(block_size_, static_cast<std::size_t>(std::max<std::int64_t>(total_size, 0))));
    }
    if (is_chunked(kind_)) {
        // Zero threads still gives one worker. Four threads allow 4 * 2 = 8 waiting chunks.
        const unsigned count = std::max(threads, 1u);
        queue_limit_ = count * kQueuedChunksPerThread;
        workers_.reserve(count);
        for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { work(); });
    }
}

BlockEncoder::~BlockEncoder() { stop_workers(); }

void BlockEncoder::write(std::span<const std::uint8_t> data) {
    rethrow_failure();
    while (!data.empty()) {
        const std::size_t filled = lzma_ ? lzma_size_ : current_.size();
        // With a block size of 100 and 70 bytes held, a write of 50 takes 30, ends the block and
        // starts the next with 20. Full blocks end at once, so each turn has room for at least one
        // byte.
        const std::size_t take = std::min(block_size_ - filled, data.size());
        if (lzma_) {
            lzma_->write(data.first(take));
            lzma_size_ += take;
        } else {
            current_.insert(current_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
        }
        data = data.subspan(take);
        if (filled + take == block_size_) end_block();
    }
}

void BlockEncoder::end_block() {
    if (lzma_) {
        Bytes stored = lzma_->finish();
        blocks_.push_back({ArchiveBlockInfo(static_cast<std::int32_t>(lzma_size_),
                                            static_cast<std::int32_t>(stored.size()), block_flags_),
                           std::move(stored)});
        lzma_ = std::make_unique<LzmaBlockEncoder>();
        lzma_size_ = 0;
        return;
    }
    Bytes data = std::move(current_);
    if (is_chunked(kind_)) {
        current_ = spare_buffer();
        submit(std::move(data));
        return;
    }
    current_ = Bytes();
    const auto size = static_cast<std::int32_t>(data.size());
    blocks_.push_back({ArchiveBlockInfo(size, size, block_flags_), std::move(data)});
}

std::vector<EncodedBlock> BlockEncoder::finish() {
    // A full block has already ended in write, so input that fills its blocks exactly, or no
    // input, adds no empty block.
    if (lzma_ ? lzma_size_ > 0 : !current_.empty()) end_block();
    {
        std::unique_lock lock(mutex_);
        // An empty queue is not enough: a chunk already taken may still be compressing. busy_
        // counts it, raised under the same lock that removes it from the queue.
        all_done_.wait(lock, [this] { return failure_ || (queue_.empty() && busy_ == 0); });
    }
    rethrow_failure();
    stop_workers();
    return {std::make_move_iterator(blocks_.begin()), std::make_move_iterator(blocks_.end())};
}

Bytes BlockEncoder::spare_buffer() {
    Bytes buffer;
    {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            buffer = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    buffer.clear();
    buffer.reserve(block_size_);
    return buffer;
}

void BlockEncoder::submit(Bytes data) {
    std::unique_lock lock(mutex_);
    room_ready_.wait(lock, [this] { return failure_ || queue_.size() < queue_limit_; });
    if (failure_) std::rethrow_exception(failure_);
    const auto size = static_cast<std::int32_t>(data.size());
    // Holds the block's place with a compressed size of 0 until a worker fills it in. The job
    // keeps a pointer to this element, so blocks_ must not move its elements when it grows.
    blocks_.push_back({ArchiveBlockInfo(size, 0, block_flags_), {}});
    queue_.push_back({std::move(data), &blocks_.back()});
    work_ready_.notify_one();
}

void BlockEncoder::work() {
    Lz4Compressor compressor;
    // Compressed here, then copied at its real size: the chunk's stored bytes
    // then take no more memory than they need.
    Bytes compressed;
    while (true) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            ++busy_;
        }
        room_ready_.notify_one();
        std::exception_ptr failed;
        // An exception leaving a thread's function would end the process, so the first one is kept
        // for write, submit or finish to rethrow on the calling thread.
        try {
            compressor.compress(job.data, kind_, compressed);
            job.result->stored.assign(compressed.begin(), compressed.end());
            job.result->info.compressed_size = static_cast<std::int32_t>(compressed.size());
        } catch (...) {
            failed = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            --busy_;
            if (failed && !failure_) failure_ = failed;
            spare_.push_back(std::move(job.data));
        }
        all_done_.notify_all();
        room_ready_.notify_all();
    }
}

void BlockEncoder::rethrow_failure() {
    std::lock_guard lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
}

// Chunks still queued are dropped, as a worker returns once it sees stopping_. The flag is set and
// the waiters woken before the threads are destroyed; a sleeping worker would otherwise stay in
// its wait.
void BlockEncoder::stop_workers() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    workers_.clear();
}

}  // namespace cairn
