#include "cairn/whole_object.hpp"

#include "cairn/asset.hpp"
#include "cairn/errors.hpp"
#include "cairn/object_info.hpp"

namespace cairn {

std::shared_ptr<const Bytes> stored_bytes(const ObjectInfo& info) {
    BinaryReader& source = *info.asset->_buf;
    source.seek(info.asset->_buf_ofs + info.data_offset);
    return std::make_shared<const Bytes>(source.read_exact(info.size));
}

WholeObject decode_whole(const ObjectInfo& info) {
    WholeObject object{.stored = stored_bytes(info), .tree = info.type_tree(), .value = {}};
    // Decoded as read() decodes: little-endian, alignment counted from the
    // object's first byte.
    BinaryReader reader(std::make_shared<MemoryStream>(object.stored, info.asset->_buf->name()), Endian::Little);
    object.value = info.read_value(*object.tree, reader);
    if (reader.tell() != reader.size()) {
        throw FormatError("The type tree of object " + std::to_string(info.path_id) + " (" + repr(*object.tree) +
                          ") describes " + std::to_string(reader.tell()) + " bytes, but " +
                          std::to_string(reader.size()) + " are stored");
    }
    return object;
}

}  // namespace cairn
