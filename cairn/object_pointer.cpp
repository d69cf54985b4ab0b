// Following decoded pointers to the objects they name, in the same asset
// file or, through the asset's references, in another.
#include <variant>

#include "cairn/asset.hpp"
#include "cairn/errors.hpp"
#include "cairn/value.hpp"
#include "cairn/object_info.hpp"

namespace cairn {

// source_asset must be set beforehand, since it decides the width of the path ID.
void ObjectPointer::load(BinaryReader& reader) {
    file_id = reader.read_int();
    path_id = source_asset->read_id(reader);
}

Asset& ObjectPointer::asset() const {
    const auto& refs = source_asset->asset_refs;
    // The file ID is used directly as an index: with 3 references, 0 to 2 are valid.
    if (file_id < 0 || static_cast<std::size_t>(file_id) >= refs.size()) {
        throw NotFoundError("File ID " + std::to_string(file_id) + " of " + repr(*this) + " is outside the " +
                            std::to_string(refs.size()) + " entries of the references of " + repr(source_asset->name));
    }
    const auto& entry = refs[static_cast<std::size_t>(file_id)];
    // An entry is either an asset at hand or a reference that is resolved only when a pointer
    // needs it.
    if (const auto* self = std::get_if<Asset*>(&entry)) return **self;
    Asset* target = std::get<AssetRef>(entry).resolve();
    if (!target) throw NotFoundError("Reference " + std::to_string(file_id) + " of " + repr(*this) + " names no file");
    return *target;
}

// The result refers into the target asset's own table, so it must not outlive that asset.
ObjectInfo& ObjectPointer::object() const {
    Asset& target = asset();
    if (ObjectInfo* found = target.objects().find(path_id)) return *found;
    throw NotFoundError("No object with path ID " + std::to_string(path_id) + " in " + repr(target.name) + " for " +
                        repr(*this));
}

// Nothing is cached here: each call looks the object up and decodes it again.
ObjectValue ObjectPointer::resolve() const { return object().read(); }

}  // namespace cairn
