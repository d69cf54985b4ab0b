// An object decoded from its stored bytes, with the check that its type tree
// describes every one of them. Writing an object anew (re-encoding it, or a
// changed copy of it) needs such a tree: one that describes only part of an
// object cannot write the rest back.
#pragma once

#include <memory>

#include "cairn/shared_bytes.hpp"
#include "cairn/value.hpp"

namespace cairn {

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

}  // namespace cairn
