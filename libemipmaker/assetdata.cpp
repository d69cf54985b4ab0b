/*
 * Matches mesh names against prefab names and keeps the inventory's records. compName reduces a
 * mesh name to its component part, and altCompare tests that part against a prefab name through
 * the missile and "_ah" helpers. AssetData stores each record in objects and keeps its index in
 * positionOfId_, so the two must change together.
 */
#include "assetdata.h"

#include <QChar>

namespace {

// Number of UTF-16 units of the text's last character (a surrogate pair
// counts as one character).
int lastCharWidth(const QString& text) {
    const int n = text.size();
    if (n >= 2 && text.at(n - 1).isLowSurrogate() && text.at(n - 2).isHighSurrogate()) return 2;
    return 1;
}

// For example, "ct_missile10" matches both "ct_lrm10" and "ct_srm10".
bool missileVariantMatches(const QString& component, const QString& stName) {
    return QString(component).replace(QLatin1String("missile"), QLatin1String("lrm")) == stName ||
           QString(component).replace(QLatin1String("missile"), QLatin1String("srm")) == stName;
}

// True when stName, without its last character, ends with "_ah".
bool isAhPrefab(const QString& stName) {
    if (stName.isEmpty()) return false;
    return QStringView(stName).chopped(lastCharWidth(stName)).endsWith(QLatin1String("_ah"));
}

// The "a" of "_ah" replaced with "b", "e" or "m".
bool ahVariantMatches(const QString& component, const QString& stName) {
    // Needs a name that passed isAhPrefab, which keeps the index in range. For "leftarm_ah1" it is
    // 11 - 1 - 2 = 8, the "a", and the first candidate is "leftarm_bh1".
    const int aPos = stName.size() - lastCharWidth(stName) - 2;
    for (const QChar variant : {QChar('b'), QChar('e'), QChar('m')}) {
        QString candidate = stName;
        candidate[aPos] = variant;
        if (component == candidate) return true;
    }
    return false;
}

}  // namespace

QString ObjectData::compName() const {
    const int underscore = name.indexOf(QLatin1Char('_'));
    QString component = underscore < 0 ? name : name.mid(underscore + 1);
    // Each row works on the result of the one before, so the table's order matters.
    // "mech_centre_torso" arrives here as "centre_torso" and leaves as "centertorso".
    for (const RemapRow& row : CompRemap) component.replace(row.search, row.replacement);
    return component;
}

bool ObjectData::altCompare(const QString& stName, const QString& /*stContainer*/, const QString& stAltItemId,
                            bool bUseHbsWhy) const {
    const QString component = compName();
    // The first case that applies decides alone: a missile component or an "_ah" prefab that finds
    // no match returns false without trying the item ID.
    if (component.contains(QLatin1String("missile"))) return missileVariantMatches(component, stName);
    if (isAhPrefab(stName)) return ahVariantMatches(component, stName);
    if (bUseHbsWhy) return name == stAltItemId;
    return false;
}

QString ObjectData::toString() const {
    // One arg() call, so that a "%2" inside the name is not taken for a placeholder.
    return QStringLiteral("Name: %1, Size: %2, tId: %3").arg(name, QString::number(data.size()), QString::number(type));
}

// ---- AssetData ----

AssetData::AssetData(const QString& type, const QString& bundlePath, const std::atomic<bool>* stopRequest)
    : filePath(bundlePath), typeToIndex(type), stopRequest_(stopRequest) {}

AssetData::~AssetData() = default;

void AssetData::storeObject(ObjectData record) {
    const auto existing = positionOfId_.constFind(record.id);
    if (existing != positionOfId_.constEnd()) {
        // A repeated ID replaces the earlier record in place, so the order and the stored indexes
        // stay valid.
        objects[*existing] = std::move(record);
        return;
    }
    positionOfId_.insert(record.id, objects.size());
    objects.append(std::move(record));
}

QList<ObjectData> AssetData::getObjectsFiltered(const QStringList& suffixFilters, bool bEquals) const {
    QList<ObjectData> selected;
    for (const ObjectData& record : objects) {
        // Without an underscore lastIndexOf gives -1, so the segment is the whole name.
        const QString lastSegment = record.name.mid(record.name.lastIndexOf('_') + 1);
        bool belongs = false;
        for (const QString& prefix : suffixFilters) {
            if (lastSegment.startsWith(prefix)) {
                belongs = true;
                break;
            }
        }
        // With bEquals false the records that match no filter are kept; an empty filter list then
        // selects everything, and with bEquals true nothing.
        if (belongs == bEquals) selected.append(record);
    }
    return selected;
}

// ---- ManifestEntry ----

QString ManifestEntry::_chopModel(const std::optional<QString>& strIn) {
    if (!strIn) return QString();
    // Lowercasing first lets the marker match in any case. "chrPrfWeap_atlas_leftarm_laser.prefab"
    // becomes "atlas_leftarm_laser.prefab" after the marker, then loses "atlas_" and the
    // extension, leaving "leftarm_laser".
    QString text = strIn->toLower();
    const QString marker = QStringLiteral("chrprfweap_");
    const int markerAt = text.lastIndexOf(marker);
    if (markerAt >= 0) text = text.mid(markerAt + marker.size());
    const int underscore = text.indexOf('_');
    if (underscore >= 0) text = text.mid(underscore + 1);
    return text.remove(QStringLiteral(".prefab"));
}
