// The load: reads the blank mesh file (when one is given) and both bundles,
// then pairs donor meshes with parts meshes (body by name rules, weapons
// through the donor's weapon prefabs) into a fresh edit list; donor meshes
// left unpaired are blanked. runLoad does the whole load; the window
// runs it in a thread of its own through the worker BkProcessor
// (remap/bk_processor.h), the command-line tool calls it directly.
#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "remap/edit_list.h"
#include "remap/left_out.h"
#include "remap/hand_pairing.h"
#include "remap/mesh_previews.h"
#include "remap/remap_options.h"
#include "remap/texture_pairing.h"

class Inventory;
class RemapLog;

// The inputs of one load: the three paths and the options.
struct LoadRequest {
    // A bundle, or a model file (see model::is_model_file) whose meshes
    // stand as the parts meshes.
    QString partsBundle;
    QString donorBundle;
    // Empty: each blank is generated from the donor mesh it replaces.
    QString blankFile;
    // The folder of images that replace donor textures; empty for none.
    QString texturesFolder;
    RemapOptions options;
    // For a model as the parts: bake each object's placement into its
    // mesh's vertices (see model::ReadModelOptions).
    bool bakeModelTransforms = false;

    bool operator==(const LoadRequest&) const = default;
};

struct LoadResult {
    enum Code { Success = 0, Failed = 1, DonorFailed = 2, PartsFailed = 3 };

    Code code = Failed;
    // This load's edit list, present once the load has reached the remap
    // stage: on Success, and on Failed in a remap step (with the edits made
    // before the failure). Otherwise the edits from before stay current.
    std::optional<EditList> editList;
    // The donor bundle the edits are for, as the request gave it.
    QString donorPath;
    // The name a new mech's rename replaces by default: the donor's bundle
    // name (see renameProposal); empty until the donor has loaded.
    QString donorBundleName;
    // The meshes in no edit, each with why; empty unless the load succeeded.
    LeftOutMeshes leftOut;
    // The geometry of the edit list's meshes, for the window's previews;
    // none unless the load succeeded.
    MeshPreviews previews;
    // The load's WARNING records, in order.
    QStringList warnings;
    // Why the load failed, in plain words for the user ("<path>: file not
    // found"); empty on Success.
    QString failureCause;
    // What makes a successful load look like one of the wrong inputs (the
    // same file on both sides, or most donor meshes blanked), naming the
    // likely cause; empty when the inputs look right. It is one of the
    // warnings too.
    QString inputsDoubt;
    // What pairing by hand draws on; present when the load succeeded.
    std::shared_ptr<const HandPairing> handPairing;
    // The donor's textures, each with the image of the textures folder that
    // replaces it, if any; empty unless the load succeeded.
    TexturePairing texturePairing;
    // The donor inventory, which reads the textures' images; present when
    // the load succeeded.
    std::shared_ptr<const Inventory> donorInventory;
};

// Called with each progress text: "Loading Parts Bundle...", "Loading Donor
// Bundle...", "Calculating Remap".
using Progress = std::function<void(const QString&)>;

// A failure as the user reads it (cairn::explain_failure), without the final
// line end.
QString plainCause(const std::exception& failure);

// Runs one whole load. Every failure is logged and ends in the result's
// code. Gives no result when a stop was requested during the load (checked
// between the objects of a bundle and during every read of it); the
// inventories that the result keeps check the same stop request.
std::optional<LoadResult> runLoad(const LoadRequest& request, RemapLog& log, const Progress& progress,
                                  std::stop_token stop = {});

Q_DECLARE_METATYPE(LoadRequest)
Q_DECLARE_METATYPE(LoadResult)
