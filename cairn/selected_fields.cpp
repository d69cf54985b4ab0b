#include "cairn/selected_fields.hpp"

#include <algorithm>
#include <array>

#include "cairn/errors.hpp"
#include "cairn/tree_walk.hpp"
#include "cairn/type.hpp"
#include "cairn/type_names.hpp"

namespace cairn {

struct SelectedFields::Plan {
    enum class Action {
        // Decoded whole, as the decoder decodes it.
        Decode,
        // A record of which only some fields are wanted: built from those.
        Select,
        // Read past without a value: a record's or pair's fields one by one,
        // an array's count and elements, or (Discard) any other node by
        // decoding it and dropping the value.
        SkipFields,
        SkipArray,
        Discard,
    };
    Action action = Action::Discard;
    const TypeTree* node = nullptr;
    const NodeShape* shape = nullptr;
    // The field name the value takes in its record.
    std::string name;
    // Select and SkipFields: one plan per child. SkipArray: the element's,
    // when the array node has one.
    std::vector<Plan> children;
    // SkipArray: the array node (the node or its first child) and a lower
    // bound of the bytes one element takes.
    const TypeTree* array = nullptr;
    std::int64_t element_min_bytes = 0;
    // SkipArray: whether the elements are bytes, read past as one run.
    bool byte_elements = false;
    // For a node that is read past: the bytes it takes from a position of
    // each remainder modulo 4 (the unit of alignment), or -1 when that
    // depends on the data or the walk fails there; and the values and
    // levels of nesting it counts against the decoding's limits.
    std::array<std::int64_t, 4> fixed_bytes{-1, -1, -1, -1};
    std::int64_t values = 1;
    unsigned height = 1;
    // When locating: the place among the wanted fields of a node that is
    // wanted, else -1.
    int located = -1;
    // For the first of a run of sibling fields that are each read past in
    // one step (and none located): how many they are, and what they take
    // together, as fixed_bytes, values and height give it for one node.
    std::size_t run_length = 1;
    std::array<std::int64_t, 4> run_bytes{-1, -1, -1, -1};
    std::int64_t run_values = 0;
    unsigned run_height = 0;

    bool is_kept() const { return action == Action::Decode || action == Action::Select; }
    // Whether every element of an array of this element node takes the
    // same bytes, starting where the first one starts.
    bool repeats_from(std::int64_t remainder) const {
        const std::int64_t bytes = fixed_bytes[remainder];
        return bytes >= 0 && (bytes % 4 == 0 || std::ranges::all_of(fixed_bytes, [&](auto b) { return b == bytes; }));
    }
};

namespace {

using Plan = SelectedFields::Plan;
using Action = Plan::Action;

constexpr std::int64_t kAlignment = 4;

std::int64_t aligned(std::int64_t position) { return (position + kAlignment - 1) / kAlignment * kAlignment; }

// What a node takes from remainder `start` as the decoder reads it, or -1.
// `body` gives the bytes of the node's value from a position, or -1.
template <class Body>
std::int64_t fixed_from(const TypeTree& node, std::int64_t start, Body&& body) {
    const std::int64_t end = body(start);
    if (end < 0) return -1;
    if (node.size > 0 && end - start < node.size) return -1;  // the walk fails there
    return (node.post_align() ? aligned(end) : end) - start;
}

void plan_fixed_bytes(Plan& plan) {
    const TypeTree& node = *plan.node;
    const NodeShape& shape = *plan.shape;
    for (std::int64_t start = 0; start < kAlignment; ++start) {
        if (plan.action == Action::Discard && shape.kind == NodeShape::Kind::Primitive &&
            shape.primitive->kind != Primitive::String) {
            const bool aligns_first =
                shape.primitive->kind == Primitive::Float || shape.primitive->kind == Primitive::Double;
            plan.fixed_bytes[start] = fixed_from(node, start, [&](std::int64_t at) {
                return (aligns_first ? aligned(at) : at) + shape.primitive->min_bytes;
            });
        } else if (plan.action == Action::SkipFields &&
                   (shape.kind != NodeShape::Kind::Pair || node.children.size() == 2)) {
            plan.fixed_bytes[start] = fixed_from(node, start, [&](std::int64_t at) -> std::int64_t {
                for (const Plan& child : plan.children) {
                    const std::int64_t bytes = child.fixed_bytes[at % kAlignment];
                    if (bytes < 0) return -1;
                    at += bytes;
                }
                return at;
            });
        }
    }
    for (const Plan& child : plan.children) {
        plan.values += child.values;
        plan.height = std::max(plan.height, child.height + 1);
    }
}

// Marks each run of two or more of the plan's children that are read past
// in one step each, so that the walk reads past all of them in one.
void plan_runs(Plan& plan) {
    const auto joins_run = [](const Plan& child) {
        return child.located < 0 && std::ranges::any_of(child.fixed_bytes, [](std::int64_t b) { return b >= 0; });
    };
    std::vector<Plan>& children = plan.children;
    for (std::size_t first = 0; first < children.size();) {
        std::size_t end = first;
        while (end < children.size() && joins_run(children[end])) ++end;
        if (end - first >= 2) {
            Plan& head = children[first];
            head.run_length = end - first;
            for (std::int64_t start = 0; start < kAlignment; ++start) {
                std::int64_t at = start;
                for (std::size_t k = first; k < end && at >= 0; ++k) {
                    const std::int64_t bytes = children[k].fixed_bytes[at % kAlignment];
                    at = bytes < 0 ? -1 : at + bytes;
                }
                head.run_bytes[start] = at < 0 ? -1 : at - start;
            }
            for (std::size_t k = first; k < end; ++k) {
                head.run_values += children[k].values;
                head.run_height = std::max(head.run_height, children[k].height);
            }
        }
        first = std::max(end, first + 1);
    }
}

// What is wanted at or below a node: the rest of a wanted path from there
// (empty for the node itself) and the path's place among the wanted ones.
struct WantedBelow {
    FieldPath rest;
    std::size_t index = 0;
};

// Every path that continues below a child named `name`, without that name.
std::vector<WantedBelow> paths_below(const std::vector<WantedBelow>& paths, std::string_view name) {
    std::vector<WantedBelow> below;
    for (const WantedBelow& path : paths)
        if (!path.rest.empty() && path.rest.front() == name)
            below.push_back({FieldPath(path.rest.begin() + 1, path.rest.end()), path.index});
    return below;
}

// Whether a node is read past field by field. A wrapper that looks up a
// file is left to the decoder, which does that while making it; any other
// wrapper only holds its record.
bool skips_fields(const NodeShape& shape) {
    return (shape.kind == NodeShape::Kind::Record && !shape.looks_up_file) || shape.kind == NodeShape::Kind::Pair;
}

class Planner {
public:
    // `locating`: the wanted nodes are read past like any other and marked,
    // instead of decoded.
    Planner(NodeShapes& shapes, bool locating) : shapes_(shapes), locating_(locating) {}

    // The plan of a node with the paths wanted below it (an empty path
    // wants the node itself).
    Plan plan(const TypeTree& node, const std::vector<WantedBelow>& paths, unsigned depth) {
        const auto wanted = std::ranges::find_if(paths, [](const WantedBelow& path) { return path.rest.empty(); });
        if (locating_ && wanted != paths.end()) {
            Plan plan = this->plan(node, {}, depth);
            plan.located = static_cast<int>(wanted->index);
            return plan;
        }
        Plan plan;
        plan.node = &node;
        plan.shape = &shapes_.of(node);
        plan.name = std::string(field_name(node));
        const NodeShape& shape = *plan.shape;
        // Deeper than a decoding may nest, the decoder itself fails.
        if (wanted != paths.end() || depth > TypeTree::max_depth) {
            plan.action = wanted != paths.end() ? Action::Decode : Action::Discard;
            return plan;
        }
        if (!paths.empty() && locating_) {
            // On the way to a located node: read past field by field, never
            // in one step, so that the walk comes by the located node; a
            // wrapper that looks up a file too, without the look-up.
            if (shape.kind != NodeShape::Kind::Record) return this->plan(node, {}, depth);
            plan.action = Action::SkipFields;
            plan_children(plan, paths, depth);
            plan_runs(plan);
            plan_fixed_bytes(plan);
            plan.fixed_bytes.fill(-1);
            return plan;
        }
        if (!paths.empty()) {
            plan.action = shape.kind == NodeShape::Kind::Record ? Action::Select : Action::Decode;
            if (plan.action == Action::Select) plan_children(plan, paths, depth);
            return plan;
        }
        if (skips_fields(shape)) {
            plan.action = Action::SkipFields;
            plan_children(plan, {}, depth);
            plan_runs(plan);
        } else if (shape.kind == NodeShape::Kind::Array) {
            plan.action = Action::SkipArray;
            plan.array = shape.array;
            plan.element_min_bytes = shapes_.of(*shape.array).element_min_bytes;
            if (shape.array->children.size() >= 2) {
                plan.byte_elements = is_byte_element(shape.array->children[1]);
                plan.children.push_back(this->plan(shape.array->children[1], {}, depth + 1));
            }
        }
        plan_fixed_bytes(plan);
        return plan;
    }

private:
    void plan_children(Plan& plan, const std::vector<WantedBelow>& paths, unsigned depth) {
        plan.children.reserve(plan.node->children.size());
        for (const TypeTree& child : plan.node->children)
            plan.children.push_back(this->plan(child, paths_below(paths, field_name(child)), depth + 1));
    }

    NodeShapes& shapes_;
    bool locating_;
};

// One object's walk by a plan.
class Walk {
public:
    // `reader` reads `bytes`, from their start. `found`, when locating,
    // gets the located nodes by their places.
    Walk(const ObjectInfo& info, BinaryReader& reader, std::span<const std::uint8_t> bytes, DecodeState& state,
         std::vector<LocatedField>* found = nullptr)
        : info_(info), reader_(reader), bytes_(bytes), state_(state), found_(found) {}

    ObjectValue value(const Plan& plan) {
        switch (plan.action) {
        case Action::Decode: return decoded(plan);
        case Action::Select: return select(plan);
        default: skip(plan); return {};
        }
    }

private:
    const ObjectInfo& info_;
    BinaryReader& reader_;
    // The walk keeps its position itself, reading past fields and reading
    // counts in the bytes, and hands it to the reader only for what the
    // decoder reads or checks there.
    std::span<const std::uint8_t> bytes_;
    std::int64_t at_ = 0;
    DecodeState& state_;
    std::vector<LocatedField>* found_;

    std::int64_t remainder() const { return at_ % kAlignment; }
    std::int64_t remaining() const { return std::max<std::int64_t>(0, std::int64_t(bytes_.size()) - at_); }

    // `read`() at the walk's position through the reader.
    template <class Read>
    decltype(auto) through_reader(Read&& read) {
        reader_.seek(at_);
        decltype(auto) result = read();
        at_ = reader_.tell();
        return result;
    }

    ObjectValue decoded(const Plan& plan) {
        return through_reader([&] { return info_.read_value(*plan.node, reader_, state_); });
    }

    // An array's element count; short data fails as the reader fails.
    std::uint32_t read_count() {
        if (remaining() < 4) return through_reader([&] { return reader_.read_uint(); });
        const auto* p = bytes_.data() + at_;
        at_ += 4;
        return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
    }

    ObjectValue select(const Plan& plan) {
        const tree_walk::NestingGuard nesting(state_, *plan.node);
        const std::int64_t start = at_;
        ValueRecord record;
        for (const Plan& child : plan.children) {
            if (!child.is_kept()) {
                skip(child);
            } else if (plan.shape->distinct_child_names) {
                record.append(child.name, value(child));
            } else {
                record.set(child.name, value(child));
            }
        }
        ObjectValue result = info_.record_value(*plan.shape, std::move(record), state_);
        finish(*plan.node, start, plan.node->post_align());
        return result;
    }

    void skip(const Plan& plan) {
        if (plan.located < 0) return read_past(plan);
        LocatedField& field = (*found_)[static_cast<std::size_t>(plan.located)];
        field.node = plan.node;
        field.start = at_;
        if (plan.action == Action::Discard)
            field.value = decoded(plan);
        else
            read_past(plan);
        field.end = at_;
    }

    void read_past(const Plan& plan) {
        if (skip_fixed(plan, 1)) return;
        switch (plan.action) {
        case Action::SkipFields: {
            const tree_walk::NestingGuard nesting(state_, *plan.node);
            const std::int64_t start = at_;
            if (plan.shape->kind == NodeShape::Kind::Pair) tree_walk::check_pair(*plan.node);
            skip_children(plan);
            finish(*plan.node, start, plan.node->post_align());
            return;
        }
        case Action::SkipArray: {
            const tree_walk::NestingGuard nesting(state_, *plan.node);
            const std::int64_t start = at_;
            skip_elements(plan);
            finish(*plan.node, start, plan.node->post_align() || plan.array->post_align());
            return;
        }
        default: decoded(plan); return;
        }
    }

    void skip_children(const Plan& plan) {
        const std::vector<Plan>& children = plan.children;
        for (std::size_t at = 0; at < children.size();) {
            const Plan& child = children[at];
            if (child.run_length > 1 && skip_steps(child.run_bytes, child.run_values, child.run_height, 1)) {
                at += child.run_length;
            } else {
                skip(child);
                ++at;
            }
        }
    }

    void skip_elements(const Plan& plan) {
        // An array node without its element node fails as the decoder fails.
        tree_walk::array_element(*plan.array);
        const std::uint32_t count = read_count();
        // A run of bytes ends with the data, as the decoder reads it.
        if (plan.byte_elements) {
            at_ += std::min<std::int64_t>(count, remaining());
            return;
        }
        if (count == 0) return;
        // A count that the bytes left cannot hold fails as the decoder fails.
        if (plan.element_min_bytes > 0 && count > remaining() / plan.element_min_bytes)
            through_reader([&] { return tree_walk::check_element_count(reader_, count, plan.element_min_bytes); });
        const Plan& each = plan.children.front();
        if (each.repeats_from(remainder()) && skip_fixed(each, count)) return;
        for (std::uint32_t i = 0; i < count; ++i) skip(each);
    }

    // Reads past `count` nodes of the plan in one step when each takes the
    // same fixed bytes from here and all of them stay within the data and
    // the decoding's limits; otherwise reads nothing, so that the node by
    // node walk meets whatever failure there is where the decoder meets it.
    bool skip_fixed(const Plan& plan, std::uint32_t count) {
        return skip_steps(plan.fixed_bytes, plan.values, plan.height, count);
    }

    // The same for `count` times what takes `fixed` bytes, `values` values
    // and `height` levels of nesting.
    bool skip_steps(const std::array<std::int64_t, 4>& fixed, std::int64_t values, unsigned height,
                    std::uint32_t count) {
        const std::int64_t bytes = fixed[remainder()];
        if (bytes < 0 || state_.depth + height > TypeTree::max_depth + 1) return false;
        if (count > state_.values_left / values) return false;
        if (bytes > 0 && count > remaining() / bytes) return false;
        state_.values_left -= count * values;
        at_ += count * bytes;
        return true;
    }

    void finish(const TypeTree& node, std::int64_t start, bool align_after) {
        tree_walk::check_bytes_read(node, at_ - start);
        if (align_after) at_ = aligned(at_);
    }
};

}  // namespace

SelectedFields::SelectedFields(std::vector<FieldPath> wanted) : wanted_(std::move(wanted)) {}

SelectedFields::~SelectedFields() = default;

const SelectedFields::Plan& SelectedFields::plan_of(const std::shared_ptr<const TypeTree>& tree, Mode mode) {
    auto& plan = (mode == Mode::Locate ? located_plans_ : plans_)[tree.get()];
    if (!plan) {
        shapes_.keep(tree);
        std::vector<WantedBelow> wanted;
        for (std::size_t index = 0; index < wanted_.size(); ++index) wanted.push_back({wanted_[index], index});
        plan = std::make_unique<Plan>(Planner(shapes_, mode == Mode::Locate).plan(*tree, wanted, 0));
    }
    return *plan;
}

ObjectValue SelectedFields::decode(const ObjectInfo& info, SharedBytes stored) {
    return with_context([&] { return info.reading_context(); },
                        [&] {
                            const Plan& plan = plan_of(info.type_tree(), Mode::Decode);
                            BinaryReader reader = info.stored_reader(stored);
                            DecodeState state(reader.remaining(), &shapes_);
                            return Walk(info, reader, stored.bytes(), state).value(plan);
                        });
}

std::vector<LocatedField> SelectedFields::locate(const ObjectInfo& info, const SharedBytes& stored) {
    return with_context([&] { return info.reading_context(); },
                        [&] {
                            const Plan& plan = plan_of(info.type_tree(), Mode::Locate);
                            BinaryReader reader = info.stored_reader(stored);
                            DecodeState state(reader.remaining(), &shapes_);
                            std::vector<LocatedField> found(wanted_.size());
                            Walk(info, reader, stored.bytes(), state, &found).value(plan);
                            return found;
                        });
}

}  // namespace cairn
