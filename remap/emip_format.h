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

// The constant runs between the variable fields, in file order.
inline constexpr std::array<quint8, 16> HeaderStart{'E', 'M', 'I', 'P', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1};
inline constexpr std::array<quint8, 7> AfterDonorPath{1, 0, 0, 0, 4, 0, 0};
inline constexpr quint8 AfterAssetNames = 1;
inline constexpr std::array<quint8, 8> RecordStart{2, 0, 1, 1, 0, 0, 0, 0};
inline constexpr std::array<quint8, 10> AfterTypeId{0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr std::array<quint8, 4> AfterDataLength{0, 0, 0, 0};
inline constexpr int RecordHeadSize = 38;

// Fails with FormatError when `length` bytes of `what` do not fit a length
// field whose largest value is `max`.
void requireFits(quint64 length, quint64 max, const QString& what);

// The package header for a donor bundle path and asset name (both UTF-8)
// followed by `editCount` records.
QByteArray header(const QByteArray& donorPath, const QByteArray& assetName, quint64 editCount);

// The fixed 38 bytes of a record; the object data follows them.
QByteArray recordHead(qint64 pathId, qint32 typeId, quint32 dataLength);

}  // namespace emipformat
