/*
 * Checks that a package written by writeEmipFile is read back unchanged, and that damaged or
 * unfamiliar packages are refused with the right kind of error. The fixture writes one valid
 * package into a temporary directory; the failure tests cut or patch its bytes, write them over
 * the same path and compare the error text. The patch offsets follow the header layout, so they
 * depend on the lengths of the donor path and asset name.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>

#include "cairn/errors.hpp"
#include "remap/edit_list.h"
#include "remap/emip_format.h"
#include "remap/emip_reader.h"
#include "remap/emip_writer.h"

namespace {

// The names "Old" and "New" are fixed because the tests here look only at the path ID, type and
// data of an edit read back.
MeshEdit edit(qint64 id, qint32 type, const QByteArray& data) {
    return MeshEdit{QStringLiteral("Old"), QStringLiteral("New"), id, type, data};
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A failed assertion leaves only this helper, not the calling test, which then goes on without
    // the file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts the error kind in front of its message, so that one string comparison covers both. Only
// cairn errors are caught; any other exception escapes and fails the test.
std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const cairn::Error& e) {
        return std::string(e.kind()) + ": " + e.what();
    }
    return "no failure";
}

class EmipReader : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Initialised from dir, which therefore has to be declared before it.
    QString path = dir.filePath("mod.emip");

    // A package as the generator writes it: three edits, one of them with
    // empty data, for a donor path and asset name outside ASCII.
    QByteArray writtenPackage() {
        // The path IDs 7, -2, 3 are out of order on purpose: the reader tests expect them back as
        // -2, 3, 7.
        const EditList list{QStringLiteral("CAB-m\u00e9ch"),
                            {edit(7, 43, "seven"), edit(-2, 1, ""), edit(3, 43, QByteArray(40, 'x'))}};
        writeEmipFile(list, dir.filePath("d\u00f6nor.bundle"), path);
        return readAll(path);
    }
    std::string readFailure(const QByteArray& bytes) {
        writeFile(path, bytes);
        return failureOf([&] { readEmipPackage(path); });
    }
};

}  // namespace

TEST_F(EmipReader, ReadsWhatTheGeneratorWrites) {
    writtenPackage();
    const EmipPackage package = readEmipPackage(path);
    // The mod texts are left out of the expected value and so compare as empty; the donor path is
    // the only information recorded.
    EXPECT_EQ(package.info, emipformat::PackageInfo{.recordedDonorPath = dir.filePath("d\u00f6nor.bundle")});
    EXPECT_EQ(package.assetName, QStringLiteral("CAB-m\u00e9ch").toUtf8());
    ASSERT_EQ(package.edits.size(), 3);
    EXPECT_EQ(package.edits[0].pathId, -2);
    EXPECT_EQ(package.edits[0].data, QByteArray());
    EXPECT_EQ(package.edits[1].pathId, 3);
    EXPECT_EQ(package.edits[1].data, QByteArray(40, 'x'));
    EXPECT_EQ(package.edits[2].pathId, 7);
    EXPECT_EQ(package.edits[2].typeId, 43);
    EXPECT_EQ(package.edits[2].data, QByteArray("seven"));

    // The package holds the asset name as UTF-8 bytes; the edit list made from it has to give the
    // decoded text again.
    const EditList list = package.editList();
    EXPECT_EQ(list.assetName, QStringLiteral("CAB-m\u00e9ch"));
    ASSERT_EQ(list.edits.size(), 3);
    EXPECT_EQ(list.edits[2].pathId, 7);
    EXPECT_EQ(list.edits[2].typeId, 43);
    EXPECT_EQ(list.edits[2].bytes, QByteArray("seven"));
}

TEST_F(EmipReader, ReadsTheModTextsAndARecordedDonorPath) {
    const emipformat::PackageInfo info{.modName = QStringLiteral("Atlas \u00fcber alles"),
                                       .author = QStringLiteral("Kay"),
                                       .description = QStringLiteral("Two lines:\nthe second."),
                                       .recordedDonorPath = QStringLiteral("data/mech.bundle")};
    // The path in info takes the place of the donor path argument, so "/elsewhere/mech.bundle"
    // must not come back.
    writeEmipFile({QStringLiteral("CAB-a"), {edit(1, 43, "one")}}, "/elsewhere/mech.bundle", path, info);
    const EmipPackage package = readEmipPackage(path);
    EXPECT_EQ(package.info, info);
    ASSERT_EQ(package.edits.size(), 1);
    EXPECT_EQ(package.edits[0].data, QByteArray("one"));
}

// Cut at every byte, the package fails with FormatError that says so, never
// with a crash or a misread.
TEST_F(EmipReader, TruncatedPackagesFailAtEveryLength) {
    const QByteArray whole = writtenPackage();
    for (int length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        const std::string failure = readFailure(whole.left(length));
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(failure.rfind("FormatError: ", 0), 0u) << failure;
        // With fewer than 4 bytes the magic itself is incomplete, so only the error kind is fixed
        // there.
        if (length >= 4) EXPECT_NE(failure.find("cut short"), std::string::npos) << failure;
    }
}

// Lengths and counts that the file cannot hold are refused before anything
// is reserved for them; other layouts are refused, not misread.
TEST_F(EmipReader, RefusesHostileAndForeignPackages) {
    const QByteArray whole = writtenPackage();
    // The mod texts are empty, which puts the donor path length at byte 16. The path starts at 18
    // and 7 constant bytes follow it, so the first name length is at 25 + pathLength. Two sized
    // names and one byte later comes the 8-byte edit count, and then the first record.
    const int pathLength = qFromLittleEndian<quint16>(whole.constData() + 16);
    const int nameLength = qFromLittleEndian<quint16>(whole.constData() + 25 + pathLength);
    const int countAt = 30 + pathLength + 2 * nameLength;
    const int firstRecord = countAt + 8;
    const auto patched = [&](int at, const QByteArray& bytes) {
        // Each case patches its own copy, and the replacement has the same length as what it
        // covers, so the later offsets stay valid.
        return QByteArray(whole).replace(at, bytes.size(), bytes);
    };
    // The argument's type sets the field width: a quint16 gives 2 bytes, a quint64 gives 8.
    const auto little = [](auto value) {
        QByteArray bytes(int(sizeof(value)), 0);
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        std::string failure;
    };
    // Sizes that run past the end and a wrong magic are FormatErrors; a well-formed layout with
    // unexpected values is an UnsupportedError. countAt - 2 is the last byte of the second name,
    // so patching it makes the two copies differ.
    const Case cases[] = {
        {"an edit count of 2^64 - 1", patched(countAt, little(~quint64(0))), "FormatError: "},
        {"a data length of 4 GiB", patched(firstRecord + 30, little(~quint32(0))), "FormatError: "},
        {"a donor path length past the end", patched(16, little(quint16(0xFFFF))), "FormatError: "},
        {"not a package", patched(0, "EMIQ"), "FormatError: '" + path.toStdString() + "' is not an EMIP package"},
        {"another header constant", patched(12, little(quint32(2))), "UnsupportedError: "},
        {"two asset names", patched(countAt - 2, "x"), "UnsupportedError: "},
        {"another record kind", patched(firstRecord, "\x03"), "UnsupportedError: "},
        {"bytes after the last edit", whole + "more", "UnsupportedError: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string failure = readFailure(c.bytes);
        EXPECT_EQ(failure.rfind(c.failure, 0), 0u) << failure;
    }
    EXPECT_EQ(failureOf([&] { readEmipPackage(dir.filePath("missing.emip")); }).rfind("FileError: ", 0), 0u);
}
