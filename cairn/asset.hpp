// A serialized asset file: one member of a bundle, or a plain file on disk.
// The creator sets where its bytes are read (_buf, _buf_ofs); the header and
// tables are parsed on first use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cairn/utils.hpp"

namespace cairn {

class AssetBundle;
class UnityEnvironment;

class Asset {
public:
    Asset() = default;
    Asset(const Asset&) = delete;
    Asset& operator=(const Asset&) = delete;

    // The asset of the next file of a bundle, read from `stream`: the block
    // storage (UnityFS) or the bundle file's reader (UnityRaw, UnityWeb).
    static std::shared_ptr<Asset> from_bundle(AssetBundle& bundle, std::shared_ptr<ByteStream> stream);

    // The reader through which every byte of this file is read.
    std::shared_ptr<BinaryReader> _buf;
    // Base offset: the position in _buf where this file begins.
    std::int64_t _buf_ofs = 0;
    // Node name (UnityFS), entry name (UnityRaw), empty (UnityWeb) or path.
    StringValue name = std::string();
    // The bundle that holds this file; it owns the asset.
    AssetBundle* bundle = nullptr;
    // Resolves references to other files; outlives the asset.
    UnityEnvironment* environment = nullptr;

    // True when the name ends with ".resource" or ".resS"; FormatError when
    // the name is not valid UTF-8.
    bool is_resource() const;
};

}  // namespace cairn
