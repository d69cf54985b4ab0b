/*
 * Builds the header and the record heads of an EMIP package as byte arrays, appending constant
 * runs and variable fields in file order. A package is the result of header() followed, for each
 * edit, by recordHead() and that edit's data, so `editCount` must equal the number of records that
 * follow.
 */
#include "remap/emip_format.h"

#include <QtEndian>

#include <string>

#include "cairn/errors.hpp"
#include "remap/byte_arrays.h"

namespace emipformat {

namespace {

template <std::size_t N>
void appendBytes(QByteArray& out, const std::array<quint8, N>& bytes) {
    out.append(byteArrayOf(bytes));
}

// The type of `value` sets the width of the field, so callers cast where it matters: quint16(5)
// gives the bytes 05 00.
template <typename T>
void appendLittleEndian(QByteArray& out, T value) {
    char raw[sizeof(T)];
    qToLittleEndian(value, raw);
    out.append(raw, int(sizeof(T)));
}

// A name preceded by its 16-bit length; the caller has checked the length.
void appendSizedName(QByteArray& out, const QByteArray& name) {
    appendLittleEndian(out, quint16(name.size()));
    out.append(name);
}

}  // namespace

void requireFits(quint64 length, quint64 max, const QString& what) {
    if (length > max)
        throw cairn::FormatError(what.toStdString() + " is " + std::to_string(length) +
                                 " bytes long, more than its length field holds (" + std::to_string(max) + ")");
}

QByteArray header(const ModTexts& mod, const QByteArray& donorPath, const QByteArray& assetName, quint64 editCount) {
    // All lengths are checked before any is written, since the cast in appendSizedName would turn
    // 65536 into 0. Sizes count UTF-8 bytes, not characters.
    requireFits(quint64(mod.modName.size()), MaxNameLength, QStringLiteral("mod name"));
    requireFits(quint64(mod.author.size()), MaxNameLength, QStringLiteral("mod author"));
    requireFits(quint64(mod.description.size()), MaxNameLength, QStringLiteral("mod description"));
    requireFits(quint64(donorPath.size()), MaxNameLength, QStringLiteral("donor path"));
    requireFits(quint64(assetName.size()), MaxNameLength, QStringLiteral("asset name"));
    QByteArray out;
    appendBytes(out, HeaderStart);
    appendSizedName(out, mod.modName);
    appendSizedName(out, mod.author);
    appendSizedName(out, mod.description);
    appendBytes(out, AfterModTexts);
    appendSizedName(out, donorPath);
    appendBytes(out, AfterDonorPath);
    // The name is stored twice, and the reader refuses a package whose two copies differ.
    appendSizedName(out, assetName);
    appendSizedName(out, assetName);
    out.append(char(AfterAssetNames));
    appendLittleEndian(out, editCount);
    return out;
}

QByteArray recordHead(qint64 pathId, qint32 typeId, quint32 dataLength) {
    QByteArray out;
    // 8 bytes of start, 8 of path ID, 4 of type ID, 10 constant, 4 of length and 4 constant make
    // the 38.
    out.reserve(RecordHeadSize);
    appendBytes(out, RecordStart);
    appendLittleEndian(out, pathId);
    appendLittleEndian(out, typeId);
    appendBytes(out, AfterTypeId);
    appendLittleEndian(out, dataLength);
    appendBytes(out, AfterDataLength);
    return out;
}

}  // namespace emipformat
