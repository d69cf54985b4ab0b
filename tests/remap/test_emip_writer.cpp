/*
 * Checks the way from mesh records to a finished package file: building replacement and blank
 * edits, and writing them with writeEmipFile. Expected packages are spelled out as bytes or walked
 * by recordsOf, which steps from record to record by the stored lengths. The file tests share a
 * fixture with a temporary directory of their own, so they can check both the package and that
 * nothing else was left beside it. Failure tests put an old package in place first and expect it
 * back unchanged. The length limits of the format are also checked directly, without writing a
 * file.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <csignal>
#include <sys/resource.h>

#include "cairn/errors.hpp"
#include "engine_fixtures.hpp"
#include "remap/edit_list.h"
#include "remap/emip_format.h"
#include "remap/emip_writer.h"

namespace {

// The tests vary typeId between donors to show which record an edit takes its type from.
MeshRecord record(const QString& name, qint64 pathId, qint32 typeId = 43, const QByteArray& bytes = {}) {
    return {.name = name, .pathId = pathId, .typeId = typeId, .bytes = bytes};
}

// An edit of the donor mesh `donorName`; partsName absent for a blank.
MeshEdit edit(const std::optional<QString>& partsName, qint64 pathId, qint32 typeId, const QByteArray& bytes,
              const QString& donorName) {
    return {.donorName = donorName, .partsName = partsName, .pathId = pathId, .typeId = typeId, .bytes = bytes};
}

// An edit as far as the package holds it.
MeshEdit packed(qint64 pathId, qint32 typeId = 1, const QByteArray& bytes = {}) {
    // Both names stay unset, because the package stores only the path ID, type ID and bytes of an
    // edit.
    return {.pathId = pathId, .typeId = typeId, .bytes = bytes};
}

// The edits blanking each of the donor records that has a blank, in order.
QList<MeshEdit> blankEditsOf(const BlankSource& blanks, const QVector<MeshRecord>& donors) {
    QList<MeshEdit> edits;
    for (const MeshRecord& donor : donors)
        if (const std::optional<MeshEdit> blanked = blankEdit(blanks, donor)) edits << *blanked;
    return edits;
}

// An absent asset name and an empty one differ: the writer refuses the first and stores the second
// with length 0.
EditList editsFor(const std::optional<QString>& assetName, const QList<MeshEdit>& edits = {}) {
    return {.assetName = assetName, .edits = edits};
}

// A file that cannot be opened reads as empty, so a missing package shows up as a failed
// comparison in the caller.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// The file is closed when the QFile goes out of scope, so the bytes are on disk once this returns.
// A failed ASSERT leaves only this helper, and the calling test runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct PackedRecord {
    qint64 id;
    qint32 type;
    QByteArray data;
};

// The records of a package whose header has the given donor path and asset
// name lengths.
std::vector<PackedRecord> recordsOf(const QByteArray& package, int pathLength, int nameLength) {
    std::vector<PackedRecord> records;
    const char* bytes = package.constData();
    // The header has 38 fixed bytes, then the donor path once and the asset name twice. This holds
    // only for packages without mod texts, whose lengths would have to be added. For "/b" and "a"
    // the first record starts at 38 + 2 + 2 = 42.
    int at = 38 + pathLength + 2 * nameLength;
    while (at < package.size()) {
        // A record is 38 fixed bytes followed by its data. Counted from its start, the path ID is
        // at 8, the type ID at 16 and the data length at 30, all little-endian. A record with 4
        // bytes of data therefore moves the walk on by 42.
        const auto length = int(qFromLittleEndian<quint32>(bytes + at + 30));
        records.push_back({qFromLittleEndian<qint64>(bytes + at + 8), qFromLittleEndian<qint32>(bytes + at + 16),
                           package.mid(at + 38, length)});
        at += 38 + length;
    }
    return records;
}

class EmipFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList entries() const {
        // Hidden entries are included so that a leftover temporary file with a leading dot is
        // noticed as well. The names come sorted, which lets tests compare against a fixed list.
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
};

}  // namespace

TEST(EmipWriter, PackagePathGetsTheEmipExtensionUnlessItEndsWithItExactly) {
    struct Case {
        const char* given;
        const char* stored;
    };
    // The comparison is case-sensitive and looks at the end of the whole path, so mod.EMIP gets a
    // second extension and a folder named a.emip does not count.
    for (const Case c : {Case{"mod", "mod.emip"}, Case{"mod.emip", "mod.emip"}, Case{"mod.EMIP", "mod.EMIP.emip"},
                         Case{"", ".emip"}, Case{"a.emip/b", "a.emip/b.emip"}}) {
        EXPECT_EQ(packagePath(c.given), QString(c.stored)) << c.given;
    }
    // A new edit list has no asset name, so it cannot be written until one is set.
    EXPECT_FALSE(EditList{}.assetName.has_value());
}

TEST(EditList, ReplacementEditsFollowKeyOrderThenDonorOrderAndUseTheFirstPartsRecordOfAName) {
    const QVector<MeshRecord> parts{record("p_arm", 90, 43, "arm"), record("p_arm", 91, 43, "later arm"),
                                    record("p_gun", 92, 43, "gun")};
    // Path and type IDs differ from those of the parts, so an edit that took them from the wrong
    // side would not compare equal.
    const QVector<MeshRecord> donors{record("d_arm", 1, 43), record("d_leg", 2, 44), record("d_arm", 3, 45),
                                     record("d_gun", 4, 46)};
    const ReplacementMap dataMap{
        {"p_gun", {"d_gun", "d_arm"}}, {"p_missing", {"d_leg"}}, {"p_arm", {"d_arm", "d_arm", "d_nowhere"}}};

    // p_gun comes first because the map lists it first. Its donors follow the donor records, not
    // the name list, so d_arm (1 and 3) precedes d_gun (4). p_missing has no parts record and
    // d_nowhere no donor, so neither gives an edit. Naming d_arm twice under p_arm still gives one
    // edit per donor record, with the bytes of path ID 90 and not 91.
    const QList<MeshEdit> expected{
        edit("p_gun", 1, 43, "gun", "d_arm"), edit("p_gun", 3, 45, "gun", "d_arm"),
        edit("p_gun", 4, 46, "gun", "d_gun"), edit("p_arm", 1, 43, "arm", "d_arm"),
        edit("p_arm", 3, 45, "arm", "d_arm"),
    };
    EXPECT_EQ(replacementEdits(dataMap, engine_tests::refsTo(parts), engine_tests::refsTo(donors)), expected);
}

TEST(EditList, BlankEditsBlankEachGivenRecordByItsOwnPathId) {
    // Two donor meshes named alike are two objects: each gets its own blank.
    const QVector<MeshRecord> donors{record("d_arm", 1, 43), record("d_leg", 2, 44), record("d_arm", 3, 45)};
    // Only the bytes come from the blank source; path ID, type ID and name stay those of the
    // donor, so the package addresses the object being blanked.
    const QList<MeshEdit> expected{
        edit(std::nullopt, 1, 43, "blank", "d_arm"),
        edit(std::nullopt, 2, 44, "blank", "d_leg"),
        edit(std::nullopt, 3, 45, "blank", "d_arm"),
    };
    const QList<MeshEdit> edits = blankEditsOf(blankFromFile("blank"), donors);
    EXPECT_EQ(edits, expected);
    EXPECT_EQ(edits[0].newName(), QString("Blanked"));
}

// A source may give each record a blank of its own, or none: a record
// without a blank keeps its data and gets no edit.
TEST(EditList, BlankEditsTakeEachRecordsOwnBlankAndSkipRecordsWithout) {
    const QVector<MeshRecord> donors{record("d_arm", 1, 43), record("d_leg", 2, 44)};
    const BlankSource ownBlanks = [](const MeshRecord& donor) -> std::optional<Blank> {
        if (donor.name == "d_leg") return std::nullopt;
        return Blank{.bytes = "empty " + donor.name.toUtf8(), .generated = true};
    };
    // edit() does not set generatedBlank, so it is set by hand here. The flag takes part in the
    // comparison and also changes what newName() shows.
    MeshEdit generated = edit(std::nullopt, 1, 43, "empty d_arm", "d_arm");
    generated.generatedBlank = true;

    const QList<MeshEdit> edits = blankEditsOf(ownBlanks, donors);
    EXPECT_EQ(edits, QList<MeshEdit>{generated});
    EXPECT_EQ(edits[0].newName(), QString("Blanked (generated)"));
}

TEST_F(EmipFile, WorkedExampleIsWrittenByteForByte) {
    writeEmipFile(editsFor("abc", {packed(2, 5, QByteArray::fromHex("0A0B0C"))}), "/m/b1", path("out.emip"));

    // The two bytes 05 00 give the length of "/m/b1", and 03 00 stands before each copy of "abc".
    // The header ends with an 8-byte record count, here 1. In the record, 02 is the path ID, 05
    // the type ID and 03 the data length. Together that is 38 + 5 + 2 * 3 for the header and 38 +
    // 3 for the record, 90 bytes.
    const QByteArray expected = QByteArray::fromHex(
        "45 4D 49 50 00 00 00 00 00 00 00 01 00 00 00 01"
        "05 00 2F 6D 2F 62 31 01 00 00 00 04 00 00"
        "03 00 61 62 63 03 00 61 62 63 01 01 00 00 00 00 00 00 00"
        "02 00 01 01 00 00 00 00 02 00 00 00 00 00 00 00 05 00 00 00"
        "FF FF 00 00 00 00 00 00 00 00 03 00 00 00 00 00 00 00 0A 0B 0C");
    // Guards the literal itself: fromHex skips characters that are not hex digits, so a typing
    // slip would only shorten the expected bytes.
    ASSERT_EQ(expected.size(), 90);
    EXPECT_EQ(readAll(path("out.emip")), expected);
    EXPECT_EQ(entries(), QStringList{"out.emip"});
}

// The mod's texts fill the header's three sized fields after the magic; a
// recorded donor path stands in for the absolute one.
TEST_F(EmipFile, PackageInfoFillsTheModTextsAndTheRecordedDonorPath) {
    const emipformat::PackageInfo info{.modName = QStringLiteral("Mo"),
                                       .author = QString::fromUtf8("\xC3\xA9"),  // "é", 2 bytes
                                       .description = QStringLiteral("d"),
                                       .recordedDonorPath = QStringLiteral("x/b")};
    writeEmipFile(editsFor("abc"), "/m/b1", path("out.emip"), info);
    // Each text is preceded by its length in UTF-8 bytes, so the single character é is stored as
    // 02 00 C3 A9. The path written is "x/b" with length 3, although "/m/b1" was passed as the
    // donor path.
    EXPECT_EQ(readAll(path("out.emip")), QByteArray::fromHex("45 4D 49 50 00 02 00 4D 6F 02 00 C3 A9 01 00 64"
                                                             "01 00 00 00 01 03 00 78 2F 62 01 00 00 00 04 00 00"
                                                             "03 00 61 62 63 03 00 61 62 63 01"
                                                             "00 00 00 00 00 00 00 00"));
}

TEST(EmipWriter, DonorPathInGameFolderIsRelativeAndNeverLeadsOutOfIt) {
    EXPECT_EQ(donorPathInGameFolder("/games/mech/data/../data/b1", "/games/mech/"), QStringLiteral("data/b1"));
    EXPECT_EQ(donorPathInGameFolder("/games/mech/b1", "/games/mech"), QStringLiteral("b1"));
    // The first path merely begins with the same letters as the game folder, so a plain prefix
    // test would accept it. The folder itself is refused too, and /games/mech/../b1 lies outside
    // once the dots are resolved.
    for (const char* outside : {"/games/mechwarrior/b1", "/games/b1", "/games/mech", "/games/mech/../b1", "/b1"}) {
        SCOPED_TRACE(outside);
        try {
            donorPathInGameFolder(outside, "/games/mech");
            ADD_FAILURE() << "no failure";
        } catch (const cairn::FormatError& e) {
            // Any other exception type would escape the handler and fail the test; the message
            // must name the game folder without a trailing slash.
            EXPECT_NE(std::string(e.what()).find("does not lie inside the game folder '/games/mech'"),
                      std::string::npos)
                << e.what();
        }
    }
}

// With no records and both name lengths 0, the package is the 38 fixed bytes plus the 5 of the
// path.
TEST_F(EmipFile, EmptyEditListAndEmptyAssetNameGiveTheHeaderAlone) {
    writeEmipFile(editsFor(""), "/m/b1", path("out.emip"));
    EXPECT_EQ(readAll(path("out.emip")), QByteArray::fromHex("45 4D 49 50 00 00 00 00 00 00 00 01 00 00 00 01"
                                                             "05 00 2F 6D 2F 62 31 01 00 00 00 04 00 00"
                                                             "00 00 00 00 01 00 00 00 00 00 00 00 00"));
}

TEST_F(EmipFile, NamesAreSizedInUtf8Bytes) {
    const QString donorPath = QString::fromUtf8("/m/d\xC3\xBCn");                                 // "/m/dün", 7 bytes
    writeEmipFile(editsFor(QString::fromUtf8("CAB-\xE2\x82\xAC")), donorPath, path("out.emip"));  // "CAB-€", 7 bytes

    const QByteArray package = readAll(path("out.emip"));
    ASSERT_EQ(package.size(), 38 + 7 + 2 * 7);
    // The size is passed explicitly because the literal contains a zero byte, at which the
    // one-argument constructor would stop. The 9 bytes are the 2-byte length and the 7-byte path.
    EXPECT_EQ(package.mid(16, 9), QByteArray("\x07\x00/m/d\xC3\xBCn", 9));
    // The literal is split after \x00 because a hex escape takes in every hex digit that follows,
    // and the C, A and B of the name are hex digits.
    EXPECT_EQ(package.mid(32, 9), QByteArray("\x07\x00"
                                             "CAB-\xE2\x82\xAC",
                                             9));
    EXPECT_EQ(package.mid(41, 9), QByteArray("\x07\x00"
                                             "CAB-\xE2\x82\xAC",
                                             9));
}

TEST_F(EmipFile, RecordsAreSortedByPathIdAndTheEditListIsLeftAsItWas) {
    const EditList editList =
        editsFor("a", {packed(5, 1, "5"), packed(-1, 2, "m1"), packed(std::numeric_limits<qint64>::min(), 3, ""),
                       packed(-2, 4, "m2"), packed(6, 5, "6")});
    // A copy to compare with at the end: the writer has to sort without touching the caller's
    // order, which other users of the list may still show.
    const EditList before = editList;
    writeEmipFile(editList, "/b", path("out.emip"));

    const QByteArray package = readAll(path("out.emip"));
    // The record count is the last 8 bytes of the header: 42 bytes long here, so it starts at 34.
    EXPECT_EQ(package.mid(30 + 2 + 2, 8), QByteArray::fromHex("05 00 00 00 00 00 00 00"));
    const auto records = recordsOf(package, 2, 1);
    ASSERT_EQ(records.size(), 5u);
    // Path IDs are ordered as signed numbers. Compared as unsigned, 5 and 6 would come before the
    // negative ones.
    const std::vector<std::pair<qint64, qint32>> order{
        {std::numeric_limits<qint64>::min(), 3}, {-2, 4}, {-1, 2}, {5, 1}, {6, 5}};
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(records[i].id, order[i].first) << i;
        EXPECT_EQ(records[i].type, order[i].second) << i;
    }
    EXPECT_EQ(records[1].data, QByteArray("m2"));
    // The first record has no data and is 38 bytes long, so the second starts at 80 and its path
    // ID at 88. FE followed by FF bytes is -2 in little-endian order.
    EXPECT_EQ(package.mid(38 + 2 + 2 + 38 + 8, 8), QByteArray::fromHex("FE FF FF FF FF FF FF FF"));
    EXPECT_EQ(editList, before);
}

TEST_F(EmipFile, RelativeDonorPathIsWrittenAbsoluteAndNormalised) {
    const QString previous = QDir::currentPath();
    // The current directory belongs to the whole process, so it is put back right after the write,
    // before anything is checked.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    writeEmipFile(editsFor("a"), "sub//./x/../b1", "out.emip");
    QDir::setCurrent(previous);

    // The canonical path is used because the temporary directory may be reached through a symbolic
    // link, while the system reports the current directory resolved. Neither sub nor x exists, so
    // the writer must clean up the path as text.
    const QByteArray expectedPath = (QDir(dir.path()).canonicalPath() + "/sub/b1").toUtf8();
    const QByteArray package = readAll(path("out.emip"));
    EXPECT_EQ(qFromLittleEndian<quint16>(package.constData() + 16), expectedPath.size());
    EXPECT_EQ(package.mid(18, expectedPath.size()), expectedPath);
}

TEST_F(EmipFile, WritingReplacesAnExistingFileWholeAndRepeatsIdentically) {
    // Longer than the 84 bytes of the new package, so an overwrite in place without truncation
    // would leave old bytes at the end.
    writeFile(path("out.emip"), QByteArray(4096, 'x'));
    const EditList editList = editsFor("a", {packed(1, 1, "data")});
    writeEmipFile(editList, "/b", path("out.emip"));
    const QByteArray first = readAll(path("out.emip"));
    EXPECT_EQ(first.size(), 38 + 2 + 2 + 38 + 4);
    writeEmipFile(editList, "/b", path("out.emip"));
    EXPECT_EQ(readAll(path("out.emip")), first);
    EXPECT_EQ(entries(), QStringList{"out.emip"});
}

TEST_F(EmipFile, FailuresLeaveAnExistingPackageUntouchedAndNoStrayFile) {
    const QByteArray old("old package");
    writeFile(path("out.emip"), old);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.emip"));

    struct Case {
        const char* what;
        QString outFile;
        std::optional<QString> assetName;
        QString donorPath;
        // Picks the expected error: FileError when the place cannot be written, FormatError when
        // the content does not fit the format.
        bool fileError;
        QList<MeshEdit> edits{packed(1, 1, "data")};
    };
    // One more than 65535, the largest length a 16-bit field can hold.
    const QString tooLong(65536, 'a');
    for (const Case& c : {
             Case{"no asset name", path("out.emip"), std::nullopt, "/b", false},
             Case{"asset name too long", path("out.emip"), tooLong, "/b", false},
             Case{"donor path too long", path("out.emip"), QString("a"), "/" + tooLong, false},
             // Which of two records for one object applies would be left to
             // the package reader.
             Case{"two edits of one path ID",
                  path("out.emip"),
                  QString("a"),
                  "/b",
                  false,
                  {packed(3, 1, "first"), packed(1, 1, "data"), packed(3, 1, "second")}},
             Case{"missing directory", path("missing/out.emip"), QString("a"), "/b", true},
             Case{"output is a directory", path("folder.emip"), QString("a"), "/b", true},
         }) {
        const EditList editList = editsFor(c.assetName, c.edits);
        if (c.fileError)
            EXPECT_THROW(writeEmipFile(editList, c.donorPath, c.outFile), cairn::FileError) << c.what;
        else
            EXPECT_THROW(writeEmipFile(editList, c.donorPath, c.outFile), cairn::FormatError) << c.what;
        // The same directory serves all cases, so the old package must survive each one, also
        // those aimed at another path.
        EXPECT_EQ(readAll(path("out.emip")), old) << c.what;
        EXPECT_EQ(entries(), (QStringList{"folder.emip", "out.emip"})) << c.what;
        // The failed write must not leave a temporary file inside the directory that stood in its
        // way either.
        EXPECT_TRUE(QDir(path("folder.emip")).isEmpty()) << c.what;
    }
}

// A write that fails part way (here: the process's file size limit, standing
// in for a full disk) must not leave a partial package behind.
TEST_F(EmipFile, FailedWriteLeavesAnExistingPackageUntouchedAndNoStrayFile) {
    const QByteArray old("old package");
    writeFile(path("out.emip"), old);
    const EditList editList = editsFor("a", {packed(1, 1, QByteArray(64 * 1024, 'd'))});

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    // Only the soft limit is lowered; a process may raise it again up to the hard limit without
    // privileges. The 64 KiB of data exceed it by far.
    limited.rlim_cur = 1024;
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error the
    // writer can report, so this has to come before the limit is set.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    EXPECT_THROW(writeEmipFile(editList, "/b", path("out.emip")), cairn::FileError);
    // The limit is lifted before the handler is restored; the other way round, a write in between
    // could end the test run.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(readAll(path("out.emip")), old);
    EXPECT_EQ(entries(), QStringList{"out.emip"});
}

TEST(EmipFormat, LengthFieldsTakeTheirLargestValueAndRefuseOneMore) {
    const QByteArray longest(65535, 'x'), tooLong(65536, 'x');
    EXPECT_NO_THROW(emipformat::header({longest, longest, longest}, longest, longest, 0));
    // One field at a time is too long, so a check missing for a single field cannot hide behind
    // another.
    EXPECT_THROW(emipformat::header({}, tooLong, "n", 0), cairn::FormatError);
    EXPECT_THROW(emipformat::header({}, "p", tooLong, 0), cairn::FormatError);
    EXPECT_THROW(emipformat::header({tooLong, {}, {}}, "p", "n", 0), cairn::FormatError);
    EXPECT_THROW(emipformat::header({{}, tooLong, {}}, "p", "n", 0), cairn::FormatError);
    EXPECT_THROW(emipformat::header({{}, {}, tooLong}, "p", "n", 0), cairn::FormatError);
    // Edit data is checked by size alone, so no 4 GiB buffer is needed.
    EXPECT_NO_THROW(emipformat::requireFits(0xFFFFFFFFull, emipformat::MaxDataLength, "data"));
    // This is 2^32, one above the limit. The size has to be checked in a type wider than 32 bits,
    // where it does not wrap to 0.
    EXPECT_THROW(emipformat::requireFits(0x100000000ull, emipformat::MaxDataLength, "data"), cairn::FormatError);
}
