#include "cairn/whole_object.hpp"

#include "cairn/asset.hpp"
#include "cairn/errors.hpp"
#include "cairn/object_info.hpp"
#include "cairn/type.hpp"
#include "cairn/type_names.hpp"

namespace cairn {

namespace {

WholeObject decode_stored(const ObjectInfo& info, SharedBytes stored) {
    WholeObject object{.stored = std::move(stored), .tree = info.type_tree(), .value = {}};
    BinaryReader reader = info.stored_reader(object.stored);
    object.value = info.read_value(*object.tree, reader);
    if (reader.tell() != reader.size()) {
        throw FormatError("The type tree of object " + std::to_string(info.path_id) + " (" + repr(*object.tree) +
                          ") describes " + std::to_string(reader.tell()) + " bytes, but " +
                          std::to_string(reader.size()) + " are stored");
    }
    return object;
}

}  // namespace

WholeObject decode_whole(const ObjectInfo& info) {
    return with_context([&] { return info.reading_context(); },
                        [&] { return decode_stored(info, info.shared_stored()); });
}

WholeObject decode_whole(const ObjectInfo& info, SharedBytes stored) {
    return with_context([&] { return info.reading_context(); }, [&] { return decode_stored(info, std::move(stored)); });
}

void check_decodes_whole(const ObjectInfo& info, std::span<const std::uint8_t> data) {
    const std::shared_ptr<const TypeTree> tree = info.type_tree();
    BinaryReader reader = info.stored_reader(SharedBytes::borrowed(data));
    DecodeState state(reader.remaining());
    state.resolves_streams = false;
    info.read_value(*tree, reader, state);
    if (reader.tell() != reader.size()) {
        throw FormatError("the " + std::string(type_name(*tree)) + " type tree reads " + std::to_string(reader.tell()) +
                          " of its " + std::to_string(reader.size()) + " bytes");
    }
}

}  // namespace cairn
