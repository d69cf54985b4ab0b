/*
 * Checks how image files are paired with donor textures by name, how leftover images are
 * explained, and which files a folder contributes. The first two tests work on name lists alone,
 * while the last creates real files, because listing a folder needs them. Results come back in
 * texture order, with an empty image for a texture that found none, so the expected lists line up
 * with the textures by position.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "cairn/errors.hpp"
#include "remap/texture_pairing.h"
#include "qt_printers.hpp"

namespace {

TextureRecord textureNamed(const QString& name, qint64 pathId = 1) {
    return {.name = name, .pathId = pathId, .typeId = 28, .format = QStringLiteral("RGBA32")};
}

QList<TextureRecord> texturesNamed(const QStringList& names) {
    QList<TextureRecord> textures;
    // The size is read before the append, so path IDs count up from 1 in list order.
    for (const QString& name : names) textures.append(textureNamed(name, textures.size() + 1));
    return textures;
}

// The image each texture took, "" for none, in texture order.
QStringList imagesTaken(const QList<TexturePair>& pairs) {
    QStringList taken;
    for (const TexturePair& pair : pairs) taken << pair.image;
    return taken;
}

}  // namespace

TEST(TexturePairing, AnImageReplacesTheTexturesWhoseNameAfterTheFirstUnderscoreIsItsOwn) {
    struct Case {
        const char* what;
        QStringList textures;
        QStringList images;
        QStringList expected;
    };
    const QList<Case> cases{
        {"prefix rule",
         {"oldmech_body_albedo", "oldmech_body_normal"},
         {"d/newmech_body_normal.png", "d/newmech_body_albedo.png"},
         {"d/newmech_body_albedo.png", "d/newmech_body_normal.png"}},
        {"letter case counts, as for meshes", {"oldmech_Body_Albedo"}, {"newmech_body_albedo.png"}, {""}},
        {"the extension is not compared", {"oldmech_skin"}, {"newmech_skin.TGA"}, {"newmech_skin.TGA"}},
        {"only the last extension goes", {"oldmech_skin.hd"}, {"newmech_skin.hd.png"}, {"newmech_skin.hd.png"}},
        {"unmatched on both sides",
         {"oldmech_decal", "oldmech_skin"},
         {"newmech_glow.png", "newmech_skin.png"},
         {"", "newmech_skin.png"}},
        {"two images for one texture: the first stands",
         {"oldmech_skin"},
         {"a_skin.png", "b_skin.jpg"},
         {"a_skin.png"}},
        {"one image for two textures of the name",
         {"old_skin", "other_skin"},
         {"new_skin.png"},
         {"new_skin.png", "new_skin.png"}},
        {"no underscore pairs nothing", {"skin", "old_skin"}, {"skin.png"}, {"", ""}},
    };
    // The table row's description goes into the failure message, since all rows share this one
    // check.
    for (const Case& c : cases)
        EXPECT_EQ(imagesTaken(pairTexturesByName(texturesNamed(c.textures), c.images)), c.expected) << c.what;
}

TEST(TexturePairing, EachUnpairedImageSaysWhy) {
    TexturePairing pairing;
    pairing.images =
        QStringList{"f/glow.png", "f/new_decal.png", "f/new_skin.png", "f/other_skin.png", "f/x_plate.png"};
    pairing.textures = pairTexturesByName(texturesNamed({"old_skin", "old_plate"}), pairing.images);
    // The user drops the plate's image.
    pairing.textures[1].image.clear();
    pairing.textures[1].handMade = true;

    EXPECT_EQ(pairing.pairedCount(), 1);
    // Of five images only new_skin.png is in use, so four are reported, in the order of `images`.
    // other_skin.png also fits old_skin but comes second, so its reason names the image that was
    // taken.
    EXPECT_EQ(pairing.unpairedImages(), (QList<UnpairedImage>{{"f/glow.png", "no underscore in its name"},
                                                              {"f/new_decal.png", "no donor texture named …_decal"},
                                                              {"f/other_skin.png", "old_skin takes new_skin.png"},
                                                              {"f/x_plate.png", "dropped by hand from old_plate"}}));
}

TEST(TexturePairing, AFolderGivesItsImageFilesInNameOrderAndNothingElse) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Created out of name order, so the sorted result cannot come from creation order. The
    // upper-case PNG must be accepted, and the txt and bmp files left out.
    for (const char* name : {"b_skin.PNG", "a_body.jpeg", "c_x.tga", "notes.txt", "d_y.jpg", "e_z.bmp"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A folder whose name ends like an image must not be listed.
    ASSERT_TRUE(QDir(dir.path()).mkdir("f_sub.png"));

    EXPECT_EQ(imageFilesIn(dir.path()), (QStringList{dir.filePath("a_body.jpeg"), dir.filePath("b_skin.PNG"),
                                                     dir.filePath("c_x.tga"), dir.filePath("d_y.jpg")}));
    const TexturePairing pairing = pairTexturesWithFolder(texturesNamed({"old_skin"}), dir.path());
    EXPECT_EQ(pairing.textures.first().image, dir.filePath("b_skin.PNG"));
    // A missing folder and a path that is a plain file both throw, while the empty path below
    // means no folder was chosen and gives no images.
    EXPECT_THROW(imageFilesIn(dir.filePath("missing")), cairn::FileError);
    EXPECT_THROW(imageFilesIn(dir.filePath("notes.txt")), cairn::FileError);
    EXPECT_TRUE(pairTexturesWithFolder(texturesNamed({"old_skin"}), QString()).images.isEmpty());
}
