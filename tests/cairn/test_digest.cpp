/*
 * Checks SHA-256 digests of bytes and of files against known values and each other, and the error
 * for paths that are absent or not regular files.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cairn/digest.hpp"
#include "cairn/errors.hpp"

namespace {

namespace fs = std::filesystem;

// The span borrows the string's memory, so the string must outlive its use.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Digest, Sha256OfBytesAndOfAFileAreTheStandardOnes) {
    EXPECT_EQ(cairn::sha256_hex(bytesOf("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(cairn::sha256_hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // A file longer than one piece read.
    const fs::path file = fs::temp_directory_path() / ("digest-" + std::to_string(::getpid()));
    // 1048583 bytes: power-of-two pieces of 8 bytes or more leave a short last one.
    const std::string content((std::size_t{1} << 20) + 7, 'x');
    // The temporary stream closes as this statement ends, so the content is flushed before the
    // file is hashed.
    std::ofstream(file, std::ios::binary) << content;
    const cairn::FileDigest digest = cairn::sha256_of_file(file);
    EXPECT_EQ(digest.size, std::int64_t(content.size()));
    EXPECT_EQ(digest.sha256, cairn::sha256_hex(bytesOf(content)));
    fs::remove(file);
}

TEST(Digest, AFileThatCannotBeReadWholeIsAFileErrorNamingIt) {
    const fs::path folder = fs::temp_directory_path();
    const fs::path pipe = folder / ("digest-pipe-" + std::to_string(::getpid()));
    // Opening a pipe without a writer normally blocks, so a reader that opens before checking the
    // type would hang here.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const auto& [path, why] : {std::pair{folder / "digest-absent", "file not found"},
                                    std::pair{pipe, "not a regular file"}, std::pair{folder, "not a regular file"}}) {
        try {
            cairn::sha256_of_file(path);
            ADD_FAILURE() << path;
        } catch (const cairn::FileError& failure) {
            EXPECT_EQ(std::string(failure.what()), "Cannot read '" + path.string() + "': " + why);
        }
    }
    fs::remove(pipe);
}

}  // namespace
