/*
 * Parses an EMIP package into an EmipPackage and turns that into an EditList. PackageReader hands
 * out the bytes strictly in order, so the header, the edit count and the edits have to be read in
 * file order, each starting where the last one stopped. Variable fields are taken as they come,
 * while the constant runs must match emip_format.h byte for byte. Failures are thrown, so a caller
 * gets a whole package or none: FormatError for a damaged or foreign file, UnsupportedError for
 * another layout or an oversized piece, FileError when reading fails.
 */
#include "remap/emip_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <limits>
#include <span>
#include <string>

#include "cairn/errors.hpp"
#include "remap/byte_arrays.h"
#include "remap/emip_format.h"

namespace {

// The magic is compared apart from the zero byte that follows it, so that a foreign file is told
// from an EMIP package of another layout.
constexpr int MagicSize = 4;
// The largest QByteArray Qt 5 can hold.
constexpr int MaxPieceSize = std::numeric_limits<int>::max() - 32;

std::string hex(const QByteArray& bytes) { return bytes.toHex(' ').toStdString(); }

// Reads the package front to back, never past its end.
class PackageReader {
public:
    // The device must be open and at its start, with size() giving the whole length: position() is
    // worked out from the bytes taken, not asked of the device.
    PackageReader(QIODevice& device, const QString& name)
        : m_device(device), m_path(name.toStdString()), m_size(device.size()), m_left(m_size) {}

    qint64 position() const { return m_size - m_left; }
    qint64 left() const { return m_left; }
    const std::string& path() const { return m_path; }

    // Exactly `count` bytes of `what`; FormatError when the package ends first.
    QByteArray take(quint64 count, const std::string& what) {
        // Checked before anything is allocated, so a data length of 4294967295 with 100 bytes left
        // fails here without reserving memory.
        if (count > quint64(m_left)) {
            throw cairn::FormatError("The package '" + m_path + "' ends at byte " + std::to_string(m_size) +
                                     ", inside " + what + " (byte " + std::to_string(position()) + " needs " +
                                     std::to_string(count) + " bytes, " + std::to_string(m_left) +
                                     " remain); it is cut short");
        }
        if (count > quint64(MaxPieceSize)) {
            throw cairn::UnsupportedError("The package '" + m_path + "' holds " + what + " of " +
                                          std::to_string(count) + " bytes, more than can be held at once (" +
                                          std::to_string(MaxPieceSize) + ")");
        }
        QByteArray bytes(int(count), Qt::Uninitialized);
        // A short read counts as a failure too, since the device's size promised enough bytes.
        // `m_left` drops only after a full read.
        if (m_device.read(bytes.data(), qint64(count)) != qint64(count))
            throw cairn::FileError("Cannot read the package '" + m_path + "': " + m_device.errorString().toStdString());
        m_left -= qint64(count);
        return bytes;
    }

    template <typename T>
    T number(const std::string& what) {
        // The number of bytes read is the size of T, so T must match the field in the layout. The
        // temporary array lives until the conversion has returned.
        return qFromLittleEndian<T>(take(sizeof(T), what).constData());
    }

    // The constant run the layout has at this place; UnsupportedError for
    // any other bytes there.
    void expect(std::span<const quint8> constant, const std::string& what) {
        // Noted before take() moves on, so that the message gives the byte where the run begins.
        const qint64 at = position();
        const QByteArray found = take(constant.size(), what);
        const QByteArray wanted = byteArrayOf(constant);
        if (found != wanted) {
            throw cairn::UnsupportedError("The package '" + m_path + "' is laid out differently: " + what +
                                          " at byte " + std::to_string(at) + " is " + hex(found) + ", not " +
                                          hex(wanted) +
                                          "; only packages of one asset file with replaced objects "
                                          "can be applied");
        }
    }

private:
    QIODevice& m_device;
    std::string m_path;
    qint64 m_size;
    qint64 m_left;
};

QByteArray sizedName(PackageReader& reader, const std::string& what) {
    // The length is read while the argument is evaluated, hence before the name's own bytes. A
    // length of 0 gives an empty name.
    return reader.take(reader.number<quint16>("the length of " + what), what);
}

void readHeader(PackageReader& reader, EmipPackage& package) {
    const std::span<const quint8> start(emipformat::HeaderStart);
    const QByteArray magic = reader.take(MagicSize, "the magic \"EMIP\"");
    if (magic != byteArrayOf(start.first(MagicSize)))
        throw cairn::FormatError("'" + reader.path() + "' is not an EMIP package: it starts with " + hex(magic));
    reader.expect(start.subspan(MagicSize), "the header");
    package.info.modName = QString::fromUtf8(sizedName(reader, "the mod name"));
    package.info.author = QString::fromUtf8(sizedName(reader, "the mod author"));
    package.info.description = QString::fromUtf8(sizedName(reader, "the mod description"));
    // This run carries the count of files and the kind of file, so a package that edits two files
    // is refused here.
    reader.expect(emipformat::AfterModTexts, "the bytes after the mod's texts");
    package.info.recordedDonorPath = QString::fromUtf8(sizedName(reader, "the donor path"));
    reader.expect(emipformat::AfterDonorPath, "the bytes after the donor path");
    package.assetName = sizedName(reader, "the asset name");
    const QByteArray again = sizedName(reader, "the second asset name");
    // The two copies are compared as raw bytes, before any decoding to QString.
    if (again != package.assetName) {
        throw cairn::UnsupportedError("The package '" + reader.path() + "' names two asset files ('" +
                                      package.assetName.toStdString() + "' and '" + again.toStdString() +
                                      "'); only packages that edit one asset file can be applied");
    }
    reader.expect(std::span(&emipformat::AfterAssetNames, 1), "the byte after the asset names");
}

EmipEdit readEdit(PackageReader& reader, quint64 index) {
    const std::string what = "edit " + std::to_string(index + 1);
    EmipEdit edit;
    reader.expect(emipformat::RecordStart, "the start of " + what);
    edit.pathId = reader.number<qint64>("the path ID of " + what);
    edit.typeId = reader.number<qint32>("the type ID of " + what);
    reader.expect(emipformat::AfterTypeId, "the bytes after the type ID of " + what);
    const quint32 length = reader.number<quint32>("the data length of " + what);
    reader.expect(emipformat::AfterDataLength, "the bytes after the data length of " + what);
    edit.data = reader.take(length, "the data of " + what);
    return edit;
}

}  // namespace

// The package records no mesh names, reason or strength, so these stay empty or at their defaults.
// The data arrays made by take() own their bytes, so `storage` has nothing to keep alive.
EditList EmipPackage::editList() const {
    EditList list{QString::fromUtf8(assetName), {}};
    list.edits.reserve(edits.size());
    for (const EmipEdit& edit : edits)
        list.edits.append({.donorName = {},
                           .partsName = {},
                           .pathId = edit.pathId,
                           .typeId = edit.typeId,
                           .bytes = edit.data,
                           .warnings = {},
                           .generatedBlank = false,
                           .storage = {}});
    return list;
}

EmipPackage readEmipPackage(const QString& path) {
    // Opening a named pipe would wait for a writer; like every other input,
    // only a regular file is read.
    const QFileInfo info(path);
    // A path that does not exist passes this test and fails in open() below, whose error text then
    // gives the cause.
    if (info.exists() && !info.isFile())
        throw cairn::FileError("Cannot read the package '" + path.toStdString() + "': not a regular file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw cairn::FileError("Cannot read the package '" + path.toStdString() +
                               "': " + file.errorString().toStdString());
    return readEmipPackage(file, path);
}

EmipPackage readEmipPackage(QIODevice& device, const QString& name) {
    PackageReader reader(device, name);
    EmipPackage package;
    readHeader(reader, package);
    // The bound below divides the bytes left instead of multiplying the count, which could
    // overflow 64 bits: with 100 bytes left, 100 / 38 admits at most 2 edits.
    const quint64 count = reader.number<quint64>("the edit count");
    // Every edit takes at least its fixed head; a count that the rest of the
    // package cannot hold is refused before anything is reserved for it.
    if (count > quint64(reader.left()) / emipformat::RecordHeadSize) {
        throw cairn::FormatError("The package '" + name.toStdString() + "' declares " + std::to_string(count) +
                                 " edits, but its remaining " + std::to_string(reader.left()) + " bytes hold at most " +
                                 std::to_string(reader.left() / emipformat::RecordHeadSize) +
                                 "; it is cut short or damaged");
    }
    // Passing the bound does not prove that the edits fit, as their data takes room too. take()
    // throws when one runs past the end, and the edits read so far are discarded.
    for (quint64 i = 0; i < count; ++i) package.edits.append(readEdit(reader, i));
    if (reader.left() > 0) {
        throw cairn::UnsupportedError("The package '" + name.toStdString() + "' has " + std::to_string(reader.left()) +
                                      " more bytes after its " + std::to_string(count) +
                                      " edits; only packages of one asset file can be applied");
    }
    return package;
}
