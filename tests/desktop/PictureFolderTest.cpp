// The folder the QR picture list shows: the one make run asks for, else Pictures, else home;
// a folder that does not exist is never offered.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "desktop/PictureFolder.h"

namespace {

TEST(PictureFolder, TheFirstFolderThatExistsWins) {
    QTemporaryDir qr, pictures, home;
    ASSERT_TRUE(qr.isValid() && pictures.isValid() && home.isValid());
    const QString missing = qr.path() + "/missing";
    struct Case {
        const char* name;
        QString requested, pictures, expected;
    };
    const Case cases[] = {
        {"asked for and there", qr.path(), pictures.path(), qr.path()},
        {"nothing asked", "", pictures.path(), pictures.path()},
        {"asked for a missing folder", missing, pictures.path(), pictures.path()},
        {"no Pictures folder", "", missing, home.path()},
        {"neither exists", missing, missing, home.path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(desktop::firstExistingFolder(c.requested, c.pictures, home.path()), c.expected);
    }
}

TEST(PictureFolder, MakeRunsFolderComesFromTheEnvironment) {
    QTemporaryDir qr;
    ASSERT_TRUE(qr.isValid());
    qputenv("FAREPAY_QR_FOLDER", QFile::encodeName(qr.path()));
    EXPECT_EQ(desktop::pictureFolder(), qr.path());
    qunsetenv("FAREPAY_QR_FOLDER");
    EXPECT_NE(desktop::pictureFolder(), qr.path());
}

}  // namespace
