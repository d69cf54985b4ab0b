// An object decoded from its stored bytes, with the check that its type tree
// describes every one of them. Writing an object anew (re-encoding it, or a
// changed copy of it) needs such a tree: one that describes only part of an
// object cannot write the rest back.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>

#include "cairn/shared_bytes.hpp"
#include "cairn/value.hpp"

namespace cairn {

class NodeShapes;
class ObjectInfo;
class TypeTree;

struct WholeObject {
    // The object's bytes as stored in its asset file.
    SharedBytes stored;
    // The tree that decoded them, and the value, as read() decodes it.
    std::shared_ptr<const TypeTree> tree;
    ObjectValue value;
};

// The object decoded from its stored bytes. FormatError when its tree
// describes fewer or more bytes than are stored; the failures of the tree
// lookup, the read and the decoding otherwise.
WholeObject decode_whole(const ObjectInfo& info);
// The same from the object's stored bytes already read (as stored_bytes()
// gives them), so that a caller holding them reads nothing again.
WholeObject decode_whole(const ObjectInfo& info, SharedBytes stored);

// An object decoded from its stored bytes as read() decodes it, whether or
// not its tree describes all of them: for a caller that reads the value in
// any case and writes it anew only when it is whole.
struct DecodedObject {
    WholeObject object;
    // The failure decode_whole gives when the tree describes fewer or more
    // bytes than are stored; null when it describes them all.
    std::exception_ptr not_whole;
};
// Fails as decode_whole does, except for a tree that does not describe every
// stored byte. Decodings that share `shapes` classify each node of a tree
// once; `shapes` keeps the tree.
DecodedObject decode_stored(const ObjectInfo& info, SharedBytes stored, NodeShapes* shapes = nullptr);

// The data meant for the object decoded whole by its tree, streaming paths
// not looked up: FormatError when the tree describes fewer bytes, the
// failures of the tree lookup and the decoding otherwise.
ObjectValue decode_data(const ObjectInfo& info, std::span<const std::uint8_t> data);

// How a message names an object that is written anew: its class, its name
// when its own bytes give one, and its path ID ("mesh 'oldmech_head' (path
// ID 2)").
std::string object_title(const ObjectInfo& info);

// Checks that `data`, meant to replace the object's bytes, decodes whole by
// the object's tree: FormatError when the tree describes fewer bytes, the
// failures of the tree lookup and the decoding otherwise. Streaming paths in
// the data are not looked up, since the data may name a resource file that
// the object's bundle does not hold (yet).
void check_decodes_whole(const ObjectInfo& info, std::span<const std::uint8_t> data);

}  // namespace cairn
