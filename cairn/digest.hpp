// SHA-256 digests, with OpenSSL's libcrypto: what identifies a file's or an
// object's content when a job checks whether a game update changed it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace cairn {

// The bytes in lower-case hexadecimal, two digits each.
std::string lower_hex(std::span<const std::uint8_t> bytes);

// The SHA-256 of `bytes`, in lower-case hexadecimal.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

// What identifies a file's content.
struct FileDigest {
    std::int64_t size = 0;
    // Lower-case hexadecimal.
    std::string sha256;
};

// The size and SHA-256 of the regular file at `path`, read in pieces.
// FileError naming the file and why when it is missing, is no regular file
// (a pipe or a device could block or never end) or cannot be read.
FileDigest sha256_of_file(const std::filesystem::path& path);

}  // namespace cairn
