// The edit list of one load and the EMIP package writer. A load makes a fresh
// generator, the remap rules fill it, the remap table shortens editToWrite,
// and the export writes it; the worker, the table model and the export share
// one generator through std::shared_ptr.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

#include "remap/inventory.h"

// Ordered map from a parts mesh name to the donor mesh names it replaces, in
// the order the remap rules inserted the keys.
using ReplacementMap = QList<QPair<QString, QStringList>>;

class EmipGenerator {
public:
    explicit EmipGenerator(const std::optional<QString>& outFile = std::nullopt,
                           const std::optional<QString>& assetName = std::nullopt);

    // Stores the package path, appending ".emip" unless it already ends so.
    void setOutFile(const QString& outFile);

    // For each key, the first parts record of that name replaces every donor
    // record bearing one of the key's listed names, in donor list order.
    void addReplacements(const ReplacementMap& dataMap, const QList<ObjectData>& newObjects,
                         const QList<ObjectData>& DonorObjects);

    // Each listed name blanks the first donor record of that name with
    // blankData; names no donor record bears are skipped.
    void addBlanks(const QByteArray& blankData, const QStringList& toBlank, const QList<ObjectData>& DonorObjects);

    // Writes the package for the donor bundle at bundlePath (made absolute) to
    // outFile. The file is replaced only once the whole package is written:
    // a failure leaves an existing file as it was and no stray file behind.
    void writeEmipFile(const QString& bundlePath) const;

    std::optional<QString> outFile;
    QList<ObjectData> editToWrite;
    std::optional<QString> assetModified;
};
