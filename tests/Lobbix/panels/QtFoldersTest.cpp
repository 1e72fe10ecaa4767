// Qt takes its plugins and configuration only from its own installed
// folders: a program started beside, in and from folders where another
// account left a qt.conf naming a folder of its own as Qt's and an
// imageformats/ folder with its image plugin loads none of it, reads Qt's own
// folders, and still shows the logo of its program folder.

#include "PanelFixture.h"

#include <platform/QtFolders.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

QString BinFolder()
{
    return QCoreApplication::applicationDirPath();
}

QByteArray PngPicture()
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// What another account leaves in `folder`: its image plugin in imageformats/,
// and a qt.conf and a qt6.conf that name `qtConf`'s folders as Qt's.
bool LeaveForeignFiles(const QString& folder, const QByteArray& qtConf)
{
    const QDir dir(folder);
    return dir.mkpath(QStringLiteral("imageformats"))
           && QFile::copy(QStringLiteral(SUITE_FOREIGN_IMAGE_PLUGIN),
                          dir.filePath(QStringLiteral("imageformats/libqforeign.so")))
           && WriteFile(dir.filePath(QStringLiteral("qt.conf")), qtConf)
           && WriteFile(dir.filePath(QStringLiteral("qt6.conf")), qtConf);
}

// A copy of the probe in a folder of its own, with the build's libraries
// beside it as the programs have them; the program folder with its logo; the
// folder it starts in; and another account's folder with its plugin.
class ForeignQtFiles {
public:
    ForeignQtFiles()
    {
        if (!m_root.isValid())
            return;
        const QDir root(m_root.path());
        for (const char* name : {"programs", "program-folder", "start", "foreign/plugins/imageformats", "foreign/translations"})
            if (!root.mkpath(QString::fromLatin1(name)))
                return;
        const QDir bin(BinFolder());
        for (const QString& probe : {QStringLiteral("LogoStartProbe"), QStringLiteral("QtOnlyProbe")})
            if (!QFile::copy(bin.filePath(probe), Programs() + u'/' + probe))
                return;
        for (const QString& library : bin.entryList({QStringLiteral("lib*.so*")}, QDir::Files))
            if (!QFile::link(bin.filePath(library), Programs() + u'/' + library))
                return;
        if (!QFile::copy(QStringLiteral(SUITE_FOREIGN_IMAGE_PLUGIN),
                         root.filePath(QStringLiteral("foreign/plugins/imageformats/libqforeign.so"))))
            return;
        m_ready = true;
    }

    bool Ready() const { return m_ready; }
    QString Programs() const { return m_root.filePath(QStringLiteral("programs")); }
    QString ProgramFolder() const { return m_root.filePath(QStringLiteral("program-folder")); }
    QString Start() const { return m_root.filePath(QStringLiteral("start")); }
    QString Foreign() const { return m_root.filePath(QStringLiteral("foreign")); }
    QString Marker() const { return m_root.filePath(QStringLiteral("plugin-loaded")); }

    // A qt.conf that names the foreign folder as Qt's whole installation.
    QByteArray ForeignQtConf() const
    {
        return QStringLiteral("[Paths]\nPrefix=%1\nPlugins=%1/plugins\nTranslations=%1/translations\n")
            .arg(Foreign())
            .toUtf8();
    }

    // The lines of the probe `program` run from Start() with the program
    // folder; empty when it did not end well.
    QStringList Run(const QString& program = QStringLiteral("LogoStartProbe")) const
    {
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LD_LIBRARY_PATH", "LD_PRELOAD", "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=false"));
        environment.insert(QStringLiteral("FOREIGN_PLUGIN_MARKER"), Marker());
        probe.setProcessEnvironment(environment);
        probe.setWorkingDirectory(Start());
        probe.start(Programs() + u'/' + program, {ProgramFolder()});
        if (!probe.waitForFinished(60'000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
            ADD_FAILURE() << "the probe failed: " << probe.readAllStandardError().toStdString();
            return {};
        }
        return QString::fromLocal8Bit(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_root;
    bool m_ready = false;
};

struct LogoCase {
    std::string name;
    QString file;
    QByteArray bytes;
    QString shown;
};
void PrintTo(const LogoCase& c, std::ostream* out) { *out << c.name; }

class ForeignQtFilesTest : public ::testing::TestWithParam<LogoCase> {};

TEST_P(ForeignQtFilesTest, AreNotLoadedAndTheLogoStillShows)
{
    ForeignQtFiles files;
    ASSERT_TRUE(files.Ready());
    for (const QString& folder : {files.Programs(), files.ProgramFolder(), files.Start()})
        ASSERT_TRUE(LeaveForeignFiles(folder, files.ForeignQtConf()));
    ASSERT_TRUE(WriteFile(files.ProgramFolder() + u'/' + GetParam().file, GetParam().bytes));

    const QStringList lines = files.Run();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.front().toStdString(), GetParam().shown.toStdString());
    const QStringList folders{QStringLiteral("plugins ") + platform::QtPluginFolder(),
                              QStringLiteral("translations ") + QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    EXPECT_EQ(lines.mid(1).join(u'\n').toStdString(), folders.join(u'\n').toStdString());
    EXPECT_FALSE(QFile::exists(files.Marker()));
}

INSTANTIATE_TEST_SUITE_P(
    Logos, ForeignQtFilesTest,
    ::testing::Values(LogoCase{"stillPicture", QStringLiteral("vqlogo.png"), PngPicture(),
                               QStringLiteral("logo picture 40x30")},
                      LogoCase{"animation", QStringLiteral("vqlogo.gif"),
                               paneltest::OnePixelAnimation(qRgb(255, 0, 0)), QStringLiteral("logo movie 1x1")}),
    [](const auto& info) { return info.param.name; });

// The same files, for a Qt program without the suite's platform library:
// the qt.conf beside it is read, the folder beside it is among Qt's plugin
// folders, and the plugin there is loaded for a picture decoded as the
// programs decoded them before. (What the test above shows is the programs'
// start, not the files' lack of effect.)
TEST(ForeignQtFilesControlTest, AQtProgramLeftToItselfReadsAndLoadsThem)
{
    ForeignQtFiles files;
    ASSERT_TRUE(files.Ready());
    // Qt's own plugins stay named, or a start left to itself finds no platform.
    const QByteArray qtConf = QStringLiteral("[Paths]\nPlugins=%1\nTranslations=%2/translations\n")
                                  .arg(platform::QtPluginFolder(), files.Foreign())
                                  .toUtf8();
    ASSERT_TRUE(LeaveForeignFiles(files.Programs(), qtConf));

    const QStringList lines = files.Run(QStringLiteral("QtOnlyProbe"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.contains(QStringLiteral("plugins ") + QDir(files.Programs()).canonicalPath()))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("translations ") + files.Foreign() + QStringLiteral("/translations")))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(QFile::exists(files.Marker()));
}

} // namespace
