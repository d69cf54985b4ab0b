// Decoding only the fields of objects that a caller reads. The whole object
// is still walked by its type tree, with every check the decoder makes, so
// that an object decodes here exactly when it decodes whole; but only the
// wanted fields become values. Everything else is read past: a field of
// fixed size in one step, an array of such elements in one step, the rest
// node by node without building anything. Or, for a caller that reads the
// wanted fields' bytes itself, the walk builds no values at all and tells
// where the wanted fields lie.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cairn/object_info.hpp"
#include "cairn/shared_bytes.hpp"
#include "cairn/value.hpp"

namespace cairn {

class TypeTree;

// A field by its names from the root down ({"m_CompressedMesh",
// "m_Vertices"}); the field is decoded whole, with everything below it.
using FieldPath = std::vector<std::string>;

// A wanted field as a walk that builds no values found it in an object's
// stored bytes.
struct LocatedField {
    // The field's node; null when the object has no field at the path (or
    // the walk meets a node on the way that is not a record of fields).
    const TypeTree* node = nullptr;
    // Where the field's bytes start, and where the walk went on after it,
    // from the object's first byte.
    std::int64_t start = 0;
    std::int64_t end = 0;
    // For a field that the walk decodes rather than reads past (a number, a
    // string, a pointer, a record whose wrapper looks up a file such as
    // streamed data's): its value, as decode gives it.
    ObjectValue value;
};

class SelectedFields {
public:
    explicit SelectedFields(std::vector<FieldPath> wanted);
    ~SelectedFields();
    SelectedFields(const SelectedFields&) = delete;
    SelectedFields& operator=(const SelectedFields&) = delete;

    // The object decoded from its stored bytes as decode_stored decodes it,
    // with the same checks and failures (in the same context), except that
    // records hold only the wanted fields and the records on the way to
    // them; a node that is no record on the way is decoded whole. Like
    // decode_stored, it fails for no tree that describes fewer or more bytes
    // than are stored. The plan for each tree is made once and kept, with
    // the tree, for every later object decoded by it.
    ObjectValue decode(const ObjectInfo& info, SharedBytes stored);
    // The object walked over its stored bytes as decode walks it, with the
    // same checks and failures, but without building the wanted fields'
    // values: where each of them lies, in the order they were wanted. Only
    // fields that are decoded on the walk's way anyway keep their values.
    // A record on the way to a wanted field is walked even where its wrapper
    // would look up the file it names, but that look-up is not made: a
    // caller that needs what it finds, or its failure, decodes the field.
    std::vector<LocatedField> locate(const ObjectInfo& info, const SharedBytes& stored);

    // How the walk treats one node of a tree.
    struct Plan;

private:
    enum class Mode { Decode, Locate };
    const Plan& plan_of(const std::shared_ptr<const TypeTree>& tree, Mode mode);

    std::vector<FieldPath> wanted_;
    NodeShapes shapes_;
    std::unordered_map<const TypeTree*, std::unique_ptr<Plan>> plans_;
    std::unordered_map<const TypeTree*, std::unique_ptr<Plan>> located_plans_;
};

}  // namespace cairn
