/*
 * Decodes an object through its type tree and compares how far the reader got with how many bytes
 * there are. decode_stored does the work and hands a mismatch back beside the value; both
 * decode_whole overloads go through it and turn that mismatch into a throw. decode_data and
 * check_decodes_whole make the same comparison for bytes that the caller supplies.
 */
#include "cairn/whole_object.hpp"

#include "cairn/asset.hpp"
#include "cairn/errors.hpp"
#include "cairn/strings.hpp"
#include "cairn/object_info.hpp"
#include "cairn/type.hpp"
#include "cairn/type_names.hpp"

namespace cairn {

DecodedObject decode_stored(const ObjectInfo& info, SharedBytes stored, NodeShapes* shapes) {
    const auto context = [&] { return info.reading_context(); };
    DecodedObject decoded{.object = {.stored = std::move(stored), .tree = nullptr, .value = {}}, .not_whole = nullptr};
    WholeObject& object = decoded.object;
    std::int64_t described = 0;
    std::int64_t size = 0;
    with_context(context, [&] {
        object.tree = info.type_tree();
        if (shapes) shapes->keep(object.tree);
        BinaryReader reader = info.stored_reader(object.stored);
        DecodeState state(reader.remaining(), shapes);
        object.value = info.read_value(*object.tree, reader, state);
        described = reader.tell();
        size = reader.size();
    });
    // The decoding itself succeeded if this is reached, so the value stays usable and the failure
    // is carried beside it instead of being thrown.
    if (described != size) {
        // Raised in the same context as a decoding failure, and kept.
        try {
            with_context(context, [&]() -> void {
                throw FormatError("The type tree of object " + std::to_string(info.path_id) + " (" +
                                  repr(*object.tree) + ") describes " + std::to_string(described) + " bytes, but " +
                                  std::to_string(size) + " are stored");
            });
        } catch (const Error&) {
            decoded.not_whole = std::current_exception();
        }
    }
    return decoded;
}

WholeObject decode_whole(const ObjectInfo& info, SharedBytes stored) {
    DecodedObject decoded = decode_stored(info, std::move(stored));
    // Thrown before the object is moved out, so a caller never receives one that its tree
    // describes only in part.
    if (decoded.not_whole) std::rethrow_exception(decoded.not_whole);
    return std::move(decoded.object);
}

WholeObject decode_whole(const ObjectInfo& info) {
    // Fetching the bytes gets the same context as decoding them, so a failure of either step is
    // explained alike.
    return decode_whole(info,
                        with_context([&] { return info.reading_context(); }, [&] { return info.shared_stored(); }));
}

ObjectValue decode_data(const ObjectInfo& info, std::span<const std::uint8_t> data) {
    const std::shared_ptr<const TypeTree> tree = info.type_tree();
    BinaryReader reader = info.stored_reader(SharedBytes::borrowed(data));
    DecodeState state(reader.remaining());
    state.resolves_streams = false;
    ObjectValue value = info.read_value(*tree, reader, state);
    // read_value returns normally when the tree ends early, say after 90 of 100 bytes; only this
    // comparison notices the rest.
    if (reader.tell() != reader.size()) {
        throw FormatError("the " + std::string(type_name(*tree)) + " type tree reads " + std::to_string(reader.tell()) +
                          " of its " + std::to_string(reader.size()) + " bytes");
    }
    return value;
}

void check_decodes_whole(const ObjectInfo& info, std::span<const std::uint8_t> data) { decode_data(info, data); }

std::string object_title(const ObjectInfo& info) {
    std::string text = ascii_lower(UnityClass(info.class_id));
    // A failed tree lookup or name read only drops the name, so that making a title for a message
    // does not raise an Error of its own here.
    try {
        if (const auto name = info.read_leading_field(*info.type_tree(), "m_Name")) text += " " + repr(*name);
    } catch (const Error&) {
        // Named by its path ID alone.
    }
    return text + " (path ID " + std::to_string(info.path_id) + ")";
}

}  // namespace cairn
