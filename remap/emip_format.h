// Byte layout of an EMIP package, the mod-package file that UABE applies to
// a bundle: a header naming the bundle and the asset file, then one record
// per replaced object. Integers are little-endian unless noted.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <array>

namespace emipformat {

// Largest values of the length fields: names are sized in 16 bits, object
// data in 32 bits.
inline constexpr quint64 MaxNameLength = 0xFFFF;
inline constexpr quint64 MaxDataLength = 0xFFFFFFFF;

// The constant runs between the variable fields, in file order. The header
// starts with the magic and a zero byte (the package adds no type database),
// then the mod's name, author and description, each sized in 16 bits, then
// the count of files the package edits (one, little-endian 32-bit) and the
// kind of that file (1: a bundle).
inline constexpr std::array<quint8, 5> HeaderStart{'E', 'M', 'I', 'P', 0};
inline constexpr std::array<quint8, 5> AfterModTexts{1, 0, 0, 0, 1};
inline constexpr std::array<quint8, 7> AfterDonorPath{1, 0, 0, 0, 4, 0, 0};
inline constexpr quint8 AfterAssetNames = 1;
inline constexpr std::array<quint8, 8> RecordStart{2, 0, 1, 1, 0, 0, 0, 0};
inline constexpr std::array<quint8, 10> AfterTypeId{0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr std::array<quint8, 4> AfterDataLength{0, 0, 0, 0};
inline constexpr int RecordHeadSize = 38;

// What a package says of itself besides its edits; all optional. Empty
// texts give the header's empty fields.
struct PackageInfo {
    QString modName;
    QString author;
    QString description;
    // The donor bundle's path as the package records it; empty records the
    // donor bundle's absolute path.
    QString recordedDonorPath;

    bool operator==(const PackageInfo&) const = default;
};

// Fails with FormatError when `length` bytes of `what` do not fit a length
// field whose largest value is `max`.
void requireFits(quint64 length, quint64 max, const QString& what);

// The mod's texts of a package header, in UTF-8 and in file order.
struct ModTexts {
    QByteArray modName;
    QByteArray author;
    QByteArray description;
};

// The package header for the mod's texts, a donor bundle path and asset name
// (all UTF-8) followed by `editCount` records.
QByteArray header(const ModTexts& mod, const QByteArray& donorPath, const QByteArray& assetName, quint64 editCount);

// The fixed 38 bytes of a record; the object data follows them.
QByteArray recordHead(qint64 pathId, qint32 typeId, quint32 dataLength);

}  // namespace emipformat
