// Pictures are decoded as the format their first bytes name, by that
// format's reader alone, and Qt takes its plugins only from its own folder.

#include <platform/Picture.h>
#include <platform/QtFolders.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLibraryInfo>
#include <QMovie>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

QByteArray Saved(const char* format)
{
    QImage picture(7, 5, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

// A still GIF of one pixel.
QByteArray OnePixelGif()
{
    return QByteArray::fromHex("474946383961" "0100" "0100" "80" "00" "00" "ff0000" "000000"
                               "2c00000000010001000002024401" "00" "3b");
}

struct PictureCase {
    std::string name;
    QByteArray bytes;
    QByteArray format; // empty: none of the formats shown
    QSize size;        // empty: does not decode
};
void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class PictureTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureTest, DecodesAsTheFormatItsBytesName)
{
    const PictureCase& c = GetParam();
    EXPECT_EQ(platform::PictureFormat(c.bytes), c.format);
    const QImage picture = platform::DecodePicture(c.bytes);
    EXPECT_EQ(picture.isNull(), c.size.isEmpty());
    if (!c.size.isEmpty()) {
        EXPECT_EQ(picture.size(), c.size);
    }
    QBuffer device;
    device.setData(c.bytes);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    EXPECT_EQ(platform::DecodePicture(&device).size(), picture.size());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PictureTest,
    ::testing::Values(PictureCase{"png", Saved("PNG"), "png", QSize(7, 5)},
                      PictureCase{"jpeg", Saved("JPEG"), "jpeg", QSize(7, 5)},
                      PictureCase{"bmp", Saved("BMP"), "bmp", QSize(7, 5)},
                      PictureCase{"gif", OnePixelGif(), "gif", QSize(1, 1)},
                      // Formats Qt reads but the programs do not show.
                      PictureCase{"portablePixmap", Saved("PPM"), "", QSize()},
                      PictureCase{"xpm", Saved("XPM"), "", QSize()},
                      PictureCase{"empty", QByteArray(), "", QSize()},
                      // The signature alone names a format; what follows must be of it.
                      PictureCase{"pngSignatureOverOtherBytes", QByteArray("\x89PNG\r\n\x1a\n", 8) + Saved("BMP"),
                                  "png", QSize()}),
    [](const auto& info) { return info.param.name; });

TEST(PictureMovieTest, AGifPlaysAndNoOtherFormatMakesAMovie)
{
    QBuffer gif;
    gif.setData(OnePixelGif());
    ASSERT_TRUE(gif.open(QIODevice::ReadOnly));
    QObject owner;
    QMovie* movie = platform::GifMovie(&gif, &owner);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->parent(), &owner);
    ASSERT_TRUE(movie->jumpToFrame(0));
    EXPECT_EQ(movie->currentImage().size(), QSize(1, 1));

    QBuffer png;
    png.setData(Saved("PNG"));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    EXPECT_EQ(platform::GifMovie(&png, &owner), nullptr);
}

// The start every program makes (this test's too) names Qt's own plugin
// folder, the one Qt's platforms come from, as the only one, and Qt's
// folders come from the qt.conf built into the platform library.
TEST(QtFoldersTest, TheProgramsTakePluginsFromQtsOwnFolderAlone)
{
    const QString own = platform::QtPluginFolder();
    EXPECT_TRUE(QFile::exists(own + QStringLiteral("/platforms/libqoffscreen.so"))) << own.toStdString();
    EXPECT_EQ(QCoreApplication::libraryPaths(), QStringList{own});
    QFile builtIn(QStringLiteral(":/qt/etc/qt.conf"));
    ASSERT_TRUE(builtIn.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(builtIn.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("\nPlugins=") + QLibraryInfo::path(QLibraryInfo::PluginsPath) + u'\n'))
        << text.toStdString();
    EXPECT_TRUE(QLibraryInfo::path(QLibraryInfo::TranslationsPath).startsWith(u'/'));
}

} // namespace
