/*
 * Gives a bundle a new identity: it plans new names for serialized files, objects and container
 * keys, and new hashes for the bone paths those names are part of. Planner settles the node names
 * first, then gathers bone hashes from every serialized file, and then goes through the objects,
 * because that last step looks up both results. An object is decoded and encoded again only when a
 * search of its raw bytes, or a mesh's possible bone hashes, gives a reason to. The plan consists
 * of node names and replacements, with the newly encoded bytes kept beside them.
 * write_renamed_bundle passes it to write_bundle and hooks in IdentityCheck, which loads the
 * written bundle and refuses it if an old identity is left.
 */
#include "cairn/bundle_rename.hpp"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

#include "cairn/bundle_layout.hpp"
#include "cairn/class_ids.hpp"
#include "cairn/engine/object.hpp"
#include "cairn/environment.hpp"
#include "cairn/digest.hpp"
#include "cairn/errors.hpp"
#include "cairn/object_encoder.hpp"
#include "cairn/strings.hpp"
#include "cairn/whole_object.hpp"

namespace cairn {

namespace {

// The classes whose m_Name takes the new name.
bool has_renamed_name(std::int32_t class_id) {
    return class_id == class_ids::game_object || class_id == class_ids::material || class_id == class_ids::texture_2d ||
           class_id == class_ids::mesh || class_id == class_ids::asset_bundle;
}

// Serialized files whose names do not start with this, in whatever case, keep their names;
// renamed_file_name puts it before every name it makes.
constexpr std::string_view kFilePrefix = "CAB-";
// A bone's path is followed this many game objects up from the bone; the
// engine's paths run from the skeleton's root, far fewer levels deep.
constexpr std::size_t kMaxBonePathDepth = 64;

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
// These cover ASCII letters alone and leave other bytes as they are, so UTF-8 sequences survive
// and lengths do not change.
char to_upper(char c) { return is_lower(c) ? static_cast<char>(c - 32) : c; }
char to_lower(char c) { return is_upper(c) ? static_cast<char>(c + 32) : c; }

// `text` in the case of `pattern` where that is plain: all upper, all lower
// or capitalised; as it stands otherwise.
std::string in_case_of(std::string_view pattern, std::string_view text) {
    // Digits and signs count as neither case. A pattern without letters, or a mixed one such as
    // "fOx", therefore leaves the text as it was given.
    const bool any_upper = std::ranges::any_of(pattern, is_upper);
    const bool any_lower = std::ranges::any_of(pattern, is_lower);
    std::string out(text);
    if (any_upper && !any_lower) {
        std::ranges::transform(out, out.begin(), to_upper);
    } else if (any_lower && !any_upper) {
        out = ascii_lower(out);
    } else if (any_upper && is_upper(pattern.front()) && std::ranges::none_of(pattern.substr(1), is_upper)) {
        // With the pattern "Fox" the text "wOLF" becomes "Wolf". The branch's test asks for an
        // upper-case letter first, so front() is not called on an empty pattern.
        out = ascii_lower(out);
        if (!out.empty()) out.front() = to_upper(out.front());
    }
    return out;
}

// The new name in the case pattern of `occurrence`, a match of the old name.
std::string new_name_like(std::string_view occurrence, const BundleRename& rename) {
    const std::string_view old_name = rename.old_name;
    const std::string_view new_name = rename.new_name;
    std::size_t head = 0;
    // The part both names begin with is copied from the occurrence, and just the differing middle
    // takes a new case. With "red_fox" renamed to "red_wolf", the occurrence "Red_FOX" shares 4
    // characters, and its rest "FOX" turns "wolf" into "WOLF", which gives "Red_WOLF".
    while (head < old_name.size() && head < new_name.size() && to_lower(old_name[head]) == to_lower(new_name[head]))
        ++head;
    std::size_t tail = 0;
    // The shared end is counted within what the shared start left over, so the two cannot overlap.
    // For "aa" to "aaa" the start takes 2 characters, the end takes 0, and one "a" is inserted.
    while (tail < old_name.size() - head && tail < new_name.size() - head &&
           to_lower(old_name[old_name.size() - 1 - tail]) == to_lower(new_name[new_name.size() - 1 - tail]))
        ++tail;
    // The occurrence is as long as the old name, which is why positions counted in the old name
    // apply to it directly.
    std::string out(occurrence.substr(0, head));
    out += in_case_of(occurrence.substr(head, occurrence.size() - head - tail),
                      new_name.substr(head, new_name.size() - head - tail));
    out += occurrence.substr(occurrence.size() - tail);
    return out;
}

// A view of the bytes without a copy; it must not be used after the bytes are gone.
std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// ---- Values ----

using engine::fields_of;
using TextChange = std::function<std::optional<std::string>(std::string_view)>;

// The value with `change` applied to every text in it; nothing when no text
// changes. Records come back plain, as the encoder takes them.
std::optional<ObjectValue> with_texts_changed(const ObjectValue& value, const TextChange& change) {
    // Works through the value recursively. An empty result tells the caller to keep its original,
    // so containers are copied only along branches where a text did change.
    switch (value.kind()) {
    case ValueKind::Text:
        if (auto changed = change(value.as_text())) return ObjectValue(std::move(*changed));
        return std::nullopt;
    case ValueKind::List: {
        std::optional<ValueList> list;
        const ValueList& items = value.as_list();
        for (std::size_t i = 0; i < items.size(); ++i) {
            auto changed = with_texts_changed(items[i], change);
            if (!changed) continue;
            // The first change copies the whole list; later changes go into that copy, and
            // unchanged items stay as copied.
            if (!list) list = items;
            (*list)[i] = std::move(*changed);
        }
        if (list) return ObjectValue(std::move(*list));
        return std::nullopt;
    }
    case ValueKind::Pair: {
        const ValuePair& pair = value.as_pair();
        // Both halves are visited before the test, so a change in the first does not hide one in
        // the second.
        auto first = with_texts_changed(pair.first, change);
        auto second = with_texts_changed(pair.second, change);
        if (!first && !second) return std::nullopt;
        return ObjectValue(
            ValuePair{first ? std::move(*first) : pair.first, second ? std::move(*second) : pair.second});
    }
    case ValueKind::Record:
    case ValueKind::Wrapper: {
        std::optional<ValueRecord> record;
        const ValueRecord& original = fields_of(value, "the value");
        // The loop runs over the original while set() writes to the copy, so storing a field
        // cannot disturb the iteration.
        for (const auto& [name, field] : original) {
            auto changed = with_texts_changed(field, change);
            if (!changed) continue;
            if (!record) record = original;
            record->set(name, std::move(*changed));
        }
        if (record) return ObjectValue(std::move(*record));
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

// ---- Bones ----

// Old bone name hash to new, for every path of game objects (up to
// kMaxBonePathDepth long) that a renamed game object lies on.
using BoneHashes = std::unordered_map<std::uint32_t, std::uint32_t>;

// Meshes refer to bones by the hash of a path, from which the path cannot be recovered. The map is
// therefore built from the other side: it walks the transform hierarchy, forms the old and new
// path of each bone and pairs their hashes. It has to be filled from every file before hashes() is
// used.
class BoneHashMap {
public:
    explicit BoneHashMap(const BundleRename& rename) : rename_(rename) {}

    void add_file(Asset& asset) {
        std::map<std::int64_t, std::string> names;
        // The father is the path ID of another transform, a key of `transforms`, while the game
        // object is a key of `names`.
        struct Node {
            std::int64_t game_object;
            std::int64_t father;
        };
        std::map<std::int64_t, Node> transforms;
        bool any_renamed = false;
        for (const ObjectInfo& info : asset.objects()) {
            if (info.class_id == class_ids::game_object) {
                const ValueRecord record = fields_of(decode_whole(info).value, "the object");
                if (const ObjectValue* name = record.find("m_Name"); name && name->kind() == ValueKind::Text) {
                    names[info.path_id] = name->as_text();
                    any_renamed = any_renamed || renamed_text(name->as_text(), rename_);
                }
            } else if (info.class_id == class_ids::transform || info.class_id == class_ids::rect_transform) {
                const ValueRecord record = fields_of(decode_whole(info).value, "the object");
                transforms[info.path_id] = {local_target(record.find("m_GameObject")),
                                            local_target(record.find("m_Father"))};
            }
        }
        // Without a renamed game object no path in this file changes, so the climb below is
        // skipped.
        if (!any_renamed) return;
        for (const auto& [id, node] : transforms) {
            // The names from this transform up, nearest first.
            std::vector<const std::string*> chain;
            // The climb ends at a transform whose father is not in this file, and the depth limit
            // also stops it should the fathers form a loop.
            for (const Node* at = &node; at && chain.size() < kMaxBonePathDepth;) {
                const auto name = names.find(at->game_object);
                // A level without a known name ends the chain, as no path running through it could
                // be formed.
                if (name == names.end()) break;
                chain.push_back(&name->second);
                const auto father = transforms.find(at->father);
                at = father == transforms.end() ? nullptr : &father->second;
            }
            add_paths(chain);
        }
    }

    const BoneHashes& hashes() const { return hashes_; }

private:
    const BundleRename& rename_;
    BoneHashes hashes_;

    // A pointer with a file ID other than 0 leads into another file, where these maps cannot
    // follow. It yields 0 like a missing field does, and the look-ups then find nothing.
    static std::int64_t local_target(const ObjectValue* pointer) {
        if (!pointer || pointer->kind() != ValueKind::Pointer || pointer->as_pointer().file_id != 0) return 0;
        return pointer->as_pointer().path_id;
    }

    // Every path that ends in the chain's first name.
    void add_paths(const std::vector<const std::string*>& chain) {
        // For the chain "hand", "arm_fox", "root" and the rename of "fox" to "wolf", "hand" alone
        // gives no entry. "arm_fox/hand" is paired with "arm_wolf/hand", and "root/arm_fox/hand"
        // with "root/arm_wolf/hand". Each length is entered because the level at which a mesh's
        // paths start is not known here.
        std::string old_path, new_path;
        bool renamed = false;
        for (const std::string* name : chain) {
            const std::optional<std::string> new_name = renamed_text(*name, rename_);
            // Stays true once set: every longer path contains the renamed part, even when the
            // names further up do not change.
            renamed = renamed || new_name;
            old_path = old_path.empty() ? *name : *name + "/" + old_path;
            const std::string& part = new_name ? *new_name : *name;
            new_path = new_path.empty() ? part : part + "/" + new_path;
            // emplace keeps the first entry for a hash, so a path met again under another
            // transform changes nothing.
            if (renamed) hashes_.emplace(bone_name_hash(old_path), bone_name_hash(new_path));
        }
    }
};

// ---- The plan ----

class Planner {
public:
    // The edits are copied into the plan and indexed by file name and path ID. The index stores
    // positions, not pointers, because rename_objects appends to the list and may move its
    // elements. If two edits name the same object, the index holds the later one.
    Planner(const AssetBundle& donor, const BundleRename& rename, const Replacements& edits, RenameReach reach)
        : donor_(donor), rename_(rename), reach_(reach), bones_(rename) {
        plan_.replacements = edits;
        for (std::size_t i = 0; i < plan_.replacements.size(); ++i) {
            const Replacement& edit = plan_.replacements[i];
            edit_index_[{edit.file, edit.path_id}] = i;
        }
    }

    RenamePlan plan() {
        // With any other reach the list of file names stays empty, and every later search for old
        // file names then finds nothing.
        if (reach_ == RenameReach::whole_bundle) rename_nodes(new_bundle_name());
        // A separate loop over all files, since a mesh may lie in a different file from the game
        // objects that serve as its bones.
        for (std::size_t i = 0; i < donor_.nodes.size(); ++i)
            if (is_serialized_file(donor_.nodes[i], *donor_.assets[i])) bones_.add_file(*donor_.assets[i]);
        for (std::size_t i = 0; i < donor_.nodes.size(); ++i)
            if (is_serialized_file(donor_.nodes[i], *donor_.assets[i])) rename_objects(*donor_.assets[i]);
        // Renamed files alone do not count: their names are made from a digest and change whether
        // or not the old name occurs anywhere. This catches a mistyped old name.
        if (!identity_renamed_) {
            throw NotFoundError("No bundle name, container path or object name of " + repr(donor_.path) + " holds " +
                                repr(rename_.old_name) + "; check the old name");
        }
        // Moves the plan out, so a Planner can be used for one plan.
        return std::move(plan_);
    }

private:
    const AssetBundle& donor_;
    const BundleRename& rename_;
    const RenameReach reach_;
    BoneHashMap bones_;
    RenamePlan plan_;
    std::map<std::pair<std::string, std::int64_t>, std::size_t> edit_index_;
    // The serialized files' old names and new.
    std::vector<std::pair<std::string, std::string>> file_names_;
    bool identity_renamed_ = false;

    // The renamed m_AssetBundleName of the first AssetBundle object, else
    // the new name itself.
    std::string new_bundle_name() const {
        for (std::size_t i = 0; i < donor_.nodes.size(); ++i) {
            if (!is_serialized_file(donor_.nodes[i], *donor_.assets[i])) continue;
            for (const ObjectInfo& info : donor_.assets[i]->objects()) {
                if (info.class_id != class_ids::asset_bundle) continue;
                const ValueRecord record = fields_of(decode_whole(info).value, "the object");
                const ObjectValue* name = record.find("m_AssetBundleName");
                if (!name || name->kind() != ValueKind::Text) continue;
                // If the bundle's name does not hold the old name it is used unchanged; the digest
                // still yields different file names.
                return renamed_text(name->as_text(), rename_).value_or(name->as_text());
            }
        }
        return rename_.new_name;
    }

    // Fills file_names_ with the serialized files first, because the second loop derives the
    // resource names from it. Both kinds go into node_names, while file_names_ holds the
    // serialized files alone.
    void rename_nodes(const std::string& bundle_name) {
        for (std::size_t i = 0; i < donor_.nodes.size(); ++i) {
            const std::string name(string_bytes(donor_.nodes[i].name));
            if (!is_serialized_file(donor_.nodes[i], *donor_.assets[i]) || find_ignoring_case(name, kFilePrefix) != 0)
                continue;
            // The old file name goes into the digest along with the bundle name, so several files
            // of one bundle get different names.
            const std::string new_name = renamed_file_name(name, bundle_name);
            file_names_.emplace_back(name, new_name);
            plan_.node_names[name] = new_name;
        }
        // A file's resources are named after it: "CAB-….resS".
        for (const BundleNode& node : donor_.nodes) {
            const std::string name(string_bytes(node.name));
            for (const auto& [old_file, new_file] : file_names_) {
                // The dot must follow directly: with a file "CAB-1", "CAB-1.resS" is renamed but
                // "CAB-12.resS" is not. Whatever follows the file name is kept as it is.
                if (name.size() > old_file.size() && find_ignoring_case(name, old_file) == 0 &&
                    name[old_file.size()] == '.')
                    plan_.node_names[name] = new_file + name.substr(old_file.size());
            }
        }
    }

    // Replaces the file names wherever they occur inside a text, so longer paths that contain them
    // are covered too. An unchanged text gives no value, which tells with_texts_changed to leave
    // it alone.
    std::optional<std::string> rename_file_references(std::string_view text) const {
        std::string out(text);
        for (const auto& [old_file, new_file] : file_names_) out = replace_ignoring_case(out, old_file, new_file);
        if (out == text) return std::nullopt;
        return out;
    }

    // Searches raw bytes and so needs no decoding. A hit says no more than that the object is
    // worth decoding; it may lie outside any text.
    bool names_old_file(std::string_view bytes) const {
        return std::ranges::any_of(file_names_, [&](const auto& names) {
            return find_ignoring_case(bytes, names.first) != std::string_view::npos;
        });
    }

    void rename_objects(Asset& asset) {
        const std::string file(string_bytes(asset.name));
        for (const ObjectInfo& info : asset.objects()) {
            // An edited object is examined in its new data, not the donor's, so that the rename is
            // applied on top of the edit.
            const auto edit = edit_index_.find({file, info.path_id});
            const bool edited = edit != edit_index_.end();
            if (edited && !identity_renamed_) note_donor_names(info);
            // Keeps the donor's bytes alive for as long as `bytes` refers to them; for an edited
            // object the plan's own replacement holds the data.
            const SharedBytes stored = edited ? SharedBytes() : info.shared_stored();
            const std::span<const std::uint8_t> bytes = edited ? plan_.replacements[edit->second].data : stored.bytes();
            const bool references = names_old_file(as_text(bytes));
            const bool holds_old_name = has_renamed_name(info.class_id) &&
                                        find_ignoring_case(as_text(bytes), rename_.old_name) != std::string_view::npos;
            bool names = !edited && holds_old_name;
            // Hashes cannot be recognised by a search for text, so as soon as the map has entries
            // every unedited mesh is decoded. Edited meshes keep the hashes they bring.
            const bool bones = !edited && info.class_id == class_ids::mesh && !bones_.hashes().empty();
            // Most work is saved here: an object that gives none of the three reasons is copied by
            // the writer without being decoded.
            if (!references && !holds_old_name && !bones) continue;

            ValueRecord record;
            try {
                record = fields_of(decode_data(info, bytes), "the object");
            } catch (const Error& failure) {
                // New data whose only use of the old name would be its own
                // name is left as it is; the write refuses it if it matters.
                if (edited && !references) continue;
                throw FormatError("Cannot rename " + object_title(info) + " in " + repr(file) +
                                  ": its type tree does not describe it whole (" + failure.what() + ")");
            }
            // This needs the decoded record, which is why `names` could not be settled for edited
            // objects with the other conditions above.
            if (edited && holds_old_name) names = keeps_donor_name(info, record);
            bool changed = false;
            // The call stands before the `||` so that it runs whatever `changed` already holds;
            // the bone step below follows the same pattern.
            if (names) changed = rename_names(info.class_id, record) || changed;
            if (references) {
                // Works on the record as the name step left it, so both kinds of change end up in
                // one encoding.
                if (auto renamed = with_texts_changed(
                        ObjectValue(record), [this](std::string_view text) { return rename_file_references(text); })) {
                    record = renamed->as_record();
                    changed = true;
                }
            }
            if (bones) changed = rename_bone_hashes(record) || changed;
            // Ends the search hits that turned out not to be in a renamed field or text; such an
            // object keeps its bytes exactly, instead of being encoded again.
            if (!changed) continue;

            // The encoded bytes are stored in the plan, not in a local, because the replacement
            // that carries them is used long after this loop.
            const Bytes& data =
                plan_.data.emplace_back(encode_object(*info.type_tree(), record, encode_options_for(asset)));
            plan_.renamed_objects.push_back(object_title(info));
            // An existing edit is updated in place, so the object does not end up with two
            // replacements.
            if (edited)
                plan_.replacements[edit->second].data = data;
            else
                plan_.replacements.push_back({file, info.path_id, info.type_id, data});
        }
    }

    // Whether new data keeps the donor object's own m_Name, as a replaced
    // texture does: that name is the donor's identity and takes the rename.
    // A replaced mesh carries the parts mesh's name, and an object of a
    // package made with the rename already its new name; those stand.
    static bool keeps_donor_name(const ObjectInfo& info, const ValueRecord& record) {
        // Only an exact match with the donor's name counts, case included; a missing or non-text
        // name in either of them means no.
        const ObjectValue* name = record.find("m_Name");
        if (!name || name->kind() != ValueKind::Text) return false;
        try {
            const std::optional<ObjectValue> donor_name = info.read_leading_field(*info.type_tree(), "m_Name");
            return donor_name && donor_name->kind() == ValueKind::Text && donor_name->as_text() == name->as_text();
        } catch (const Error&) {
            return false;
        }
    }

    // An edit replaces the object's names with its own; where the donor's
    // names hold the old name, the edit is taken to carry the new one (a
    // package made with the rename carries the renamed objects), so the
    // rename still has an identity to give. Donor data that does not decode
    // counts for nothing here; the write refuses it if it matters.
    void note_donor_names(const ObjectInfo& info) {
        if (!has_renamed_name(info.class_id)) return;
        const SharedBytes stored = info.shared_stored();
        if (find_ignoring_case(as_text(stored.bytes()), rename_.old_name) == std::string_view::npos) return;
        try {
            // The record is a scratch copy that is thrown away; what remains of the call is the
            // flag that rename_names sets.
            ValueRecord record = fields_of(decode_whole(info).value, "the object");
            rename_names(info.class_id, record);
        } catch (const Error&) {
        }
    }

    // The record's m_Name, and an AssetBundle object's bundle name and
    // container keys, renamed; whether any was.
    bool rename_names(std::int32_t class_id, ValueRecord& record) {
        bool changed = rename_field(record, "m_Name");
        if (class_id == class_ids::asset_bundle) {
            changed = rename_field(record, "m_AssetBundleName") || changed;
            changed = rename_container(record) || changed;
        }
        // The flag is set across all objects and is not cleared again; plan() reads it at the end
        // to tell whether the old name was found.
        identity_renamed_ = identity_renamed_ || changed;
        return changed;
    }

    bool rename_field(ValueRecord& record, std::string_view field) const {
        const ObjectValue* value = record.find(field);
        if (!value || value->kind() != ValueKind::Text) return false;
        // `value` points into the record, so the new text is completed before set() overwrites the
        // field.
        auto renamed = renamed_text(value->as_text(), rename_);
        if (!renamed) return false;
        record.set(std::string(field), std::move(*renamed));
        return true;
    }

    // The container's keys renamed and sorted again, as the engine keeps
    // them (byte order, entries of one key in their order).
    bool rename_container(ValueRecord& record) const {
        const ObjectValue* container = record.find("m_Container");
        if (!container || container->kind() != ValueKind::List) return false;
        // Works on a copy and stores it back once at the end, so a container without a matching
        // key leaves the record untouched.
        ValueList entries = container->as_list();
        bool changed = false;
        for (ObjectValue& entry : entries) {
            if (entry.kind() != ValueKind::Pair || entry.as_pair().first.kind() != ValueKind::Text) continue;
            auto key = renamed_text(entry.as_pair().first.as_text(), rename_);
            if (!key) continue;
            // Just the key is exchanged; the asset entry it leads to is carried over.
            entry = ValuePair{std::move(*key), entry.as_pair().second};
            changed = true;
        }
        if (!changed) return false;
        // A new name can change the order: "fox" stands before "goat", but renamed to "wolf" it
        // has to follow it. Entries that are not pairs compare as empty and move to the front.
        std::ranges::stable_sort(entries, {}, [](const ObjectValue& entry) {
            return entry.kind() == ValueKind::Pair ? string_bytes(entry.as_pair().first) : std::string_view();
        });
        record.set("m_Container", std::move(entries));
        return true;
    }

    bool rename_bone_hashes(ValueRecord& record) const {
        const auto renamed_hash = [this](const ObjectValue& value) -> std::optional<ObjectValue> {
            if (value.kind() != ValueKind::Integer) return std::nullopt;
            // The cast to 32 bits makes a hash that was decoded as a signed number match as well:
            // -1 becomes 4294967295. It is written back as a non-negative 64-bit integer.
            const auto found = bones_.hashes().find(static_cast<std::uint32_t>(value.as_int()));
            if (found == bones_.hashes().end()) return std::nullopt;
            return ObjectValue(std::int64_t{found->second});
        };
        bool changed = false;
        if (const ObjectValue* hashes = record.find("m_BoneNameHashes"); hashes && hashes->kind() == ValueKind::List) {
            ValueList list = hashes->as_list();
            // The list is stored back only if a hash was exchanged; hashes without an entry in the
            // map keep their value and their place, which matters because the list is read by
            // position.
            bool any = false;
            for (ObjectValue& hash : list) {
                if (auto renamed = renamed_hash(hash)) {
                    hash = std::move(*renamed);
                    any = true;
                }
            }
            if (any) record.set("m_BoneNameHashes", std::move(list));
            changed = any;
        }
        // The root bone's hash is a field of its own and must follow the list, or the mesh would
        // name a root that no longer exists under that path.
        if (const ObjectValue* root = record.find("m_RootBoneNameHash")) {
            if (auto renamed = renamed_hash(*root)) {
                record.set("m_RootBoneNameHash", std::move(*renamed));
                changed = true;
            }
        }
        return changed;
    }
};

// ---- Reading the written bundle back ----

class IdentityCheck {
public:
    // Holds references to the rename and the plan, so both must stay in place until check() has
    // run.
    IdentityCheck(const BundleRename& rename, const RenamePlan& plan) : rename_(rename), plan_(plan) {
        // A new name that holds the old one holds it everywhere it was put.
        checks_old_name_ = find_ignoring_case(rename.new_name, rename.old_name) == std::string_view::npos;
    }

    // The objects still holding the old name; FormatError for an old
    // identity left in the bundle.
    std::vector<std::string> check(const std::filesystem::path& path) const {
        // Declared before the bundle, which receives a bare pointer to it, so that it is destroyed
        // after the bundle.
        auto environment = std::make_shared<UnityEnvironment>();
        AssetBundle written(environment.get());
        written.load(std::make_shared<FileStream>(path.string()));
        std::vector<std::string> still_named;
        for (std::size_t i = 0; i < written.nodes.size(); ++i) {
            const std::string_view name = string_bytes(written.nodes[i].name);
            if (holds_old_identity(name)) fail("the node " + repr(name) + " keeps the old name");
            if (!is_serialized_file(written.nodes[i], *written.assets[i])) continue;
            for (const ObjectInfo& info : written.assets[i]->objects()) {
                const SharedBytes stored = info.shared_stored();
                const std::string_view bytes = as_text(stored.bytes());
                // An old file name is refused in the raw bytes of any object, whatever its class,
                // since it would lead to a file that the new bundle no longer has under that name.
                if (names_old_file(bytes)) fail(object_title(info) + " still names an old serialized file");
                if (info.class_id == class_ids::asset_bundle) check_asset_bundle(info);
                // The old name in other objects is reported and not refused: the rename leaves the
                // names of many classes alone, so it may well remain there.
                if (checks_old_name_ && find_ignoring_case(bytes, rename_.old_name) != std::string_view::npos)
                    still_named.push_back(object_title(info));
            }
        }
        return still_named;
    }

private:
    const BundleRename& rename_;
    const RenamePlan& plan_;
    // False for a rename such as "fox" to "foxhound", where every correct result would still match
    // "fox". The search for old file names goes on regardless.
    bool checks_old_name_ = true;

    [[noreturn]] static void fail(const std::string& what) {
        throw FormatError("The renamed bundle still holds the old identity: " + what + "; nothing was written");
    }

    bool names_old_file(std::string_view text) const {
        // Uses the plan's node names, which cover the renamed resources as well as the serialized
        // files; with no renamed nodes it finds nothing.
        return std::ranges::any_of(plan_.node_names, [&](const auto& names) {
            return find_ignoring_case(text, names.first) != std::string_view::npos;
        });
    }

    bool holds_old_identity(std::string_view text) const {
        return names_old_file(text) ||
               (checks_old_name_ && find_ignoring_case(text, rename_.old_name) != std::string_view::npos);
    }

    void check_asset_bundle(const ObjectInfo& info) const {
        // Decoded so that a message can name the field or container path at fault, which a hit in
        // the raw bytes could not tell.
        const ValueRecord record = fields_of(decode_whole(info).value, "the object");
        for (const char* field : {"m_Name", "m_AssetBundleName"}) {
            const ObjectValue* value = record.find(field);
            if (value && value->kind() == ValueKind::Text && holds_old_identity(value->as_text()))
                fail(std::string(field) + " is " + repr(value->as_text()));
        }
        if (const ObjectValue* container = record.find("m_Container");
            container && container->kind() == ValueKind::List) {
            for (const ObjectValue& entry : container->as_list()) {
                if (entry.kind() != ValueKind::Pair) continue;
                const std::string_view key = string_bytes(entry.as_pair().first);
                if (holds_old_identity(key)) fail("the container path " + repr(key));
            }
        }
    }
};

}  // namespace

void check_rename(const BundleRename& rename) {
    for (const auto& [what, name] : {std::pair{"old", &rename.old_name}, std::pair{"new", &rename.new_name}}) {
        // An empty old name would also leave the loop in renamed_text nothing to advance by.
        if (name->empty()) throw FormatError(std::string("The ") + what + " name of the rename is empty");
        if (name->find_first_of("/\\") != std::string::npos) {
            throw FormatError(std::string("The ") + what + " name " + repr(*name) +
                              " holds a path separator; a bundle name cannot");
        }
    }
}

std::optional<std::string> renamed_text(std::string_view text, const BundleRename& rename) {
    std::string out;
    std::size_t done = 0;
    bool found = false;
    // Each search resumes behind the last occurrence in the original text, so an inserted name is
    // not searched again and "fox" to "foxfox" comes to an end. With "fox" to "wolf", "fox_Fox"
    // becomes "wolf_Wolf", each occurrence in its own case.
    for (std::size_t at; (at = find_ignoring_case(text, rename.old_name, done)) != std::string_view::npos;
         done = at + rename.old_name.size()) {
        out.append(text.substr(done, at - done)).append(new_name_like(text.substr(at, rename.old_name.size()), rename));
        found = true;
    }
    // No value means that the old name did not occur. An occurrence whose new form is the same
    // still counts as found.
    if (!found) return std::nullopt;
    return out.append(text.substr(done));
}

std::string renamed_file_name(std::string_view donor_file, std::string_view bundle_name) {
    // The line break keeps the two parts apart, so "ab" with "c" and "a" with "bc" give different
    // digests. The file name is lowered first, so its case does not affect the result; the bundle
    // name's case does.
    const std::string source = ascii_lower(donor_file) + "\n" + std::string(bundle_name);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (EVP_Digest(source.data(), source.size(), digest.data(), &size, EVP_md5(), nullptr) != 1 || size != 16)
        throw UnsupportedError("The MD5 digest for a serialized file's new name is not available");
    // 16 digest bytes give 32 hex digits, so every new name is 36 characters long. Renaming a
    // reference in place works only if the old name had that length too.
    return std::string(kFilePrefix) + lower_hex(std::span(digest.data(), size));
}

std::uint32_t bone_name_hash(std::string_view path) {
    // zlib's CRC-32 over the path's bytes, without a terminating zero; the path's case and its "/"
    // separators both affect the result.
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(path.data()), static_cast<uInt>(path.size())));
}

RenamePlan plan_rename(const AssetBundle& donor, const BundleRename& rename, const Replacements& edits,
                       RenameReach reach) {
    // Runs before any object is read, so an unusable name fails at once.
    check_rename(rename);
    return Planner(donor, rename, edits, reach).plan();
}

RenameReport write_renamed_bundle(const AssetBundle& donor, const BundleRename& rename, const Replacements& edits,
                                  const std::filesystem::path& out, WriteOptions options) {
    // The plan is made straight into the report because the check below refers to it there; it
    // must not be moved out before the write is done.
    RenameReport report{{}, plan_rename(donor, rename, edits), {}};
    // `options` is the function's own copy. Node names or a check that the caller had set in it
    // are replaced.
    options.node_names = report.plan.node_names;
    const IdentityCheck identity(rename, report.plan);
    // The check runs from within write_bundle, so an exception thrown by it passes through the
    // write, and still_named is filled by the time the write returns.
    options.check_written = [&](const std::filesystem::path& written) { report.still_named = identity.check(written); };
    report.written = write_bundle(donor, report.plan.replacements, out, options);
    return report;
}

}  // namespace cairn
