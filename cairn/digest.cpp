/*
 * Computes SHA-256 through OpenSSL's EVP interface, for bytes in memory or for a file. Both public
 * digest functions take the same path: create a context, feed it, then finish it into hexadecimal
 * text. A file passes through one reused buffer of 1 MiB, so memory use does not grow with its
 * size. OpenSSL failures surface as UnsupportedError, file failures as FileError.
 */
#include "cairn/digest.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "cairn/errors.hpp"

namespace cairn {
namespace {

// The file is read this many bytes at a time.
constexpr std::size_t kPieceSize = std::size_t{1} << 20;

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

DigestContext sha256_context() {
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw UnsupportedError("The SHA-256 digest is not available");
    return context;
}

void update(EVP_MD_CTX* context, std::span<const std::uint8_t> bytes) {
    if (EVP_DigestUpdate(context, bytes.data(), bytes.size()) != 1) throw UnsupportedError("The SHA-256 digest failed");
}

std::string finished(EVP_MD_CTX* context) {
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context, digest.data(), &size) != 1) throw UnsupportedError("The SHA-256 digest failed");
    // The call above sets `size`; for SHA-256 it is 32, so the text has 64 digits and the rest of
    // the array is ignored.
    return lower_hex(std::span(digest.data(), size));
}

[[noreturn]] void unreadable(const std::filesystem::path& path, const std::string& why) {
    throw FileError("Cannot read '" + path.string() + "': " + why);
}

}  // namespace

std::string lower_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        // High half first: 0xAF gives 10, 'a', then 15, 'f'.
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 15]);
    }
    return text;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    const DigestContext context = sha256_context();
    update(context.get(), bytes);
    return finished(context.get());
}

FileDigest sha256_of_file(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) unreadable(path, "file not found");
    // Checked before opening, since opening a pipe without a writer would already block.
    if (!std::filesystem::is_regular_file(status)) unreadable(path, "not a regular file");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) unreadable(path, std::strerror(errno));
    // From here on the descriptor is closed on return and on a throw alike.
    const std::unique_ptr<int, void (*)(int*)> closing(new int(fd), [](int* held) {
        ::close(*held);
        delete held;
    });
    const DigestContext context = sha256_context();
    std::vector<std::uint8_t> piece(kPieceSize);
    FileDigest digest;
    for (;;) {
        const ssize_t got = ::read(fd, piece.data(), piece.size());
        // A signal interrupted the read before it delivered anything, so it is simply repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) unreadable(path, std::strerror(errno));
        if (got == 0) break;
        // A read may fill only part of the buffer; what lies beyond `got` is left from an earlier
        // piece and must stay out of the digest.
        update(context.get(), std::span(piece.data(), std::size_t(got)));
        digest.size += got;
    }
    digest.sha256 = finished(context.get());
    return digest;
}

}  // namespace cairn
