/*
 * Works out the names and texts of a rename and carries the rename into a package's edit list. The
 * text functions turn names and cairn's report into strings for the user. withRenamedObjects does
 * the larger work: it lays the list's edits out as replacements, lets cairn::plan_rename rename
 * their data and the donor's other objects, then puts what changed into a copy of the list,
 * matching the two by position.
 */
#include "remap/mech_rename.h"

#include <QFileInfo>

#include <optional>

#include "cairn/repr.hpp"
#include "remap/bundle_export.h"
#include "remap/byte_arrays.h"

QString packageRenameNotice() {
    return QStringLiteral(
        "The package renames objects only: a package cannot rename the serialized file (CAB-...) or its stream "
        "paths, so the game will not load the result beside the donor. Those renames are written only into a "
        "bundle: use Write Bundle or --bundle-out.");
}

QString renameProposal(const QString& bundleName, const QString& donorPath) {
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and keeps the whole name:
    // "mechs/old" gives "old", and "old" stays "old". A name ending in a slash leaves nothing, and
    // the donor's file name is used.
    const QString lastSegment = bundleName.mid(bundleName.lastIndexOf(QLatin1Char('/')) + 1);
    return lastSegment.isEmpty() ? QFileInfo(donorPath).fileName() : lastSegment;
}

QString renamedBundleName(const QString& bundleName, const cairn::BundleRename& rename) {
    const std::optional<std::string> renamed = cairn::renamed_text(bundleName.toStdString(), rename);
    return QString::fromStdString(renamed.value_or(rename.new_name));
}

QString objectCount(std::size_t count) {
    return count == 1 ? QStringLiteral("1 object") : QStringLiteral("%1 objects").arg(count);
}

QString renameSummary(const cairn::BundleRename& rename, const cairn::RenameReport& report) {
    std::string text = "Renamed " + cairn::escaped(rename.old_name) + " to " + cairn::escaped(rename.new_name) + ": " +
                       objectCount(report.plan.renamed_objects.size()).toStdString();
    for (const auto& [oldName, newName] : report.plan.node_names)
        text += ", " + cairn::escaped(oldName) + " to " + cairn::escaped(newName);
    return QString::fromStdString(text);
}

QStringList stillNamedWarnings(const cairn::BundleRename& rename, const cairn::RenameReport& report) {
    QStringList warnings;
    for (const std::string& object : report.still_named)
        warnings << QString::fromStdString(object + " still holds " + cairn::escaped(rename.old_name) +
                                           " in data the rename leaves as it is");
    return warnings;
}

EditList withRenamedObjects(const EditList& editList, const cairn::AssetBundle& donor,
                            const cairn::BundleRename& rename) {
    cairn::Replacements edits = bundleReplacements(editList);
    // The package holds each texture edit in its inline form, so that is the
    // data the rename reaches.
    const std::size_t meshEdits = edits.size() - std::size_t(editList.textureEdits.size());
    // The positions rely on refused mesh edits having no entry and texture edits coming last. With
    // four mesh edits, one of them refused, and two textures there are five entries, so meshEdits
    // is 3 and the textures sit at 3 and 4.
    for (qsizetype i = 0; i < editList.textureEdits.size(); ++i)
        edits[meshEdits + std::size_t(i)] = {edits[meshEdits + std::size_t(i)].file, editList.textureEdits[i].pathId,
                                             editList.textureEdits[i].typeId,
                                             bytesOf(editList.textureEdits[i].packageBytes)};
    const cairn::RenamePlan plan = cairn::plan_rename(donor, rename, edits, cairn::RenameReach::objects_only);
    const std::string assetFile = editList.assetName->toStdString();
    EditList withRenamed = editList;
    // An edit that keeps its donor object's name (a replaced texture, a
    // generated blank mesh) takes the renamed data in its place.
    const auto renamedData = [&](std::size_t i) -> std::optional<QByteArray> {
        // Equal addresses mean the plan still uses the edit's own data, so the edit is kept as it
        // is; contents are not compared.
        if (plan.replacements[i].data.data() == edits[i].data.data()) return std::nullopt;
        return byteArrayOf(plan.replacements[i].data);
    };
    std::size_t planned = 0;
    for (MeshEdit& edit : withRenamed.edits) {
        // Skipped without advancing `planned`: counting an edit that has no entry would give the
        // later edits their neighbours' data.
        if (edit.refused) continue;
        if (auto data = renamedData(planned++)) edit.bytes = std::move(*data);
    }
    // `planned` runs on from the mesh edits and must not be reset here.
    for (TextureEdit& edit : withRenamed.textureEdits)
        if (auto data = renamedData(planned++)) edit.packageBytes = std::move(*data);
    // Reaching objects only, the plan keeps the edits as given, first, and
    // adds the renamed objects after them.
    for (std::size_t i = edits.size(); i < plan.replacements.size(); ++i) {
        const cairn::Replacement& renamed = plan.replacements[i];
        if (renamed.file != assetFile) continue;
        MeshEdit edit;
        edit.pathId = renamed.path_id;
        edit.typeId = renamed.type_id;
        edit.bytes = byteArrayOf(renamed.data);
        edit.reason = QStringLiteral("renamed");
        withRenamed.edits.append(std::move(edit));
    }
    return withRenamed;
}
