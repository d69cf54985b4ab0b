/*
 * Runs one bundle load from start to finish and reports its outcome. runLoad reads the blank mesh,
 * then the parts inventory, then the donor inventory, and with all three in hand lets the body and
 * weapon steps add their edits to one list, which inspectPairs then looks over. Progress texts and
 * the result leave through the worker's signals. A stop travels as the LoadStopped exception and
 * ends in no result at all, while other failures are logged and end in a result code.
 */
#include "remap/load_worker.h"

#include <QFile>

#include "cairn/errors.hpp"
#include "remap/inventory.h"
#include "remap/pairing_checks.h"
#include "remap/remap_log.h"
#include "remap/rules.h"

namespace {

void throwUnreadableBlank(const QString& path, const QFile& file) {
    throw cairn::FileError("Cannot read the blank mesh file '" + path.toStdString() +
                           "': " + file.errorString().toStdString());
}

QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throwUnreadableBlank(path, file);
    QByteArray content = file.readAll();
    // readAll returns whatever it got before an error, so without this check a half-read file
    // would pass as the whole blank mesh.
    if (file.error() != QFileDevice::NoError) throwUnreadableBlank(path, file);
    return content;
}

// Loads one inventory of the request's meshes; false (after logging the
// failure under `failureHeading`) when it fails.
bool loadInventory(AssetData& inventory, const QString& path, const QString& failureHeading, RemapLog& log) {
    try {
        inventory.load(path);
        return true;
    } catch (const LoadStopped&) {
        // Passed on so that runLoad can end without a result; returning false here would turn the
        // stop into a failed bundle.
        throw;
    } catch (const std::exception& failure) {
        log.failure(failureHeading, failure);
        return false;
    }
}

// The donor manifest as the weapon step walks it; each map is read from the
// donor bundle when the step reaches its entry.
std::optional<QList<ManifestItem>> weaponManifest(const AssetData& donor) {
    // The weapon step can tell a donor without a manifest from one whose manifest is empty.
    if (!donor.bundleManifest) return std::nullopt;
    QList<ManifestItem> items;
    // Each item's function refers to the donor's own entry, so the items must not outlive `donor`
    // or a change to its manifest.
    for (const ManifestEntry& entry : *donor.bundleManifest)
        items.append({entry.name, [&entry] { return entry.getMap(); }});
    return items;
}

BodyOptions bodyOptions(const LoadRequest& request) {
    return {
        .baseDmgParts = request.BaseDmgParts, .blankExplodes = request.BlankExplodes, .hbsWhyMode = request.hbsWhyMode};
}

WeaponOptions weaponOptions(const LoadRequest& request) {
    return {.altWeaponPattern = request.AltWeaponPattern,
            .blankUnmatchedWeapons = request.blankUnmatchedWeapons,
            .hbsWhyMode = request.hbsWhyMode};
}

const QString MeshType = QStringLiteral("Mesh");

}  // namespace

std::optional<LoadResult> runLoad(const LoadRequest& request, RemapLog& log, const Progress& progress,
                                  const std::atomic<bool>& stop) {
    LoadResult result;
    result.donorPath = request.DonorBundle;
    try {
        log.info(QStringLiteral("---- Bundle Loading ----"));
        const QByteArray blankData = readWholeFile(request.BlankFile);

        progress(QStringLiteral("Loading Parts Bundle..."));
        AssetData parts(MeshType, &stop);
        if (!loadInventory(parts, request.PartsBundle, QStringLiteral("Unhandled Parts Bundle Exception:"), log)) {
            result.code = LoadResult::PartsFailed;
            return result;
        }
        progress(QStringLiteral("Loading Donor Bundle..."));
        AssetData donor(MeshType, &stop);
        if (!loadInventory(donor, request.DonorBundle, QStringLiteral("Unhandled Donor Bundle Exception:"), log)) {
            result.code = LoadResult::DonorFailed;
            return result;
        }

        progress(QStringLiteral("Calculating Remap"));
        // The list is built inside the result, so a Failed result still carries the edits added
        // before the exception.
        EditList& editList = result.editList.emplace();
        editList.assetName = donor.name;
        // The body step always runs first, so its edits come first; when the
        // weapon step fails, the body edits stay.
        if (request.ApplyBody)
            editList.edits += matchBody(parts.objects, donor.objects, blankData, bodyOptions(request), log);
        if (request.Applyweapons)
            editList.edits += matchWeapons(parts.objects, donor.objects, weaponManifest(donor), blankData,
                                           weaponOptions(request), log);
        result.previews = inspectPairs(editList, parts, donor, log);
        result.code = LoadResult::Success;
    } catch (const LoadStopped&) {
        // The window is closing: the load gives up without a result.
        log.info(QStringLiteral("Bundle load stopped"));
        return std::nullopt;
    } catch (const std::exception& failure) {
        log.failure(QStringLiteral("Unhandled Bundle Load Exception:"), failure);
        result.code = LoadResult::Failed;
    }
    return result;
}

BkProcessor::BkProcessor(RemapLog& log, QObject* parent) : QObject(parent), m_log(log) {
    // Queued signals between threads copy their arguments by metatype, so both types are
    // registered before a load can be requested.
    qRegisterMetaType<LoadRequest>();
    qRegisterMetaType<LoadResult>();
}

void BkProcessor::loadBundles(const LoadRequest& request) {
    const auto report = [this](const QString& text) { emit BkUpdate(text); };
    // A stopped load gives no result, so BundleLoadDone is not emitted and a receiver must not
    // count on it.
    if (const std::optional<LoadResult> result = runLoad(request, m_log, report, m_stop)) emit BundleLoadDone(*result);
}
