#include "remap/mesh_names.h"

#include <QChar>
#include <QStringView>

namespace {

// Number of UTF-16 units of the text's last character (a surrogate pair
// counts as one character).
int lastCharWidth(const QString& text) {
    const int n = text.size();
    if (n >= 2 && text.at(n - 1).isLowSurrogate() && text.at(n - 2).isHighSurrogate()) return 2;
    return 1;
}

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
    const int aPos = stName.size() - lastCharWidth(stName) - 2;
    for (const QChar variant : {QChar('b'), QChar('e'), QChar('m')}) {
        QString candidate = stName;
        candidate[aPos] = variant;
        if (component == candidate) return true;
    }
    return false;
}

}  // namespace

QString compName(const QString& meshName) {
    const int underscore = meshName.indexOf(QLatin1Char('_'));
    QString component = underscore < 0 ? meshName : meshName.mid(underscore + 1);
    for (const CompRemapRow& row : CompRemap) component.replace(row.search, row.replacement);
    return component;
}

bool altCompare(const QString& meshName, const QString& stName, const QString& /*stContainer*/,
                const QString& stAltItemId, bool bUseHbsWhy) {
    const QString component = compName(meshName);
    if (component.contains(QLatin1String("missile"))) return missileVariantMatches(component, stName);
    if (isAhPrefab(stName)) return ahVariantMatches(component, stName);
    if (bUseHbsWhy) return meshName == stAltItemId;
    return false;
}
