#include "remap/mesh_names.h"

#include <QChar>
#include <QStringList>
#include <QStringView>

#include <algorithm>

namespace {

// Number of UTF-16 units of the text's last character (a surrogate pair
// counts as one character).
int lastCharWidth(const QString& text) {
    const int n = text.size();
    if (n >= 2 && text.at(n - 1).isLowSurrogate() && text.at(n - 2).isHighSurrogate()) return 2;
    return 1;
}

// The component name with "missile" read as "lrm", and as "srm".
QStringList missileVariants(const QString& component) {
    return {QString(component).replace(QLatin1String("missile"), QLatin1String("lrm")),
            QString(component).replace(QLatin1String("missile"), QLatin1String("srm"))};
}

// True when stName, without its last character, ends with "_ah".
bool isAhPrefab(const QString& stName) {
    if (stName.isEmpty()) return false;
    return QStringView(stName).chopped(lastCharWidth(stName)).endsWith(QLatin1String("_ah"));
}

// The "a" of "_ah" replaced with "b", "e" or "m".
QStringList ahVariants(const QString& stName) {
    const int aPos = stName.size() - lastCharWidth(stName) - 2;
    QStringList variants;
    for (const QChar variant : {QChar('b'), QChar('e'), QChar('m')}) {
        QString candidate = stName;
        candidate[aPos] = variant;
        variants << candidate;
    }
    return variants;
}

// Keeps the first position given for each key.
void insertFirst(QHash<QString, int>& index, const QString& key, int position) {
    if (!index.contains(key)) index.insert(key, position);
}

// The earlier of two positions, -1 standing for none.
int earlier(int a, int b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

}  // namespace

std::optional<QString> textAfterFirstUnderscore(const QString& name) {
    const int at = name.indexOf('_');
    if (at < 0) return std::nullopt;
    return name.mid(at + 1);
}

QString compName(const QString& meshName) {
    const int underscore = meshName.indexOf(QLatin1Char('_'));
    QString component = underscore < 0 ? meshName : meshName.mid(underscore + 1);
    for (const CompRemapRow& row : CompRemap) component.replace(row.search, row.replacement);
    return component;
}

bool altCompare(const QString& meshName, const QString& stName, const QString& stAltItemId, bool blackJackMode) {
    const QString component = compName(meshName);
    if (component.contains(QLatin1String("missile"))) return missileVariants(component).contains(stName);
    if (isAhPrefab(stName)) return ahVariants(stName).contains(component);
    if (blackJackMode) return meshName == stAltItemId;
    return false;
}

AltCompareIndex::AltCompareIndex(const QStringList& meshNames, bool blackJackMode) : m_blackJackMode(blackJackMode) {
    for (int at = 0; at < meshNames.size(); ++at) {
        const QString component = compName(meshNames[at]);
        if (component.contains(QLatin1String("missile"))) {
            for (const QString& variant : missileVariants(component)) insertFirst(m_missileVariants, variant, at);
            continue;
        }
        insertFirst(m_components, component, at);
        if (m_blackJackMode) insertFirst(m_meshNames, meshNames[at], at);
    }
}

int AltCompareIndex::first(const QString& stName, const QString& stAltItemId) const {
    int found = m_missileVariants.value(stName, -1);
    if (isAhPrefab(stName)) {
        for (const QString& variant : ahVariants(stName)) found = earlier(found, m_components.value(variant, -1));
    } else if (m_blackJackMode) {
        found = earlier(found, m_meshNames.value(stAltItemId, -1));
    }
    return found;
}
