/*
 * Gathers the decoded geometry of the meshes an edit list names. decodeMeshPreviews walks the
 * edits, finds the record of each mesh (donors by path ID, parts by name), takes its geometry from
 * the inventory and files the shared pointer, null included, under that same key. The lookups of
 * MeshPreviews later read the two maps by the keys an edit carries.
 */
#include "remap/mesh_previews.h"

#include <algorithm>

#include "cairn/errors.hpp"
#include "remap/inventory.h"
#include "remap/remap_log.h"

namespace {

// The result points into `records`, so it holds only while that list lives unchanged.
const MeshRecord* findRecord(const QList<MeshRecord>& records, auto&& matches) {
    const auto found = std::find_if(records.begin(), records.end(), matches);
    return found == records.end() ? nullptr : &*found;
}

// The record's geometry as the load decoded it, or null (after a WARNING
// record) when it did not decode.
PreviewGeometry previewOf(const AssetData& inventory, const MeshRecord& record, const QString& role, RemapLog& log) {
    try {
        return inventory.meshGeometry(record);
    } catch (const std::exception& failure) {
        log.warning(QStringLiteral("No preview of %1 mesh '%2' (path ID %3): %4")
                        .arg(role, record.name, QString::number(record.pathId),
                             QString::fromStdString(cairn::describe_failure(failure)).trimmed()));
        return nullptr;
    }
}

}  // namespace

PreviewGeometry MeshPreviews::partsOf(const MeshEdit& edit) const {
    return edit.partsName ? parts.value(*edit.partsName) : nullptr;
}

MeshPreviews decodeMeshPreviews(const EditList& editList, const AssetData& parts, const AssetData& donor,
                                RemapLog& log) {
    MeshPreviews previews;
    for (const MeshEdit& edit : editList.edits) {
        // Asks for the key, not the value: a mesh stored as null counts as done, so another edit
        // naming it logs no second WARNING.
        if (!previews.donors.contains(edit.pathId)) {
            const MeshRecord* record =
                findRecord(donor.objects, [&](const MeshRecord& r) { return r.pathId == edit.pathId; });
            // A path ID that no donor record has is stored as null without a WARNING.
            previews.donors.insert(edit.pathId, record ? previewOf(donor, *record, "donor", log) : nullptr);
        }
        // The first parts record of a name is the one the edits copy.
        if (edit.partsName && !previews.parts.contains(*edit.partsName)) {
            const MeshRecord* record =
                findRecord(parts.objects, [&](const MeshRecord& r) { return r.name == *edit.partsName; });
            previews.parts.insert(*edit.partsName, record ? previewOf(parts, *record, "parts", log) : nullptr);
        }
    }
    return previews;
}
