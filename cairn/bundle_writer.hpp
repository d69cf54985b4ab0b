// Writes a loaded UnityFS bundle back out with some objects' data replaced,
// verifies the result by reading it back, and only then puts it in place.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cairn/assetbundle.hpp"

namespace cairn {

// How the written bundle's data blocks are compressed.
enum class WriteCompression {
    lz4hc,  // 128 KiB chunks, compressed on all cores: the engine's chunk-based bundles
    lz4,    // the same chunks, faster and larger
    lzma,   // one stream, as the engine writes LZMA bundles
    none,
    keep,  // the donor's kind
};

// The kind a name ("lz4hc", "lz4", "lzma", "none", "keep") stands for.
std::optional<WriteCompression> write_compression_named(std::string_view name);
// The names above, separated by ", ", for messages.
std::string write_compression_names();
// The name of `kind`, as write_compression_named takes it.
std::string_view write_compression_name(WriteCompression kind);

// New data for one object: the serialized file (node name), the object's path
// ID, the type ID the edit expects it to have, and the bytes that replace its
// data. The bytes stay the caller's and must live until the write returns.
struct Replacement {
    std::string file;
    std::int64_t path_id = 0;
    std::int32_t type_id = 0;
    std::span<const std::uint8_t> data;
    // Bytes the object streams from a resource node of the bundle (a
    // texture's image), or none. `data` then holds an m_StreamData whose path
    // names that node (by its name in the donor or in the written bundle);
    // the writer puts the bytes into the node and sets m_StreamData's offset
    // and size to where they land (see place_streamed_data).
    std::span<const std::uint8_t> streamed = {};
};
using Replacements = std::vector<Replacement>;

// New names of the bundle's nodes, by their names in the donor.
using NodeNames = std::map<std::string, std::string>;

struct WriteProgress {
    enum class Stage { Writing, Verifying };
    Stage stage;
    // Bytes of decoded data done and in all, for the stage.
    std::int64_t done;
    std::int64_t total;
};

struct WriteOptions {
    WriteCompression compression = WriteCompression::lz4hc;
    // Threads that compress LZ4 chunks; 0 for one per core.
    unsigned threads = 0;
    // Called from the writing thread as the work goes on.
    std::function<void(const WriteProgress&)> progress;
    // When set to true (from any thread), the write stops soon after and
    // leaves nothing behind.
    const std::atomic<bool>* stop = nullptr;
    // The nodes that take another name in the written bundle. A serialized
    // file's references to another file of the bundle follow its new name.
    NodeNames node_names;
    // Called with the written file once it has been read back and compared,
    // before it is put in place; what it throws refuses the write.
    std::function<void(const std::filesystem::path&)> check_written;
};

struct WriteReport {
    std::filesystem::path path;
    // Objects in all serialized files, and how many got new data.
    std::size_t objects = 0;
    std::size_t replaced = 0;
    std::int64_t file_size = 0;
    // The stop flag ended the write; nothing was written.
    bool stopped = false;

    // "N objects, M replaced, verified".
    std::string summary() const;
};

// Writes `donor` to `out` with the replacements applied: every serialized
// file keeps its objects in their order, each starting at a multiple of 8
// from its data offset, with its object table and file size updated; every
// other byte of the files is kept, and so are the nodes' flags and order,
// their names (but for those the options rename) and the container's header. The data blocks are compressed as the
// options say, the directory as the donor's is.
//
// The bundle goes to a temporary file beside `out`, is read back and compared
// object by object with what it must hold, and only then replaces `out`. Any
// failure leaves `out` as it was and no temporary file behind.
//
// Refused before anything is written: a donor that is not UnityFS
// (UnsupportedError), `out` naming the donor's own file (FileError), a file
// name the bundle lacks or a path ID its file lacks (NotFoundError), an
// edit whose type ID is not the object's, a second edit for one object, or
// new data that does not decode whole by the object's own type tree
// (FormatError, naming the object and what did not fit); a node name to
// change that the bundle lacks (NotFoundError), a new name that another
// node holds or that is empty (FormatError), or a reference to a renamed
// file whose new name is not as long as the old (UnsupportedError); streamed
// bytes whose m_StreamData names no resource node of the bundle
// (NotFoundError) or new data without an m_StreamData (FormatError).
//
// Streamed bytes go into the resource node their m_StreamData names (see
// place_streamed_data), every other byte of it kept where it was; the node
// is read back and compared piece by piece like the serialized files.
WriteReport write_bundle(const AssetBundle& donor, const Replacements& replacements, const std::filesystem::path& out,
                         const WriteOptions& options = {});

}  // namespace cairn
