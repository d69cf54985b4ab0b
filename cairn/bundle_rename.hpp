// Giving a donor bundle an identity of its own, so that the game loads the
// written bundle beside the donor: its bundle and object names, its
// serialized file's name and every reference to that name take the new name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cairn/bundle_writer.hpp"

namespace cairn {

// OLD=NEW: the name the donor has and the name the written bundle takes.
struct BundleRename {
    std::string old_name;
    std::string new_name;

    bool operator==(const BundleRename&) const = default;
};

// FormatError for a rename that cannot name a bundle: an empty name, or one
// that holds a path separator.
void check_rename(const BundleRename& rename);

// `text` with every occurrence of the old name, in any letter case, replaced
// by the new name written in the case pattern of the occurrence: the letters
// the two names share at their start and their end keep the case they have
// there, and the letters between are upper case, lower case or capitalised
// as the occurrence's are (as the new name stands when the occurrence's are
// mixed or none). Nothing when the text holds no occurrence.
std::optional<std::string> renamed_text(std::string_view text, const BundleRename& rename);

// The engine's name of a serialized file: "CAB-" and 32 lower-case hex
// digits, here the MD5 of the donor file's name in lower case, a line feed
// and the new bundle name, so that writing twice gives the same name.
std::string renamed_file_name(std::string_view donor_file, std::string_view bundle_name);

// The hash a mesh stores for a bone: the CRC-32 of its path of game object
// names, joined by "/".
std::uint32_t bone_name_hash(std::string_view path);

// What the rename changes in a bundle.
struct RenamePlan {
    // The new data of every object the rename changes, owned here, and the
    // edits given, each edit's data renamed where it names a renamed file.
    std::list<Bytes> data;
    Replacements replacements;
    // The serialized files ("CAB-…") and their resource files, renamed.
    NodeNames node_names;
    // The objects whose names or data the rename changes, as messages name
    // them.
    std::vector<std::string> renamed_objects;
};

// How far a rename reaches. A package applied to the donor by an outside
// editor can change objects but not the bundle's nodes, so a rename for one
// leaves the serialized files' names, and every text that names them (stream
// paths), as the donor has them: renamed there alone, they would point at
// files the bundle lacks.
enum class RenameReach { whole_bundle, objects_only };

// What renaming `donor` changes, the edits (which must outlive the plan)
// included. Where the old name is compared without letter case:
//  - the AssetBundle object's m_Name, m_AssetBundleName and m_Container keys
//    (the container sorted by key again, as the engine keeps it);
//  - the m_Name of every GameObject, Material, Texture2D and Mesh that is not
//    edited (edited objects carry their new names already);
//  - every serialized file named "CAB-…" takes a new name (renamed_file_name
//    of the renamed m_AssetBundleName), its resource nodes ("CAB-….resS")
//    with it, and so every text in the objects that names it (m_StreamData
//    and m_Resource paths), edited or not;
//  - the bone name hashes of the meshes not edited, where a renamed game
//    object lies on the bone's path.
// With RenameReach::objects_only, no file is renamed and the edits stay as
// given. An edited object whose donor data holds the old name in its names
// counts as renamed (the edit carries the new names, as a package made with
// the rename does).
// An object is decoded by its tree, changed and encoded again; one whose
// bytes hold neither name is left as it is, and so is one of another class
// that holds only the old name (such as script data). FormatError, naming
// the object, for one to change that its tree does not describe whole;
// NotFoundError when no bundle or object name holds the old name; the
// failures of check_rename.
RenamePlan plan_rename(const AssetBundle& donor, const BundleRename& rename, const Replacements& edits = {},
                       RenameReach reach = RenameReach::whole_bundle);

struct RenameReport {
    WriteReport written;
    RenamePlan plan;
    // Objects of the written bundle whose data still hold the old name (in
    // data that the rename leaves, such as script fields), as messages name
    // them: for a warning.
    std::vector<std::string> still_named;
};

// Writes `donor` renamed, with the edits applied, to `out` (write_bundle,
// verified), after reading the written file back for the old identity: a
// node name, an AssetBundle name or container key holding the old name, or
// an object's data naming an old serialized file, refuse the write
// (FormatError) and leave nothing behind.
RenameReport write_renamed_bundle(const AssetBundle& donor, const BundleRename& rename, const Replacements& edits,
                                  const std::filesystem::path& out, WriteOptions options = {});

}  // namespace cairn
