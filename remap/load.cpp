#include "remap/load.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <future>
#include <source_location>
#include <utility>
#include <variant>

#include "cairn/assetbundle.hpp"
#include "cairn/errors.hpp"
#include "cairn/safe_file.hpp"
#include "cairn/streams.hpp"
#include "model/model_file.hpp"
#include "remap/inventory.h"
#include "remap/local_path.h"
#include "remap/mech_rename.h"
#include "remap/model_edits.h"
#include "remap/pairing_checks.h"
#include "remap/remap_log.h"
#include "remap/rules.h"

namespace {

void throwUnreadableBlank(const QString& path, const QString& reason) {
    throw cairn::FileError("Cannot read the blank mesh file '" + path.toStdString() + "': " + reason.toStdString());
}

QByteArray readWholeFile(const QString& path) {
    // Opening a named pipe would wait for a writer, and a device may never
    // end: only a regular file is opened.
    const QFileInfo info(path);
    if (!info.exists()) throwUnreadableBlank(path, QStringLiteral("file not found"));
    if (!info.isFile()) throwUnreadableBlank(path, QStringLiteral("not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throwUnreadableBlank(path, file.errorString());
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) throwUnreadableBlank(path, file.errorString());
    return content;
}

// The blank mesh file's content, or none when the request names no file and
// the blanks are generated from the donor meshes. An empty file would blank
// every unmatched donor mesh with no data at all, so it fails the load.
std::optional<QByteArray> readBlankFile(const QString& path, RemapLog& log) {
    if (path.isEmpty()) {
        log.info(QStringLiteral("Blank meshes: generated from each donor mesh (no blank mesh file given)"));
        return std::nullopt;
    }
    QByteArray content = readWholeFile(path);
    if (content.isEmpty())
        throw cairn::FormatError("The blank mesh file '" + path.toStdString() +
                                 "' is empty; choose a file that holds one serialized Mesh "
                                 "(graftwell-cli blank writes one from the donor bundle)");
    log.info(QStringLiteral("Blank meshes: the blank mesh file '%1'").arg(path));
    return content;
}

// The blanks of `blanks`, where a record whose generated blank could not be
// made keeps its data, with a warning: the rest of the remap still holds,
// and a blank mesh file can stand in.
BlankSource warningOfUnblankable(const BlankSource& blanks, RemapLog& log) {
    return [blanks, &log](const MeshRecord& record) -> std::optional<Blank> {
        try {
            return blanks(record);
        } catch (const cairn::Error& failure) {
            log.warning(
                QStringLiteral("Cannot generate a blank for donor mesh %1 (path ID %2), it is left as it is: %3")
                    .arg(record.name, QString::number(record.pathId), QString::fromUtf8(failure.what())));
            return std::nullopt;
        }
    };
}

// The blanks of `source`, noting the path ID of each donor record that gets
// none.
BlankSource notingUnblankable(const BlankSource& source, QSet<qint64>& unblankable) {
    return [source, &unblankable](const MeshRecord& record) {
        std::optional<Blank> blank = source(record);
        if (!blank) unblankable.insert(record.pathId);
        return blank;
    };
}

// Bytes as text a user can read: printable ASCII as it is, anything else as
// \xNN.
QString printableBytes(const cairn::Bytes& bytes) {
    QString text;
    for (const std::uint8_t byte : bytes) {
        if (byte >= 0x20 && byte < 0x7f && byte != '\\')
            text += QChar(byte);
        else
            text += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    return text;
}

// How many leading bytes the cause of a file that is no bundle shows.
constexpr std::size_t shownLeadingBytes = 8;

// What is plainly wrong with a bundle file that failed to load: it is
// missing, no regular file, empty, or does not start like an asset bundle.
// None when the file looks like a bundle: then the reader's failure says
// what is wrong inside it.
std::optional<QString> bundleFileProblem(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return QStringLiteral("file not found");
    // Reading a named pipe or a device could block or never end.
    if (!info.isFile()) return QStringLiteral("not a regular file");
    try {
        cairn::FileStream file(path.toStdString());
        if (file.size() == 0) return QStringLiteral("the file is empty");
        if (cairn::is_bundle_file(file)) return std::nullopt;
        return QStringLiteral("not an asset bundle: it starts with '%1'")
            .arg(printableBytes(file.read(std::min<std::size_t>(shownLeadingBytes, std::size_t(file.size())))));
    } catch (const cairn::Error& failure) {
        return plainCause(failure);
    }
}

// An inventory, or why it could not be loaded.
using InventoryOrFailure = std::variant<std::shared_ptr<const Inventory>, std::exception_ptr>;

// Loads the inventory of the parts: the meshes of a model file, or of a
// bundle as loadInventory loads it.
InventoryOrFailure loadParts(const LoadRequest& request, InventoryOptions options);

// Loads the inventory of the bundle at `path`; a stop passes through as
// LoadStopped.
InventoryOrFailure loadInventory(const QString& path, InventoryOptions options) {
    try {
        return Inventory::load(std::make_shared<cairn::FileStream>(path.toStdString()), std::move(options));
    } catch (const LoadStopped&) {
        throw;
    } catch (const std::exception&) {
        return std::current_exception();
    }
}

InventoryOrFailure loadParts(const LoadRequest& request, InventoryOptions options) {
    if (!model::is_model_file(localPath(request.partsBundle)))
        return loadInventory(request.partsBundle, std::move(options));
    try {
        return Inventory::loadModel(request.partsBundle, {.bake_transforms = request.bakeModelTransforms});
    } catch (const std::exception&) {
        return std::current_exception();
    }
}

// An inventory, or why it could not be loaded in plain words, led by the
// bundle's path unless it names the bundle itself.
using LoadedInventory = std::variant<std::shared_ptr<const Inventory>, QString>;

// The inventory `loaded` gives; when it gives a failure, logs it under
// `failureHeading` and gives its cause instead.
LoadedInventory reported(const InventoryOrFailure& loaded, const QString& path, const QString& failureHeading,
                         RemapLog& log) {
    if (const auto* inventory = std::get_if<std::shared_ptr<const Inventory>>(&loaded)) return *inventory;
    try {
        std::rethrow_exception(std::get<std::exception_ptr>(loaded));
    } catch (const std::exception& thrown) {
        log.failure(failureHeading, thrown);
        // A model's reader names the model and what is wrong with it.
        const QString cause = model::is_model_file(localPath(path))
                                  ? plainCause(thrown)
                                  : bundleFileProblem(path).value_or(plainCause(thrown));
        // A cause that names the bundle already (one cut short) is not led by its path again.
        if (cause.contains(path)) return cause;
        return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), cause);
    }
}

// The reader's warnings about one bundle. For a bundle loaded on a thread of
// its own they are held, each with the place that issued it, until the load
// passes them on to its log, so that they come after those of the bundle
// loaded before it, as when the two load one after the other; from then on
// they go to that log at once.
class HeldWarnings {
public:
    void warn(const QString& message, std::source_location where = std::source_location::current()) {
        const QMutexLocker lock(&m_mutex);
        if (m_log) {
            m_log->warning(message, where);
            return;
        }
        m_held.append({message, where});
    }
    void passOn(RemapLog& log) {
        const QMutexLocker lock(&m_mutex);
        for (const auto& [message, where] : std::as_const(m_held)) log.warning(message, where);
        m_held.clear();
        m_log = &log;
    }
    // Sends the warnings from now on to `log`, dropping those held unseen.
    void sendOnTo(RemapLog& log) {
        const QMutexLocker lock(&m_mutex);
        m_held.clear();
        m_log = &log;
    }

private:
    QMutex m_mutex;
    QList<std::pair<QString, std::source_location>> m_held;
    RemapLog* m_log = nullptr;
};

// `options` with the reader's warnings sent to `warnings`.
InventoryOptions warningsTo(std::shared_ptr<HeldWarnings> warnings, InventoryOptions options) {
    options.onWarning = [warnings = std::move(warnings)](const QString& message) { warnings->warn(message); };
    return options;
}

// The donor bundle's inventory, loaded on a thread of its own while the
// parts bundle loads on the load's thread: the two bundles decode at once.
// One that goes before its load has finished waits for it (as the future
// of std::async does), so the inventory outlives the thread that fills it.
class DonorLoad {
public:
    DonorLoad(const QString& path, InventoryOptions options, std::shared_ptr<HeldWarnings> warnings)
        : m_warnings(std::move(warnings)),
          m_loaded(std::async(std::launch::async, loadInventory, path, warningsTo(m_warnings, std::move(options)))) {}

    // Waits for the load, passes its warnings on to `log` and gives the
    // inventory or why it could not be loaded; LoadStopped when it was
    // stopped.
    InventoryOrFailure finish(RemapLog& log) {
        InventoryOrFailure loaded = m_loaded.get();
        m_warnings->passOn(log);
        return loaded;
    }

private:
    const std::shared_ptr<HeldWarnings> m_warnings;
    std::future<InventoryOrFailure> m_loaded;
};

// Where the two inventories' reader warnings go. They outlive the load (the
// window decodes previews and hand blanks from them later), so once the load
// has returned their warnings go to the program's log rather than to the
// load's own recorder, which is gone by then.
class InventoryWarnings {
public:
    InventoryWarnings(RemapLog& duringLoad, RemapLog& afterLoad) : m_afterLoad(afterLoad) {
        m_parts->passOn(duringLoad);
    }
    ~InventoryWarnings() {
        m_parts->sendOnTo(m_afterLoad);
        m_donor->sendOnTo(m_afterLoad);
    }
    InventoryWarnings(const InventoryWarnings&) = delete;
    InventoryWarnings& operator=(const InventoryWarnings&) = delete;

    InventoryOptions partsOptions(InventoryOptions options) const { return warningsTo(m_parts, std::move(options)); }
    const std::shared_ptr<HeldWarnings>& donor() const { return m_donor; }

private:
    RemapLog& m_afterLoad;
    const std::shared_ptr<HeldWarnings> m_parts = std::make_shared<HeldWarnings>();
    const std::shared_ptr<HeldWarnings> m_donor = std::make_shared<HeldWarnings>();
};

// The donor manifest as the weapon step walks it; each map is read from the
// donor bundle when the step reaches its entry. An entry whose object cannot
// be read or named is skipped with a WARNING saying why, and counted in
// `skipped`; the other entries still count.
std::optional<QList<ManifestItem>> weaponManifest(const Inventory& donor, RemapLog& log, int& skipped) {
    if (!donor.manifest()) return std::nullopt;
    QList<ManifestItem> items;
    for (const ManifestEntry& entry : *donor.manifest()) {
        items.append({entry.name, [&entry, &log, &skipped]() -> std::optional<ManifestMap> {
                          try {
                              return entry.getMap();
                          } catch (const cairn::Error& failure) {
                              ++skipped;
                              log.warning(QStringLiteral("Skipped the donor manifest entry '%1': %2. No weapon is "
                                                         "matched through it.")
                                              .arg(entry.name, QString::fromStdString(failure.what())));
                              return std::nullopt;
                          }
                      }});
    }
    return items;
}

// The asset file that the package edits: the one holding the donor's meshes
// (the bundle's first named serialized file when it has none). A package
// edits one asset file, so meshes spread over several fail.
QString donorAssetFile(const Inventory& donor) {
    QStringList files;
    for (const MeshRecord& record : donor.records())
        if (!files.contains(record.assetFile)) files << record.assetFile;
    if (files.size() > 1)
        throw cairn::UnsupportedError(
            "The donor bundle's meshes lie in " + std::to_string(files.size()) + " serialized files (" +
            files.join(", ").toStdString() +
            "), but a package edits one asset file; choose a donor bundle whose meshes lie in one file");
    return files.isEmpty() ? donor.name() : files.first();
}

// Warns when the blank mesh does not have the layout of the donor's meshes;
// gives the warning, for the blanks to carry.
QStringList checkBlankLayout(const QByteArray& blankData, const QString& blankPath, const Inventory& donor,
                             RemapLog& log) {
    const std::optional<QString> misfit = donor.layoutMisfit(blankData);
    if (!misfit) return {};
    const QString warning =
        QStringLiteral(
            "The blank mesh file '%1' does not decode whole as a Mesh of the donor's engine release %2: "
            "%3. The game may refuse the blanked meshes; graftwell-cli blank writes a blank that fits.")
            .arg(blankPath, donor.engineRelease(), *misfit);
    log.warning(warning);
    return {warning};
}

// One WARNING per distinct edit warning (a parts mesh that replaces two donor
// meshes is named once), leaving out those already `logged`.
void logEditWarnings(const EditList& editList, RemapLog& log, const QStringList& logged) {
    QSet<QString> seen(logged.begin(), logged.end());
    for (const MeshEdit& edit : editList.edits) {
        for (const QString& warning : edit.warnings) {
            if (seen.contains(warning)) continue;
            seen.insert(warning);
            log.warning(warning);
        }
    }
}

// The donor's textures paired with the textures folder's images; a folder
// that cannot be listed is a WARNING, and then no image replaces a texture.
TexturePairing texturePairingOf(const Inventory& donor, const QString& folder, RemapLog& log) {
    try {
        TexturePairing pairing = pairTexturesWithFolder(donor.textures(), folder);
        if (!folder.isEmpty())
            log.info(QStringLiteral("Textures folder %1: %2 images, %3 of %4 donor textures paired")
                         .arg(folder, QString::number(pairing.images.size()), QString::number(pairing.pairedCount()),
                              QString::number(donor.textures().size())));
        return pairing;
    } catch (const cairn::FileError& failure) {
        log.warning(QStringLiteral("%1. No texture is replaced.").arg(QString::fromStdString(failure.what())));
        return pairTexturesWithFolder(donor.textures(), QString());
    }
}

QString onOff(bool value) { return value ? QStringLiteral("on") : QStringLiteral("off"); }

// INFO records of the request: the three paths and every option.
void logRequest(const LoadRequest& request, RemapLog& log) {
    log.info(QStringLiteral("Parts bundle: %1").arg(request.partsBundle));
    if (model::is_model_file(localPath(request.partsBundle)))
        log.info(
            QStringLiteral("The parts are a model's meshes; its objects' placements are %1")
                .arg(request.bakeModelTransforms ? QStringLiteral("baked into them") : QStringLiteral("left out")));
    log.info(QStringLiteral("Donor bundle: %1").arg(request.donorBundle));
    log.info(QStringLiteral("Blank mesh file: %1").arg(request.blankFile));
    if (!request.texturesFolder.isEmpty()) log.info(QStringLiteral("Textures folder: %1").arg(request.texturesFolder));
    const RemapOptions& options = request.options;
    log.info(QStringLiteral("Options: Import Mech Body %1, Import Weapons %2, Blank Explodes %3, Use Base for Dmg "
                            "Parts %4, Alternative Weapon Matches %5, Damm BlackJack Mode %6, Blank Unmatched "
                            "Weapons %7")
                 .arg(onOff(options.importBody), onOff(options.importWeapons), onOff(options.blankExplodes),
                      onOff(options.baseDmgParts), onOff(options.altWeaponMatches), onOff(options.blackJackMode),
                      onOff(options.blankUnmatchedWeapons)));
}

// What the remap stage counted, for the INFO record at its end.
struct RemapCounts {
    qsizetype droppedDuplicates = 0;
    int skippedEntries = 0;
};

void logCounts(const Inventory& parts, const Inventory& donor, const EditList& editList, const RemapCounts& counts,
               RemapLog& log) {
    const auto blanks = std::count_if(editList.edits.begin(), editList.edits.end(),
                                      [](const MeshEdit& edit) { return !edit.partsName; });
    log.info(QStringLiteral("Remap of asset file %1: %2 parts meshes, %3 donor meshes, %4 edits (%5 blanks), %6 "
                            "dropped duplicates, %7 skipped manifest entries")
                 .arg(editList.assetName.value_or(QString()), QString::number(parts.records().size()),
                      QString::number(donor.records().size()), QString::number(editList.edits.size()),
                      QString::number(blanks), QString::number(counts.droppedDuplicates),
                      QString::number(counts.skippedEntries)));
}

// A load that blanks more than half of the donor's meshes most likely has the
// wrong parts bundle: a modder's model names nearly every part after the
// donor's.
bool blanksMostOf(qsizetype blanked, qsizetype donorMeshes) { return blanked * 2 > donorMeshes; }

// What makes the inputs of a load that succeeded look wrong, naming the
// likely cause; empty when they look right.
QString inputsDoubt(const LoadRequest& request, const Inventory& donor, const EditList& editList,
                    const RemapOutcome& outcome) {
    const QString parts = QDir::toNativeSeparators(request.partsBundle);
    if (cairn::is_same_file(localPath(request.partsBundle), localPath(request.donorBundle)))
        return QStringLiteral(
                   "The parts bundle and the donor bundle are the same file ('%1'), so each donor mesh "
                   "is replaced by itself. Choose your model's bundle as the parts bundle and the mech it "
                   "replaces as the donor bundle.")
            .arg(parts);
    const qsizetype blanked = std::count_if(editList.edits.begin(), editList.edits.end(),
                                            [](const MeshEdit& edit) { return !edit.partsName; }) +
                              outcome.unblankable.size();
    if (!blanksMostOf(blanked, donor.records().size())) return QString();
    return QStringLiteral(
               "More than half of the donor bundle's meshes are blanked (%1 of %2): no parts mesh pairs "
               "with them. The parts bundle ('%3') and the donor bundle ('%4') may be swapped, or the "
               "parts bundle made for another mech: its meshes should be named after the donor's.")
        .arg(QString::number(blanked), QString::number(donor.records().size()), parts,
             QDir::toNativeSeparators(request.donorBundle));
}

}  // namespace

QString plainCause(const std::exception& failure) {
    return QString::fromStdString(cairn::explain_failure(failure)).trimmed();
}

std::optional<LoadResult> runLoad(const LoadRequest& request, RemapLog& programLog, const Progress& progress,
                                  std::stop_token stop) {
    LoadResult result;
    result.donorPath = request.donorBundle;
    WarningRecorder log(programLog, result.warnings);
    try {
        log.info(QStringLiteral("---- Bundle Loading ----"));
        logRequest(request, log);
        const std::optional<QByteArray> blankData = readBlankFile(request.blankFile, log);

        progress(QStringLiteral("Loading Parts Bundle..."));
        // The edits never carry the donor's bytes: without a blank mesh file,
        // each mesh's blank is made while its bytes are at hand. A model's
        // edits are encoded from the donor meshes they replace, so for a
        // model the donor keeps each mesh's fields but its geometry, and its
        // bytes, as a parts bundle does, from which an encoding that reads the
        // donor's geometry decodes it without reading the bundle again.
        // Made before the donor's load, so that it outlasts that load's thread.
        const InventoryWarnings warnings(log, programLog);
        const bool modelParts = model::is_model_file(localPath(request.partsBundle));
        DonorLoad donorLoad(request.donorBundle,
                            {.keepBytes = modelParts,
                             .makeBlanks = !blankData,
                             .keepEncodingFields = modelParts,
                             .listTextures = true,
                             .stop = stop},
                            warnings.donor());
        const LoadedInventory partsLoaded =
            reported(loadParts(request, warnings.partsOptions({.stop = stop})), request.partsBundle,
                     QStringLiteral("Unhandled Parts Bundle Exception:"), log);
        if (const QString* cause = std::get_if<QString>(&partsLoaded)) {
            // The donor's load is of no use now; what it logs is dropped.
            result.failureCause = *cause;
            result.code = LoadResult::PartsFailed;
            return result;
        }
        const auto& partsHeld = std::get<std::shared_ptr<const Inventory>>(partsLoaded);
        const Inventory& parts = *partsHeld;
        progress(QStringLiteral("Loading Donor Bundle..."));
        const LoadedInventory donorLoaded = reported(donorLoad.finish(log), request.donorBundle,
                                                     QStringLiteral("Unhandled Donor Bundle Exception:"), log);
        if (const QString* cause = std::get_if<QString>(&donorLoaded)) {
            result.failureCause = *cause;
            result.code = LoadResult::DonorFailed;
            return result;
        }
        const auto& donorHeld = std::get<std::shared_ptr<const Inventory>>(donorLoaded);
        const Inventory& donor = *donorHeld;
        result.donorBundleName = renameProposal(donor.bundleName(), request.donorBundle);

        progress(QStringLiteral("Calculating Remap"));
        const QString assetFile = donorAssetFile(donor);
        const QStringList blankWarnings =
            blankData ? checkBlankLayout(*blankData, request.blankFile, donor, log) : QStringList();
        EditList& editList = result.editList.emplace();
        editList.assetName = assetFile;
        RemapOutcome outcome;
        const BlankOrigin blankOrigin{.fileData = blankData, .fileWarnings = blankWarnings, .donor = donorHeld};
        const BlankSource blanks =
            notingUnblankable(warningOfUnblankable(blanksOf(blankOrigin), log), outcome.unblankable);
        RemapCounts counts;
        outcome.dropped =
            runRemapSteps(editList.edits, parts.records(), donor.records(),
                          weaponManifest(donor, log, counts.skippedEntries), blanks, request.options, log);
        counts.droppedDuplicates = outcome.dropped.size();
        encodeModelEdits(editList.edits, parts, donor);
        logEditWarnings(editList, log, blankWarnings);
        logCounts(parts, donor, editList, counts, log);
        result.leftOut = leftOutMeshes(parts.records(), donor.records(), editList.edits, outcome, request.options);
        inspectPairs(editList, parts, donor, log);
        result.inputsDoubt = inputsDoubt(request, donor, editList, outcome);
        if (!result.inputsDoubt.isEmpty()) log.warning(result.inputsDoubt);
        result.previews = MeshPreviews(partsHeld, donorHeld);
        result.handPairing = std::make_shared<const HandPairing>(partsHeld, donorHeld, blankOrigin);
        result.texturePairing = texturePairingOf(donor, request.texturesFolder, log);
        result.donorInventory = donorHeld;
        result.code = LoadResult::Success;
    } catch (const LoadStopped&) {
        // The window is closing: the load gives up without a result.
        log.info(QStringLiteral("Bundle load stopped"));
        return std::nullopt;
    } catch (const std::exception& failure) {
        log.failure(QStringLiteral("Unhandled Bundle Load Exception:"), failure);
        result.failureCause = plainCause(failure);
        result.code = LoadResult::Failed;
    }
    return result;
}
