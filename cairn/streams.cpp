/*
 * Delivers bytes from memory or from a regular file through one position-based interface. The base
 * class builds its growing read() on the virtual read_into, and both streams resolve seeks through
 * seek_target, refusing negative results but accepting positions past the end, where reads give
 * nothing. The memory stream routes its three kinds of read through take, which alone advances the
 * position for them. The file stream only records a seek and moves the C file handle at the next
 * read.
 */
#include "cairn/streams.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cairn/errors.hpp"

namespace cairn {

// ---- ByteStream ----

std::int64_t ByteStream::remaining() const { return std::max<std::int64_t>(0, size() - tell()); }

namespace {

// Reads reserve memory in steps that start at this size and double with the
// data delivered.
constexpr std::size_t kFirstReadStep = std::size_t{1} << 16;

}  // namespace

Bytes ByteStream::read(std::size_t n) {
    // A stream's size may promise more than it delivers (the block storage
    // counts its blocks' declared sizes), so memory grows with the bytes that
    // actually arrive instead of being reserved for the request up front.
    const std::size_t wanted = std::min(n, static_cast<std::size_t>(remaining()));
    Bytes out;
    while (out.size() < wanted) {
        const std::size_t at = out.size();
        // Each step at most doubles what has arrived. For 200000 bytes wanted the steps are 65536,
        // 65536 and the remaining 68928.
        const std::size_t step = std::min(wanted - at, std::max(kFirstReadStep, at));
        out.resize(at + step);
        const std::size_t got = read_into(out.data() + at, step);
        out.resize(at + got);
        // A short read ends the loop, after the resize above has trimmed the unfilled tail, so the
        // result holds delivered bytes only.
        if (got < step) break;
    }
    return out;
}

Bytes ByteStream::read() { return read(static_cast<std::size_t>(remaining())); }

std::int64_t seek_target(std::int64_t offset, int whence, std::int64_t pos, std::int64_t size) {
    // Any whence other than 1 or 2 counts from the start.
    const std::int64_t origin = whence == 1 ? pos : whence == 2 ? size : 0;
    std::int64_t target;
    if (__builtin_add_overflow(origin, offset, &target))
        throw FormatError("Seek offset " + std::to_string(offset) + " from " + std::to_string(origin) + " overflows");
    return target;
}

// ---- MemoryStream ----

MemoryStream::MemoryStream(SharedBytes data, std::string name) : data_(std::move(data)), name_(std::move(name)) {}

MemoryStream::MemoryStream(Bytes data, std::string name)
    : MemoryStream(std::make_shared<const Bytes>(std::move(data)), std::move(name)) {}

MemoryStream::MemoryStream(std::shared_ptr<const Bytes> data, std::string name)
    : data_(std::move(data)), name_(std::move(name)) {}

// The span is taken afresh at each call, because a buffer that grows may move its memory and
// change its size.
std::span<const std::uint8_t> MemoryStream::data() const {
    if (const auto* run = std::get_if<SharedBytes>(&data_)) return run->bytes();
    return *std::get<std::shared_ptr<const Bytes>>(data_);
}

std::pair<std::size_t, std::size_t> MemoryStream::take(std::size_t n) {
    // A seek may have gone past the end; without this check the subtraction below would wrap to a
    // huge count. Start 0 with count 0 is also valid for the callers' subspan and slice.
    if (pos_ < 0 || pos_ >= size()) return {0, 0};
    const auto start = static_cast<std::size_t>(pos_);
    const std::size_t count = std::min(n, data().size() - start);
    pos_ += static_cast<std::int64_t>(count);
    return {start, count};
}

std::size_t MemoryStream::read_into(std::uint8_t* dst, std::size_t n) {
    const auto [start, count] = take(n);
    // An empty stream may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (count) std::memcpy(dst, data().data() + start, count);
    return count;
}

std::optional<std::span<const std::uint8_t>> MemoryStream::read_view(std::size_t n) {
    const auto [start, count] = take(n);
    return data().subspan(start, count);
}

// The returned run holds a reference to the buffer, whereas the span from read_view owns nothing
// and lasts only as long as the memory behind it.
std::optional<SharedBytes> MemoryStream::read_shared(std::size_t n) {
    const auto [start, count] = take(n);
    if (const auto* run = std::get_if<SharedBytes>(&data_)) return run->slice(start, count);
    return SharedBytes(std::get<std::shared_ptr<const Bytes>>(data_), start, count);
}

void MemoryStream::seek(std::int64_t offset, int whence) {
    const std::int64_t target = seek_target(offset, whence, pos_, size());
    if (target < 0) throw FormatError("Seek to negative position " + std::to_string(target));
    pos_ = target;
}

// ---- FileStream ----

namespace {

// Opens `path` for reading without waiting: opening a named pipe blocks
// until a writer appears, so the descriptor is made non-blocking, checked to
// be a regular file (a stream needs its size and seeks) and only then made
// blocking again.
std::FILE* open_regular_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw FileError("Cannot open " + repr(path) + ": " + std::strerror(errno));
    // Closes the descriptor and always throws, so the checks below need no return. The reason text
    // is built from errno before close can change it.
    const auto refuse = [&](const std::string& reason) {
        ::close(fd);
        throw FileError("Cannot open " + repr(path) + ": " + reason);
    };
    struct stat status {};
    if (::fstat(fd, &status) != 0) refuse(std::strerror(errno));
    if (!S_ISREG(status.st_mode)) refuse("not a regular file");
    // Only the non-blocking bit is cleared; the other status flags are written back as they were.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) refuse(std::strerror(errno));
    // On success the FILE owns the descriptor and fclose closes both; on failure it is still open,
    // so refuse closes it.
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) refuse(std::strerror(errno));
    return file;
}

}  // namespace

FileStream::FileStream(const std::string& path) : path_(path) {
    file_ = open_regular_file(path);
    if (std::fseek(file_, 0, SEEK_END) != 0) {
        // errno is saved because fclose may overwrite it. The file is closed here since the
        // destructor does not run when a constructor throws.
        const int err = errno;
        std::fclose(file_);
        throw FileError("Cannot read " + repr(path) + ": " + std::strerror(err));
    }
    const long end = std::ftell(file_);
    if (end < 0) {
        const int err = errno;
        std::fclose(file_);
        throw FileError("Cannot read " + repr(path) + ": " + std::strerror(err));
    }
    size_ = end;
    // Puts the handle back at 0, where pos_ starts, which makes the initial file_pos_valid_ of
    // true hold.
    std::rewind(file_);
}

FileStream::~FileStream() {
    if (file_) std::fclose(file_);
}

std::size_t FileStream::read_into(std::uint8_t* dst, std::size_t n) {
    if (pos_ >= size_ || n == 0) return 0;
    // Runs only after a seek that changed the position; sequential reads skip fseek and so keep
    // the C library's read buffer.
    if (!file_pos_valid_) {
        if (std::fseek(file_, static_cast<long>(pos_), SEEK_SET) != 0)
            throw FileError("Cannot seek in " + repr(path_) + ": " + std::strerror(errno));
        file_pos_valid_ = true;
    }
    const std::size_t got = std::fread(dst, 1, n, file_);
    // A short count alone means the end of the file; only the error flag turns it into a failure.
    if (got < n && std::ferror(file_)) throw FileError("Cannot read " + repr(path_) + ": " + std::strerror(errno));
    pos_ += static_cast<std::int64_t>(got);
    return got;
}

void FileStream::seek(std::int64_t offset, int whence) {
    const std::int64_t target = seek_target(offset, whence, pos_, size_);
    if (target < 0) throw FormatError("Seek to negative position " + std::to_string(target));
    // Seeking to the current position leaves the flag alone, so a move still pending from an
    // earlier seek is not lost.
    if (target != pos_) {
        pos_ = target;
        file_pos_valid_ = false;
    }
}

}  // namespace cairn
