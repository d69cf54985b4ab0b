#include "remap/load_worker.h"

#include <QFile>

#include "cairn/errors.hpp"
#include "remap/log.h"

const QStringList BkProcessor::bodyPartsFilter{"eh", "mh", "bh", "ah"};
const QStringList BkProcessor::bodyPartsFilterHbsWhy{"eh",  "mh", "bh",    "ah",  "up",   "down", "left", "right",
                                                     "ppc", "mg", "gauss", "lbx", "uac5", "ac5",  "ac10", "ac20"};
const QStringList BkProcessor::bodyDonorFilter{"eh", "mh", "bh", "ah", "pCone", "pSphere", "polySurface"};
const QStringList BkProcessor::bodyDonorFilterHbsWhy{"eh",    "mh",    "bh",      "ah",          "up",  "down", "left",
                                                     "right", "pCone", "pSphere", "polySurface", "ppc", "mg",   "gauss",
                                                     "lbx",   "uac5",  "ac5",     "ac10",        "ac20"};
const QStringList BkProcessor::weaponsFilter{"eh", "mh", "bh", "ah"};
const QStringList BkProcessor::weaponsHbsWhy{"eh",  "mh", "bh",    "ah",  "up",   "down", "left", "right",
                                             "ppc", "mg", "gauss", "lbx", "uac5", "ac5",  "ac10", "ac20"};

namespace {

// The text after the first underscore; a name without one fails.
QString afterFirstUnderscore(const QString& name) {
    const int at = name.indexOf('_');
    if (at < 0) throw cairn::NotFoundError("Mesh name '" + name.toStdString() + "' has no underscore");
    return name.mid(at + 1);
}

// The list under `key`, made (at the end of the order) when the key is new.
QStringList& listUnder(ReplacementMap& map, const QString& key) {
    for (auto& entry : map)
        if (entry.first == key) return entry.second;
    map.append({key, {}});
    return map.last().second;
}

bool hasKey(const ReplacementMap& map, const QString& key) {
    for (const auto& entry : map)
        if (entry.first == key) return true;
    return false;
}

QString removed(QString text, const QString& part) { return text.remove(part); }
QString centreAsCenter(QString text) { return text.replace(QStringLiteral("centre"), QStringLiteral("center")); }

}  // namespace

BkProcessor::BkProcessor(GrfwLogger& logger, QObject* parent)
    : QObject(parent), Logger(logger), emipGen(std::make_shared<EmipGenerator>()) {
    qRegisterMetaType<LoadRequest>();
    connect(this, &BkProcessor::StartBundleLoad, this, &BkProcessor::_loadBundles);
}

bool BkProcessor::_mapNameBody(const QString& searchName, const QString& otherName) const {
    const QString dmg = QStringLiteral("_dmg");
    if (BaseDmgParts) {
        if (searchName == otherName || searchName == removed(otherName, dmg) ||
            searchName == centreAsCenter(otherName) || searchName == centreAsCenter(removed(otherName, dmg)))
            return true;
    } else if (searchName == otherName || searchName == centreAsCenter(otherName)) {
        return true;
    }
    if (!BlankExplodes) return searchName == otherName || searchName == removed(otherName, QStringLiteral("_explode"));
    return false;
}

void BkProcessor::_applyBody() {
    const QList<ObjectData> toInsert =
        PartsAsset->getObjectsFiltered(hbsWhyMode ? bodyPartsFilterHbsWhy : bodyPartsFilter, false);
    const QList<ObjectData> toReplace =
        DonorAsset->getObjectsFiltered(hbsWhyMode ? bodyDonorFilterHbsWhy : bodyDonorFilter, false);
    ReplacementMap replaceMap;
    QStringList remapped;
    QStringList blankMap;

    for (const ObjectData& part : toInsert) {
        QString searchName;
        try {
            searchName = afterFirstUnderscore(part.name);
        } catch (const cairn::Error& failure) {
            GRFW_CRITICAL(Logger, QStringLiteral("SearchName Exception:"));
            GRFW_FAILURE(Logger, QStringLiteral("Item Name: %1").arg(part.name), failure);
            continue;
        }
        for (const ObjectData& donor : toReplace) {
            if (_mapNameBody(searchName, afterFirstUnderscore(donor.name))) {
                listUnder(replaceMap, part.name).append(donor.name);
                remapped.append(donor.name);
            }
        }
    }
    for (const ObjectData& donor : toReplace)
        if (!remapped.contains(donor.name)) blankMap.append(donor.name);

    emipGen->addReplacements(replaceMap, toInsert, toReplace);
    emipGen->addBlanks(BlankData, blankMap, toReplace);
}

void BkProcessor::_applyWeapons() {
    const QStringList& filter = hbsWhyMode ? weaponsHbsWhy : weaponsFilter;
    const QList<ObjectData> toInsert = PartsAsset->getObjectsFiltered(filter, true);
    const QList<ObjectData> toReplace = DonorAsset->getObjectsFiltered(filter, true);
    ReplacementMap remap;
    QStringList matched;
    QStringList blankMap;

    if (!DonorAsset->bundleManifest)
        throw cairn::NotFoundError(
            "The donor bundle has no AssetBundle object, so it has no manifest of weapon prefabs");

    for (const ManifestEntry& entry : *DonorAsset->bundleManifest) {
        const QStringList map = entry.getMap();
        const QString& container = map[0];
        const QString& prefab = map[1];
        const QString& altMapId = map[2];
        if (prefab.isEmpty()) continue;

        const ObjectData* part = nullptr;
        for (const ObjectData& candidate : toInsert) {
            if (candidate.compName() == container) {
                part = &candidate;
                break;
            }
        }
        if (!part) GRFW_DEBUG(Logger, QStringLiteral("Missed mapping to part: %1").arg(container));

        const ObjectData* donor = nullptr;
        for (const ObjectData& candidate : toReplace) {
            if (candidate.compName() == prefab) {
                GRFW_INFO(Logger, QStringLiteral("Matched using std compare: %1 -> %2").arg(candidate.name, prefab));
                donor = &candidate;
                break;
            }
            if (candidate.altCompare(prefab, container, altMapId, hbsWhyMode)) {
                GRFW_INFO(Logger, QStringLiteral("Matched using alt compare: %1 -> %2").arg(candidate.name, prefab));
                donor = &candidate;
                break;
            }
        }
        if (!donor) GRFW_DEBUG(Logger, QStringLiteral("Missed mapping to donor: %1").arg(prefab));

        if (part && donor) {
            if (!hasKey(remap, part->name)) {
                listUnder(remap, part->name) = QStringList{donor->name};
                matched.append(donor->name);
            } else {
                GRFW_WARNING(Logger, QStringLiteral("Encountered Duplicate Re-Map: %1").arg(entry.name));
            }
        } else {
            GRFW_INFO(Logger, QStringLiteral("Disgarding donor asset: %1, %2").arg(container, prefab));
        }
    }

    if (AltWeaponPattern) {
        for (const ObjectData& part : toInsert) {
            for (const ObjectData& donor : toReplace) {
                if (donor.name != part.name) continue;
                listUnder(remap, part.name) = QStringList{donor.name};
                matched.append(donor.name);
                GRFW_INFO(Logger, QStringLiteral("Found Weapon using alt match: %1").arg(part.name));
            }
        }
    }

    if (blankUnmatchedWeapons) {
        for (const ObjectData& donor : toReplace) {
            if (matched.contains(donor.name)) continue;
            blankMap.append(donor.name);
            GRFW_INFO(Logger, QStringLiteral("Blanking un-used weapon prefab: ") + donor.name);
        }
    }

    emipGen->addReplacements(remap, toInsert, toReplace);
    emipGen->addBlanks(BlankData, blankMap, toReplace);
}

namespace {

QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw cairn::FileError("Cannot read the blank mesh file '" + path.toStdString() +
                               "': " + file.errorString().toStdString());
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw cairn::FileError("Cannot read the blank mesh file '" + path.toStdString() +
                               "': " + file.errorString().toStdString());
    return content;
}

}  // namespace

bool BkProcessor::loadInventory(std::unique_ptr<AssetData>& slot, const QString& path, const QString& failureHeading) {
    slot = std::make_unique<AssetData>(QStringLiteral("Mesh"), path, &stopRequested_);
    try {
        slot->load();
        return true;
    } catch (const LoadStopped&) {
        throw;
    } catch (const std::exception& failure) {
        GRFW_FAILURE(Logger, failureHeading, failure);
        return false;
    }
}

void BkProcessor::_loadBundles(const LoadRequest& request) {
    static_cast<LoadRequest&>(*this) = request;
    try {
        GRFW_INFO(Logger, QStringLiteral("---- Bundle Loading ----"));
        BlankData = readWholeFile(BlankFile);

        emit BkUpdate(QStringLiteral("Loading Parts Bundle..."));
        if (!loadInventory(PartsAsset, PartsBundle, QStringLiteral("Unhandled Parts Bundle Exception:"))) {
            emit BundleLoadDone(PartsFailed);
            return;
        }
        emit BkUpdate(QStringLiteral("Loading Donor Bundle..."));
        if (!loadInventory(DonorAsset, DonorBundle, QStringLiteral("Unhandled Donor Bundle Exception:"))) {
            emit BundleLoadDone(DonorFailed);
            return;
        }

        emit BkUpdate(QStringLiteral("Calculating Remap"));
        emipGen = std::make_shared<EmipGenerator>(std::nullopt, DonorAsset->name);
        if (ApplyBody) _applyBody();
        if (Applyweapons) _applyWeapons();
        emit BundleLoadDone(Success);
    } catch (const LoadStopped&) {
        // The window is closing: the load gives up without a result.
        GRFW_INFO(Logger, QStringLiteral("Bundle load stopped"));
    } catch (const std::exception& failure) {
        GRFW_FAILURE(Logger, QStringLiteral("Unhandled Bundle Load Exception:"), failure);
        emit BundleLoadDone(Failed);
    }
}
