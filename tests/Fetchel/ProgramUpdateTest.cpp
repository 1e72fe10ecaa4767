// The updater: program files copied from the shared folder into the program
// folder, failures reported, nothing written outside the program folder.

#include <Fetchel/FetchelApp.h>
#include <Fetchel/FetchelDlg.h>
#include <Fetchel/ProgramUpdate.h>

#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/Profile.h>
#include <platform/ProgramFiles.h>
#include <platform/Reporting.h>

#include <OtherUser.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

class ProgramUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Files the tests write by hand (planted journals) are not writable
        // by others, whatever the umask the tests run under.
        m_previousMask = ::umask(022);
        ASSERT_TRUE(m_root.isValid());
        QDir(m_root.path()).mkpath(QStringLiteral("server"));
        QDir(m_root.path()).mkpath(QStringLiteral("install/app"));
    }

    QString Server() const { return m_root.path() + QStringLiteral("/server"); }
    QString AppDir() const { return m_root.path() + QStringLiteral("/install/app"); }
    QString Outside() const { return m_root.path() + QStringLiteral("/install"); }

    // The server holds every program file with new contents; the
    // installation holds old ones.
    void PutEverywhere()
    {
        for (const QString& name : fetchel::ProgramFiles()) {
            WriteFile(Server() + QLatin1Char('/') + name, "new " + name.toUtf8());
            WriteFile(AppDir() + QLatin1Char('/') + name, "old " + name.toUtf8());
        }
    }

    // Entries of the program folder that are not program files.
    QStringList Strays() const
    {
        QStringList strays;
        const QStringList names = fetchel::ProgramFiles();
        for (const QString& entry : QDir(AppDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            if (!names.contains(entry))
                strays << entry;
        return strays;
    }

    // The old files of `name` the update moved aside: under a random name
    // of its own, ".<name>.fetchel-old-" and hex digits.
    QStringList OldFilesOf(const QString& name) const
    {
        return QDir(AppDir()).entryList({QStringLiteral(".") + name + QStringLiteral(".fetchel-old-*")},
                                        QDir::AllEntries | QDir::Hidden | QDir::System);
    }

    void TearDown() override { ::umask(m_previousMask); }

    mode_t m_previousMask = 0;
    QTemporaryDir m_root;
};

TEST_F(ProgramUpdateTest, ReplacesEveryFileIncludingNewerOnesAndKeepsTheExecutableBit)
{
    PutEverywhere();
    const QString lobbix = QStringLiteral("/Lobbix");
    QFile::setPermissions(Server() + lobbix, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile target(AppDir() + lobbix);
    ASSERT_TRUE(target.open(QIODevice::ReadWrite));
    target.setFileTime(QDateTime::currentDateTime().addDays(30), QFileDevice::FileModificationTime);
    target.close();

    const fetchel::UpdateReport report = fetchel::UpdateProgramFiles(Server(), AppDir(), fetchel::ProgramFiles());

    EXPECT_TRUE(report.Complete());
    EXPECT_EQ(report.replaced, fetchel::ProgramFiles());
    for (const QString& name : fetchel::ProgramFiles())
        EXPECT_EQ(ReadAll(AppDir() + QLatin1Char('/') + name), "new " + name.toUtf8()) << name.toStdString();
    EXPECT_TRUE(QFileInfo(AppDir() + lobbix).isExecutable());
    EXPECT_TRUE(Strays().isEmpty()) << Strays().join(u',').toStdString();
}

// A program folder of an older installation still holds the libraries
// that lay beside its programs; a server folder of today has none. The
// programs are replaced, and the old libraries, which nothing loads any
// more, stay as they were.
TEST_F(ProgramUpdateTest, AnOlderFolderWithLibrariesBesideItsProgramsIsUpdated)
{
    PutEverywhere();
    const QStringList libraries{QStringLiteral("libVarnik.so"), QStringLiteral("libTablor.so"),
                                QStringLiteral("libPlatformCore.so"), QStringLiteral("libPlatformUi.so")};
    for (const QString& name : libraries)
        WriteFile(AppDir() + QLatin1Char('/') + name, "old " + name.toUtf8());

    const fetchel::UpdateReport report = fetchel::UpdateProgramFiles(Server(), AppDir(), fetchel::ProgramFiles());

    EXPECT_TRUE(report.Complete());
    EXPECT_EQ(report.replaced, fetchel::ProgramFiles());
    for (const QString& name : fetchel::ProgramFiles())
        EXPECT_EQ(ReadAll(AppDir() + QLatin1Char('/') + name), "new " + name.toUtf8()) << name.toStdString();
    for (const QString& name : libraries)
        EXPECT_EQ(ReadAll(AppDir() + QLatin1Char('/') + name), "old " + name.toUtf8()) << name.toStdString();
}

// A share often gives every file to everyone: the installed copies are
// still writable by their owner only.
TEST_F(ProgramUpdateTest, InstalledFilesAreWritableByTheirOwnerOnly)
{
    PutEverywhere();
    const QFile::Permissions everything = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
        | QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions writableByAll = everything & ~(QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther);
    QFile::setPermissions(Server() + QStringLiteral("/Lobbix"), everything);
    QFile::setPermissions(Server() + QStringLiteral("/Schemore"), writableByAll);

    const fetchel::UpdateReport report = fetchel::UpdateProgramFiles(Server(), AppDir(), fetchel::ProgramFiles());
    ASSERT_TRUE(report.Complete());

    const QFile::Permissions othersWrite = QFile::WriteGroup | QFile::WriteOther;
    for (const QString& name : fetchel::ProgramFiles()) {
        const QFile::Permissions installed = QFile::permissions(AppDir() + QLatin1Char('/') + name);
        EXPECT_EQ(installed & othersWrite, QFile::Permissions()) << name.toStdString();
        EXPECT_TRUE(installed & QFile::WriteOwner) << name.toStdString();
        EXPECT_TRUE(installed & QFile::ReadOther) << name.toStdString();
    }
    EXPECT_TRUE(QFile::permissions(AppDir() + QStringLiteral("/Lobbix")) & QFile::ExeOther);
    EXPECT_FALSE(QFile::permissions(AppDir() + QStringLiteral("/Schemore")) & QFile::ExeOwner);
}

// One file refused is the whole update refused: old programs never run
// beside new libraries.
TEST_F(ProgramUpdateTest, MissingSourceIsReportedAndNothingIsReplaced)
{
    PutEverywhere();
    QFile::remove(Server() + QStringLiteral("/Ledgrin"));

    const fetchel::UpdateReport report = fetchel::UpdateProgramFiles(Server(), AppDir(), fetchel::ProgramFiles());

    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].file, QStringLiteral("Ledgrin"));
    EXPECT_EQ(ReadAll(AppDir() + QStringLiteral("/Ledgrin")), "old Ledgrin");
    EXPECT_EQ(ReadAll(AppDir() + QStringLiteral("/Lobbix")), "old Lobbix");
    EXPECT_TRUE(report.replaced.isEmpty());
    EXPECT_TRUE(fetchel::FailureText(report).contains(QStringLiteral("Ledgrin")));
    EXPECT_TRUE(Strays().isEmpty()) << Strays().join(u',').toStdString();
}

// A file neither the share nor the installation has is no part of either
// set: the others are still replaced.
TEST_F(ProgramUpdateTest, AFileMissingOnBothSidesIsLeftOut)
{
    PutEverywhere();
    QFile::remove(Server() + QStringLiteral("/Spoolet"));
    QFile::remove(AppDir() + QStringLiteral("/Spoolet"));

    const fetchel::UpdateReport report = fetchel::UpdateProgramFiles(Server(), AppDir(), fetchel::ProgramFiles());

    EXPECT_TRUE(report.Complete());
    EXPECT_EQ(report.replaced.size(), fetchel::ProgramFiles().size() - 1);
    EXPECT_FALSE(report.replaced.contains(QStringLiteral("Spoolet")));
    EXPECT_FALSE(QFileInfo::exists(AppDir() + QStringLiteral("/Spoolet")));
    EXPECT_EQ(ReadAll(AppDir() + QStringLiteral("/Lobbix")), "new Lobbix");
}

TEST_F(ProgramUpdateTest, FolderInATargetsPlaceIsRefusedAndNothingIsReplaced)
{
    PutEverywhere();
    // A directory in the target's place cannot be replaced by a file.
    QFile::remove(AppDir() + QStringLiteral("/Schemore"));
    QDir(AppDir()).mkpath(QStringLiteral("Schemore/keep"));

    const fetchel::UpdateReport report = fetchel::UpdateProgramFiles(Server(), AppDir(), fetchel::ProgramFiles());

    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].file, QStringLiteral("Schemore"));
    EXPECT_TRUE(report.failures[0].reason.contains(QStringLiteral("文件夹"))) << report.failures[0].reason.toStdString();
    EXPECT_TRUE(QFileInfo(AppDir() + QStringLiteral("/Schemore/keep")).isDir());
    EXPECT_TRUE(Strays().isEmpty()) << Strays().join(u',').toStdString();
    EXPECT_EQ(ReadAll(AppDir() + QStringLiteral("/Spoolet")), "old Spoolet");
}

TEST_F(ProgramUpdateTest, SymbolicLinkTargetIsReplacedNotFollowed)
{
    PutEverywhere();
    const QString elsewhere = Outside() + QStringLiteral("/elsewhere");
    WriteFile(elsewhere, "outside");
    QFile::remove(AppDir() + QStringLiteral("/Lobbix"));
    ASSERT_TRUE(QFile::link(elsewhere, AppDir() + QStringLiteral("/Lobbix")));

    const fetchel::UpdateReport report = fetchel::UpdateProgramFiles(Server(), AppDir(), fetchel::ProgramFiles());

    EXPECT_TRUE(report.Complete());
    EXPECT_EQ(ReadAll(elsewhere), "outside");
    EXPECT_FALSE(QFileInfo(AppDir() + QStringLiteral("/Lobbix")).isSymLink());
    EXPECT_EQ(ReadAll(AppDir() + QStringLiteral("/Lobbix")), "new Lobbix");
}

struct UnsafeName {
    const char* label;
    const char* name;
};

void PrintTo(const UnsafeName& c, std::ostream* out)
{
    *out << c.label;
}


class UnsafeNameTest : public ProgramUpdateTest, public ::testing::WithParamInterface<UnsafeName> {};

TEST_P(UnsafeNameTest, IsRefusedAndNothingOutsideIsWritten)
{
    // The server folder holds something under every name, so only the
    // refusal keeps it from being copied.
    QDir(Server()).mkpath(QStringLiteral("sub"));
    WriteFile(Server() + QStringLiteral("/sub/evil"), "evil");
    WriteFile(m_root.path() + QStringLiteral("/evil"), "root evil");
    const QStringList before = QDir(Outside()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    const QString name = QString::fromUtf8(GetParam().name);
    const fetchel::UpdateReport report = fetchel::UpdateProgramFiles(Server(), AppDir(), {name});

    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].file, name);
    EXPECT_TRUE(report.replaced.isEmpty());
    EXPECT_EQ(QDir(Outside()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    EXPECT_TRUE(QDir(AppDir()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

INSTANTIATE_TEST_SUITE_P(Names, UnsafeNameTest,
                         ::testing::Values(UnsafeName{"parent", "../evil"}, UnsafeName{"subfolder", "sub/evil"},
                                           UnsafeName{"dotdot", ".."}, UnsafeName{"empty", ""},
                                           UnsafeName{"absolute", "/etc/passwd"}),
                         [](const ::testing::TestParamInfo<UnsafeName>& info) { return info.param.label; });

TEST_F(ProgramUpdateTest, TrailingSeparatorInServerPathIsUsedUnchanged)
{
    PutEverywhere();
    const fetchel::UpdateReport report =
        fetchel::UpdateProgramFiles(Server() + QLatin1Char('/'), AppDir(), fetchel::ProgramFiles());
    EXPECT_TRUE(report.Complete());
    EXPECT_EQ(ReadAll(AppDir() + QStringLiteral("/Lobbix")), "new Lobbix");
}

TEST_F(ProgramUpdateTest, EmptyServerPathChangesNothingAndIsReported)
{
    PutEverywhere();
    const fetchel::UpdateReport report = fetchel::UpdateProgramFiles(QString(), AppDir(), fetchel::ProgramFiles());
    EXPECT_FALSE(report.Complete());
    EXPECT_TRUE(report.replaced.isEmpty());
    EXPECT_EQ(ReadAll(AppDir() + QStringLiteral("/Lobbix")), "old Lobbix");
}

TEST_F(ProgramUpdateTest, ServerPathComesFromTheSettingsFile)
{
    EXPECT_EQ(fetchel::ReadServerPath(AppDir()), QString()); // no global.dll
    ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("Systemset"), QStringLiteral("ServerPath"), Server() + "/",
                                          AppDir() + QStringLiteral("/global.dll")));
    EXPECT_EQ(fetchel::ReadServerPath(AppDir()), Server() + "/");
}

TEST_F(ProgramUpdateTest, ApplicationRunsTheWindowAndReportsMissingFiles)
{
    PutEverywhere();
    QFile::remove(Server() + QStringLiteral("/Schemore"));
    qputenv("SUITE_APP_DIR", AppDir().toLocal8Bit());
    ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("Systemset"), QStringLiteral("ServerPath"), Server(),
                                          AppDir() + QStringLiteral("/global.dll")));
    CFetchelApp app;
    app.ReadSettings();
    qunsetenv("SUITE_APP_DIR");
    EXPECT_EQ(app.m_strAppDir, AppDir());
    EXPECT_EQ(app.m_strServerPath, Server());

    platform::ModalScript modal;
    modal.On<CFetchelDlg>([](CFetchelDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("正在更新程序"));
        dialog.OnInitDialog();
        return dialog.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    platform::MessageBoxScript boxes;
    EXPECT_EQ(app.Run(), 1);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("正在更新程序"));
    EXPECT_TRUE(boxes.Boxes()[0].text.contains(QStringLiteral("Schemore")));
    EXPECT_EQ(ReadAll(AppDir() + QStringLiteral("/Lobbix")), "old Lobbix");

    // With every file in place the run ends quietly.
    WriteFile(Server() + QStringLiteral("/Schemore"), "new Schemore");
    boxes.Clear();
    EXPECT_EQ(app.Run(), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Files above the size limit: the limit itself is allowed, a byte more is not.
struct SizeCase {
    const char* label;
    qint64 size;
    bool copied;
};

void PrintTo(const SizeCase& c, std::ostream* out)
{
    *out << c.label;
}

class FileSizeLimitTest : public ProgramUpdateTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(FileSizeLimitTest, AFileAboveTheLimitIsRefusedAndNothingIsReplaced)
{
    PutEverywhere();
    WriteFile(Server() + QStringLiteral("/Lobbix"), QByteArray(GetParam().size, 'x'));
    fetchel::UpdateLimits limits;
    limits.maxFileBytes = 4096;

    const fetchel::UpdateReport report = fetchel::UpdateProgramFiles(Server(), AppDir(), fetchel::ProgramFiles(), limits);

    EXPECT_EQ(ReadAll(AppDir() + QStringLiteral("/Lobbix")),
              GetParam().copied ? QByteArray(GetParam().size, 'x') : QByteArray("old Lobbix"));
    EXPECT_EQ(ReadAll(AppDir() + QStringLiteral("/Ledgrin")), GetParam().copied ? "new Ledgrin" : "old Ledgrin");
    EXPECT_EQ(report.replaced.size(), GetParam().copied ? fetchel::ProgramFiles().size() : 0);
    if (!GetParam().copied) {
        ASSERT_EQ(report.failures.size(), 1u);
        EXPECT_EQ(report.failures[0].file, QStringLiteral("Lobbix"));
        EXPECT_TRUE(report.failures[0].reason.contains(QStringLiteral("文件太大"))) << report.failures[0].reason.toStdString();
    }
    EXPECT_TRUE(Strays().isEmpty()) << Strays().join(u',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileSizeLimitTest,
                         ::testing::Values(SizeCase{"empty", 0, true}, SizeCase{"atTheLimit", 4096, true},
                                           SizeCase{"oneByteOver", 4097, false},
                                           SizeCase{"farOver", 1 << 20, false}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return info.param.label; });

TEST_F(ProgramUpdateTest, FilesThatDoNotFitTheFreeSpaceAreNotCopiedAtAll)
{
    PutEverywhere();
    qint64 needed = 0;
    for (const QString& name : fetchel::ProgramFiles())
        needed += QFileInfo(Server() + QLatin1Char('/') + name).size();
    struct Case {
        const char* label;
        qint64 free;
        bool copied;
    };
    for (const Case& c : {Case{"oneByteShort", needed - 1, false}, Case{"nothingFree", 0, false},
                          Case{"exactlyEnough", needed, true}, Case{"unknown", -1, true}}) {
        SCOPED_TRACE(c.label);
        PutEverywhere();
        QStringList asked;
        fetchel::UpdateLimits limits;
        limits.freeBytes = [&](const QString& folder) {
            asked << folder;
            return c.free;
        };
        const fetchel::UpdateReport report =
            fetchel::UpdateProgramFiles(Server(), AppDir(), fetchel::ProgramFiles(), limits);
        EXPECT_EQ(asked, QStringList{AppDir()});
        EXPECT_EQ(report.Complete(), c.copied);
        EXPECT_EQ(report.replaced.size(), c.copied ? fetchel::ProgramFiles().size() : 0);
        for (const QString& name : fetchel::ProgramFiles())
            EXPECT_EQ(ReadAll(AppDir() + QLatin1Char('/') + name), (c.copied ? "new " : "old ") + name.toUtf8());
        if (!c.copied) {
            ASSERT_EQ(report.failures.size(), static_cast<size_t>(fetchel::ProgramFiles().size()));
            EXPECT_TRUE(fetchel::FailureText(report).contains(QStringLiteral("磁盘空间不足")));
        }
        EXPECT_TRUE(Strays().isEmpty()) << Strays().join(u',').toStdString();
    }
    // A missing source needs no room and is reported for itself.
    PutEverywhere();
    QFile::remove(Server() + QStringLiteral("/Ledgrin"));
    fetchel::UpdateLimits limits;
    limits.freeBytes = [&](const QString&) { return needed - QByteArray("new Ledgrin").size(); };
    const fetchel::UpdateReport report = fetchel::UpdateProgramFiles(Server(), AppDir(), fetchel::ProgramFiles(), limits);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].file, QStringLiteral("Ledgrin"));
}

TEST_F(ProgramUpdateTest, TheSizeLimitComesFromTheSettingsFile)
{
    const QString settings = AppDir() + QStringLiteral("/global.dll");
    EXPECT_EQ(fetchel::ReadMaxFileBytes(AppDir()), fetchel::kDefaultMaxFileBytes); // no global.dll
    EXPECT_EQ(fetchel::kDefaultMaxFileBytes, qint64(256) << 20);
    struct Case {
        const char* value;
        qint64 bytes;
    };
    for (const Case& c : {Case{"16", qint64(16) << 20}, Case{"1", qint64(1) << 20}, Case{"0", fetchel::kDefaultMaxFileBytes},
                          Case{"-3", fetchel::kDefaultMaxFileBytes}, Case{"many", fetchel::kDefaultMaxFileBytes},
                          Case{"99999999", fetchel::kDefaultMaxFileBytes}}) {
        ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("Systemset"), QStringLiteral("MaxFileSize"),
                                              QString::fromUtf8(c.value), settings));
        EXPECT_EQ(fetchel::ReadMaxFileBytes(AppDir()), c.bytes) << c.value;
    }

    // The application passes it on to the copy.
    PutEverywhere();
    WriteFile(Server() + QStringLiteral("/Lobbix"), QByteArray((1 << 20) + 1, 'x'));
    ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("Systemset"), QStringLiteral("MaxFileSize"), QStringLiteral("1"),
                                          settings));
    ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("Systemset"), QStringLiteral("ServerPath"), Server(), settings));
    qputenv("SUITE_APP_DIR", AppDir().toLocal8Bit());
    CFetchelApp app;
    app.ReadSettings();
    qunsetenv("SUITE_APP_DIR");
    platform::ModalScript modal;
    modal.On<CFetchelDlg>([](CFetchelDlg& dialog) {
        dialog.OnInitDialog();
        return IDOK;
    });
    platform::MessageBoxScript boxes;
    EXPECT_EQ(app.Run(), 1);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Boxes()[0].text.contains(QStringLiteral("Lobbix"))) << boxes.Boxes()[0].text.toStdString();
    EXPECT_EQ(ReadAll(AppDir() + QStringLiteral("/Lobbix")), "old Lobbix");
    EXPECT_EQ(ReadAll(AppDir() + QStringLiteral("/Ledgrin")), "old Ledgrin");
}

// Every way one file can fail, at every step: the installed set stays as it
// was, what the update wrote is gone, and the report names the file and why.
struct Fault {
    const char* label;
    const char* file;   // the file that fails
    const char* reason; // part of the reason given
    std::function<void(fetchel::UpdateLimits&, fetchel::UpdateFaults&, const QString& server)> arm;
};

void PrintTo(const Fault& c, std::ostream* out)
{
    *out << c.label;
}

class UpdateFaultTest : public ProgramUpdateTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(UpdateFaultTest, LeavesTheInstalledSetAsItWas)
{
    PutEverywhere();
    fetchel::UpdateLimits limits;
    limits.maxFileBytes = 4096;
    fetchel::UpdateFaults faults;
    GetParam().arm(limits, faults, Server());

    const fetchel::UpdateReport report =
        fetchel::UpdateProgramFiles(Server(), AppDir(), fetchel::ProgramFiles(), limits, faults);

    EXPECT_TRUE(report.replaced.isEmpty());
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].file, QString::fromUtf8(GetParam().file));
    EXPECT_TRUE(report.failures[0].reason.contains(QString::fromUtf8(GetParam().reason)))
        << report.failures[0].reason.toStdString();
    for (const QString& name : fetchel::ProgramFiles())
        EXPECT_EQ(ReadAll(AppDir() + QLatin1Char('/') + name), "old " + name.toUtf8()) << name.toStdString();
    EXPECT_TRUE(Strays().isEmpty()) << Strays().join(u',').toStdString();
    EXPECT_TRUE(fetchel::FailureText(report).contains(QString::fromUtf8(GetParam().file)));
}

void Grow(const QString& path, qint64 bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QByteArray(bytes, 'g'));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, UpdateFaultTest,
    ::testing::Values(
        Fault{"sourceAboveTheLimit", "Schemore", "文件太大",
              [](fetchel::UpdateLimits&, fetchel::UpdateFaults&, const QString& server) {
                  Grow(server + QStringLiteral("/Schemore"), 8192);
              }},
        Fault{"sourceGrowsPastTheLimitDuringTheCopy", "Schemore", "复制时超过上限",
              [](fetchel::UpdateLimits&, fetchel::UpdateFaults& faults, const QString& server) {
                  faults.beforeCopy = [server](const QString& name) {
                      if (name == QStringLiteral("Schemore"))
                          Grow(server + QLatin1Char('/') + name, 8192);
                  };
              }},
        Fault{"diskFillsDuringTheFirstCopy", "Spoolet", "写入失败",
              [](fetchel::UpdateLimits&, fetchel::UpdateFaults& faults, const QString&) {
                  faults.diskFull = [](const QString& name) { return name == QStringLiteral("Spoolet"); };
              }},
        Fault{"diskFillsDuringTheLastCopy", "Schemore", "写入失败",
              [](fetchel::UpdateLimits&, fetchel::UpdateFaults& faults, const QString&) {
                  faults.diskFull = [](const QString& name) { return name == QStringLiteral("Schemore"); };
              }},
        Fault{"diskFillsWritingTheJournal", ".fetchel-update", "无法写入更新记录",
              [](fetchel::UpdateLimits&, fetchel::UpdateFaults& faults, const QString&) {
                  faults.diskFull = [](const QString& name) { return name == fetchel::JournalName(); };
              }},
        Fault{"placingTheFirstFails", "Spoolet", "无法替换",
              [](fetchel::UpdateLimits&, fetchel::UpdateFaults& faults, const QString&) {
                  faults.placingFails = [](const QString& name) { return name == QStringLiteral("Spoolet"); };
              }},
        Fault{"placingOneMidwayFails", "Lobbix", "无法替换",
              [](fetchel::UpdateLimits&, fetchel::UpdateFaults& faults, const QString&) {
                  faults.placingFails = [](const QString& name) { return name == QStringLiteral("Lobbix"); };
              }},
        Fault{"placingTheLastFails", "Schemore", "无法替换",
              [](fetchel::UpdateLimits&, fetchel::UpdateFaults& faults, const QString&) {
                  faults.placingFails = [](const QString& name) { return name == QStringLiteral("Schemore"); };
              }}),
    [](const ::testing::TestParamInfo<Fault>& info) { return info.param.label; });

// A crash between two renames leaves the journal, the files put in place so
// far new with their old files aside, and the rest old with their copies
// beside them. The next run finishes the update before anything else, even
// without the share, and leaves no copy behind.
TEST_F(ProgramUpdateTest, ACrashBetweenTwoRenamesIsFinishedByTheNextRun)
{
    PutEverywhere();
    const QStringList names = fetchel::ProgramFiles();
    fetchel::UpdateFaults crash;
    crash.crashBeforePlacing = [](int index) { return index == 3; };
    const fetchel::UpdateReport crashed = fetchel::UpdateProgramFiles(Server(), AppDir(), names, {}, crash);
    EXPECT_FALSE(crashed.Complete());

    // What the crash left.
    EXPECT_TRUE(QFileInfo::exists(AppDir() + QLatin1Char('/') + fetchel::JournalName()));
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray expected = (i < 3 ? "new " : "old ") + names[i].toUtf8();
        EXPECT_EQ(ReadAll(AppDir() + QLatin1Char('/') + names[i]), expected) << names[i].toStdString();
        EXPECT_EQ(!OldFilesOf(names[i]).isEmpty(), i < 3) << names[i].toStdString();
    }

    // The share is gone meanwhile: the staged copies finish the update.
    const fetchel::UpdateReport next = fetchel::UpdateProgramFiles(QString(), AppDir(), names);
    ASSERT_EQ(next.failures.size(), 1u);
    EXPECT_EQ(next.failures[0].file, QStringLiteral("ServerPath"));
    for (const QString& name : names)
        EXPECT_EQ(ReadAll(AppDir() + QLatin1Char('/') + name), "new " + name.toUtf8()) << name.toStdString();
    EXPECT_TRUE(Strays().isEmpty()) << Strays().join(u',').toStdString();
}

// The journal is the program user's alone whatever the umask, and the
// next run, under the same umask, finishes from it.
TEST_F(ProgramUpdateTest, TheJournalIsWrittenForItsOwnerOnly)
{
    PutEverywhere();
    const QStringList names = fetchel::ProgramFiles();
    fetchel::UpdateFaults crash;
    crash.crashBeforePlacing = [](int index) { return index == 1; };
    const mode_t previousMask = ::umask(0);
    fetchel::UpdateProgramFiles(Server(), AppDir(), names, {}, crash);
    struct stat st {};
    const int statted = ::lstat(QFile::encodeName(AppDir() + QLatin1Char('/') + fetchel::JournalName()).constData(), &st);
    const fetchel::UpdateReport next = fetchel::UpdateProgramFiles(QString(), AppDir(), names);
    ::umask(previousMask);

    ASSERT_EQ(statted, 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(next.failures.size(), 1u);
    EXPECT_EQ(next.failures[0].file, QStringLiteral("ServerPath"));
    for (const QString& name : names)
        EXPECT_EQ(ReadAll(AppDir() + QLatin1Char('/') + name), "new " + name.toUtf8()) << name.toStdString();
}

// The journal is never written through a link another user put at its name
// while the copies were made: the update stops before any file is
// replaced, the file the link names is never made, and the failure names
// the journal.
TEST_F(ProgramUpdateTest, TheJournalIsNeverWrittenThroughAnotherUsersLink)
{
    if (!testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    PutEverywhere();
    const QString journal = AppDir() + QLatin1Char('/') + fetchel::JournalName();
    const QString victim = Outside() + QStringLiteral("/authorized_keys");
    std::vector<QString> reports;
    const platform::Reporter previous
        = platform::SetReporter([&](const QString& text, const QString&) { reports.push_back(text); });
    fetchel::UpdateFaults plant;
    plant.beforeCopy = [&](const QString&) {
        if (!QFileInfo(journal).isSymLink() && QFile::link(victim, journal))
            testsupport::GiveToAnotherUser(journal);
    };

    const fetchel::UpdateReport report =
        fetchel::UpdateProgramFiles(Server(), AppDir(), fetchel::ProgramFiles(), {}, plant);
    platform::SetReporter(previous);

    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].file, fetchel::JournalName());
    EXPECT_EQ(report.failures[0].reason,
              QStringLiteral("无法写入更新记录：") + platform::RefusedWriteText(journal));
    EXPECT_FALSE(QFileInfo::exists(victim));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], platform::RefusedWriteText(journal));
    for (const QString& name : fetchel::ProgramFiles())
        EXPECT_EQ(ReadAll(AppDir() + QLatin1Char('/') + name), "old " + name.toUtf8()) << name.toStdString();
    for (const QString& stray : Strays())
        EXPECT_FALSE(stray.startsWith(QLatin1Char('.'))) << stray.toStdString();
}

// When the interrupted update cannot be finished, the next run puts every
// old file back instead: the set is whole again, old or new, never mixed.
TEST_F(ProgramUpdateTest, AnInterruptedUpdateThatCannotBeFinishedIsUndone)
{
    PutEverywhere();
    const QStringList names = fetchel::ProgramFiles();
    fetchel::UpdateFaults crash;
    crash.crashBeforePlacing = [](int index) { return index == 3; };
    fetchel::UpdateProgramFiles(Server(), AppDir(), names, {}, crash);
    ASSERT_EQ(names[3], QStringLiteral("Schemore"));
    // A folder where a copy still to be put in place should go makes
    // finishing fail.
    ASSERT_TRUE(QFile::remove(AppDir() + QStringLiteral("/Schemore")));
    ASSERT_TRUE(QDir(AppDir()).mkpath(QStringLiteral("Schemore/keep")));

    const fetchel::UpdateReport next = fetchel::UpdateProgramFiles(QString(), AppDir(), names);
    ASSERT_EQ(next.failures.size(), 1u);
    EXPECT_EQ(next.failures[0].file, QStringLiteral("ServerPath"));
    for (const QString& name : names) {
        if (name == QStringLiteral("Schemore"))
            continue;
        EXPECT_EQ(ReadAll(AppDir() + QLatin1Char('/') + name), "old " + name.toUtf8()) << name.toStdString();
    }
    EXPECT_TRUE(QFileInfo(AppDir() + QStringLiteral("/Schemore/keep")).isDir());
    EXPECT_TRUE(Strays().isEmpty()) << Strays().join(u',').toStdString();
}

// Copies and old files left by a run that stopped before its journal (or
// after it was done) are removed; nothing else of the folder is touched.
TEST_F(ProgramUpdateTest, LeftoverCopiesAreRemoved)
{
    PutEverywhere();
    WriteFile(AppDir() + QStringLiteral("/.Lobbix.fetchel-a1B2c3"), "half a copy");
    WriteFile(AppDir() + QStringLiteral("/.Schemore.fetchel-old"), "old old");
    WriteFile(AppDir() + QStringLiteral("/.Lobbix.keep"), "mine");
    WriteFile(AppDir() + QStringLiteral("/global.dll"), "[Systemset]\n");
    // The journal's temporary copy, left between its link and its rename.
    WriteFile(AppDir() + QLatin1Char('/') + fetchel::JournalName() + QStringLiteral(".Qw3rTy"), "{\"files\":[");

    const fetchel::UpdateReport report = fetchel::UpdateProgramFiles(Server(), AppDir(), fetchel::ProgramFiles());

    EXPECT_TRUE(report.Complete());
    EXPECT_EQ(Strays(), QStringList({QStringLiteral(".Lobbix.keep"), QStringLiteral("global.dll")}));
    EXPECT_EQ(ReadAll(AppDir() + QStringLiteral("/.Lobbix.keep")), "mine");
}

// A journal that cannot be read is left for a person: nothing is changed.
TEST_F(ProgramUpdateTest, ADamagedJournalStopsTheUpdate)
{
    PutEverywhere();
    WriteFile(AppDir() + QLatin1Char('/') + fetchel::JournalName(), "{\"files\":[{\"name\":\"../x\"}]}");

    const fetchel::UpdateReport report = fetchel::UpdateProgramFiles(Server(), AppDir(), fetchel::ProgramFiles());

    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].file, fetchel::JournalName());
    for (const QString& name : fetchel::ProgramFiles())
        EXPECT_EQ(ReadAll(AppDir() + QLatin1Char('/') + name), "old " + name.toUtf8()) << name.toStdString();
}

// A program folder others can write, as a sticky shared folder lets them
// add names, is refused before anything is read or moved, with a message
// naming the folder and what to change: another account's file at a name
// the update would take (an old file's, a folder where a program of the
// share goes) never becomes a program. The journal of a crashed update in
// such a folder is left alone too, and finished once the folder is mended.
struct WritableFolder {
    const char* label;
    mode_t mode;
};

void PrintTo(const WritableFolder& c, std::ostream* out)
{
    *out << c.label;
}

class WritableFolderTest : public ProgramUpdateTest, public ::testing::WithParamInterface<WritableFolder> {};

TEST_P(WritableFolderTest, IsRefusedAndNoOtherAccountsFileBecomesAProgram)
{
    PutEverywhere();
    // Left from an earlier run: a crash before the third file was placed.
    fetchel::UpdateFaults crash;
    crash.crashBeforePlacing = [](int index) { return index == 2; };
    fetchel::UpdateProgramFiles(Server(), AppDir(), fetchel::ProgramFiles(), {}, crash);
    ASSERT_TRUE(QFileInfo::exists(AppDir() + QLatin1Char('/') + fetchel::JournalName()));
    ASSERT_EQ(::chmod(QFile::encodeName(AppDir()).constData(), GetParam().mode), 0);
    const QString planted = AppDir() + QStringLiteral("/.Lobbix.fetchel-old");
    WriteFile(planted, "#!/bin/sh\n# theirs\n");
    ASSERT_EQ(::chmod(QFile::encodeName(planted).constData(), 0755), 0);
    ASSERT_TRUE(QFile::remove(AppDir() + QStringLiteral("/Schemore")));
    ASSERT_TRUE(QDir(AppDir()).mkpath(QStringLiteral("Schemore")));
    if (testsupport::CanPlantAsAnotherUser()) {
        ASSERT_TRUE(testsupport::GiveToAnotherUser(planted));
        ASSERT_TRUE(testsupport::GiveToAnotherUser(AppDir() + QStringLiteral("/Schemore")));
    }
    std::map<QString, QByteArray> before;
    for (const QString& entry : QDir(AppDir()).entryList(QDir::Files | QDir::Hidden | QDir::System))
        before[entry] = ReadAll(AppDir() + QLatin1Char('/') + entry);

    const fetchel::UpdateReport report = fetchel::UpdateProgramFiles(Server(), AppDir(), fetchel::ProgramFiles());

    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].file, AppDir());
    const QString reason = report.failures[0].reason;
    EXPECT_TRUE(reason.contains(QStringLiteral("程序目录 %1 其他用户可以写入，不能更新").arg(AppDir())))
        << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("chmod go-w"))) << reason.toStdString();
    EXPECT_TRUE(report.replaced.isEmpty());
    std::map<QString, QByteArray> after;
    for (const QString& entry : QDir(AppDir()).entryList(QDir::Files | QDir::Hidden | QDir::System))
        after[entry] = ReadAll(AppDir() + QLatin1Char('/') + entry);
    EXPECT_EQ(after, before);
    EXPECT_NE(ReadAll(AppDir() + QStringLiteral("/Lobbix")), QByteArray("#!/bin/sh\n# theirs\n"));

    // Mended, the next run takes up the crashed update: the folder at
    // Schemore's name keeps it from finishing, so it is undone, and the
    // planted file stays where it was, never in a program's place.
    ASSERT_EQ(::chmod(QFile::encodeName(AppDir()).constData(), 0755), 0);
    const fetchel::UpdateReport mended = fetchel::UpdateProgramFiles(QString(), AppDir(), fetchel::ProgramFiles());
    ASSERT_EQ(mended.failures.size(), 1u);
    EXPECT_EQ(mended.failures[0].file, QStringLiteral("ServerPath"));
    for (const QString& name : {QStringLiteral("Spoolet"), QStringLiteral("Ledgrin"), QStringLiteral("Lobbix")})
        EXPECT_EQ(ReadAll(AppDir() + QLatin1Char('/') + name), "old " + name.toUtf8()) << name.toStdString();
    EXPECT_TRUE(QFileInfo(AppDir() + QStringLiteral("/Schemore")).isDir());
    // Another account's file is left where it is (one of the user's own
    // named so goes as a leftover).
    if (testsupport::CanPlantAsAnotherUser()) {
        EXPECT_EQ(ReadAll(planted), "#!/bin/sh\n# theirs\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, WritableFolderTest,
                         ::testing::Values(WritableFolder{"stickyAndSharedByAll", 01777},
                                           WritableFolder{"writableByAll", 0777},
                                           WritableFolder{"writableByItsGroup", 0775}),
                         [](const ::testing::TestParamInfo<WritableFolder>& info) { return info.param.label; });

// The names the update takes for a file are its own: random, recorded in
// its journal with the inode of each file it moves, and taken by renames
// that replace nothing; an old file that is not the one it moved aside is
// never put back in a program's place, and the run says so.
TEST_F(ProgramUpdateTest, AnOldFileThatIsNotTheOneMovedAsideIsNeverPutBack)
{
    PutEverywhere();
    const QStringList names = fetchel::ProgramFiles();
    fetchel::UpdateFaults crash;
    crash.crashBeforePlacing = [](int index) { return index == 3; };
    fetchel::UpdateProgramFiles(Server(), AppDir(), names, {}, crash);
    for (const QString& name : names)
        EXPECT_EQ(OldFilesOf(name).size(), name == names[0] || name == names[1] || name == names[2] ? 1 : 0)
            << name.toStdString();
    ASSERT_EQ(OldFilesOf(QStringLiteral("Spoolet")).size(), 1);
    static const QRegularExpression shape(
        QRegularExpression::anchoredPattern(QStringLiteral("\\.Spoolet\\.fetchel-old-[0-9a-f]{16}")));
    const QString old = OldFilesOf(QStringLiteral("Spoolet")).front();
    EXPECT_TRUE(shape.match(old).hasMatch()) << old.toStdString();
    // The old Spoolet swapped for another file of the same name, and
    // finishing made to fail: the undo would put it back.
    ASSERT_TRUE(QFile::remove(AppDir() + QLatin1Char('/') + old));
    WriteFile(AppDir() + QLatin1Char('/') + old, "planted");
    if (testsupport::CanPlantAsAnotherUser()) {
        ASSERT_TRUE(testsupport::GiveToAnotherUser(AppDir() + QLatin1Char('/') + old));
    }
    ASSERT_TRUE(QFile::remove(AppDir() + QStringLiteral("/Schemore")));
    ASSERT_TRUE(QDir(AppDir()).mkpath(QStringLiteral("Schemore")));

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const fetchel::UpdateReport next = fetchel::UpdateProgramFiles(QString(), AppDir(), names);
        ASSERT_EQ(next.failures.size(), 1u);
        EXPECT_EQ(next.failures[0].file, fetchel::JournalName());
        EXPECT_TRUE(next.failures[0].reason.contains(QStringLiteral("无法完成，也无法恢复")))
            << next.failures[0].reason.toStdString();
        EXPECT_EQ(ReadAll(AppDir() + QStringLiteral("/Spoolet")), "new Spoolet");
        EXPECT_EQ(ReadAll(AppDir() + QLatin1Char('/') + old), "planted");
        EXPECT_EQ(ReadAll(AppDir() + QStringLiteral("/Ledgrin")), "old Ledgrin");
        EXPECT_EQ(ReadAll(AppDir() + QStringLiteral("/Lobbix")), "old Lobbix");
        EXPECT_TRUE(QFileInfo::exists(AppDir() + QLatin1Char('/') + fetchel::JournalName()));
    }
}

// A copy is known by more than its inode number, which the system gives a
// new file once the old one is gone: after a crash, a new file of the
// program user's at a copy's name, of the copy's size and under the very
// inode number the journal recorded (the journal made to say so here), is
// never put in a program's place; the update is undone instead.
TEST_F(ProgramUpdateTest, ANewFileUnderARecordedInodeNumberIsNeverPlaced)
{
    PutEverywhere();
    const QStringList names = fetchel::ProgramFiles();
    fetchel::UpdateFaults crash;
    crash.crashBeforePlacing = [](int index) { return index == 3; };
    fetchel::UpdateProgramFiles(Server(), AppDir(), names, {}, crash);
    const QString journalPath = AppDir() + QLatin1Char('/') + fetchel::JournalName();
    QJsonDocument journal = QJsonDocument::fromJson(ReadAll(journalPath));
    QJsonArray files = journal.object().value(QStringLiteral("files")).toArray();
    const auto tablor = std::find_if(files.begin(), files.end(), [](const QJsonValueRef& file) {
        return file.toObject().value(QStringLiteral("name")).toString() == QLatin1String("Schemore");
    });
    ASSERT_NE(tablor, files.end());
    QJsonObject entry = tablor->toObject();
    const QString staged = AppDir() + QLatin1Char('/') + entry.value(QStringLiteral("staged")).toString();
    ASSERT_EQ(ReadAll(staged), "new Schemore");

    // The copy gone, a file of the same size in its place.
    ASSERT_TRUE(QFile::remove(staged));
    WriteFile(staged, "BAD Schemore");
    struct stat made {};
    ASSERT_EQ(::stat(QFile::encodeName(staged).constData(), &made), 0);
    QStringList record = entry.value(QStringLiteral("stagedFile")).toString().split(QLatin1Char(':'));
    ASSERT_EQ(record.size(), 5);
    record[0] = QString::number(qulonglong(made.st_dev));
    record[1] = QString::number(qulonglong(made.st_ino));
    ASSERT_EQ(record[2], QStringLiteral("12"));
    entry.insert(QStringLiteral("stagedFile"), record.join(QLatin1Char(':')));
    *tablor = entry;
    WriteFile(journalPath, QJsonDocument(QJsonObject{{QStringLiteral("files"), files}}).toJson());

    const fetchel::UpdateReport next = fetchel::UpdateProgramFiles(QString(), AppDir(), names);

    ASSERT_EQ(next.failures.size(), 1u);
    EXPECT_EQ(next.failures[0].file, QStringLiteral("ServerPath"));
    for (const QString& name : names)
        EXPECT_EQ(ReadAll(AppDir() + QLatin1Char('/') + name), "old " + name.toUtf8()) << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(journalPath));
}

// A full disk is reported in the system's own words, for a copy and for
// the journal alike, never as an unknown error.
TEST_F(ProgramUpdateTest, AFullDiskIsReportedInTheSystemsOwnWords)
{
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    for (const QString& full : {QStringLiteral("Lobbix"), fetchel::JournalName()}) {
        SCOPED_TRACE(full.toStdString());
        PutEverywhere();
        fetchel::UpdateFaults faults;
        faults.diskFull = [full](const QString& name) { return name == full; };

        const fetchel::UpdateReport report =
            fetchel::UpdateProgramFiles(Server(), AppDir(), fetchel::ProgramFiles(), {}, faults);

        ASSERT_EQ(report.failures.size(), 1u);
        EXPECT_EQ(report.failures[0].file, full);
        EXPECT_TRUE(report.failures[0].reason.endsWith(QStringLiteral("：") + noSpace))
            << report.failures[0].reason.toStdString();
        EXPECT_FALSE(fetchel::FailureText(report).contains(QStringLiteral("Unknown error")));
        EXPECT_EQ(ReadAll(AppDir() + QStringLiteral("/Lobbix")), "old Lobbix");
        EXPECT_TRUE(Strays().isEmpty()) << Strays().join(u',').toStdString();
    }
}

// The journal is the updater's own record of its own set. One left in the
// program folder that is anything else is refused with a message before
// anything is changed, whether an update is configured or not, and without
// hanging on a FIFO or reading a device or a huge file.
struct HostileJournal {
    const char* label;
    const char* reason; // part of the refusal
    // Makes the journal (and whatever it points at) in the program folder.
    std::function<void(const QString& appDir, const QString& journal)> plant;
};

void PrintTo(const HostileJournal& c, std::ostream* out)
{
    *out << c.label;
}

QByteArray JournalOf(std::initializer_list<std::tuple<QString, QString, bool>> entries)
{
    QByteArray json = "{\"files\":[";
    bool first = true;
    for (const auto& [name, staged, hadTarget] : entries) {
        if (!first)
            json += ',';
        first = false;
        // Written by hand so that a NUL reaches the file as JSON writes it.
        const auto quoted = [](const QString& text) {
            QByteArray out = "\"";
            for (const QChar c : text)
                out += c.unicode() < 0x20 ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUtf8()
                                          : QString(c).toUtf8();
            return out + '"';
        };
        json += "{\"name\":" + quoted(name) + ",\"staged\":" + quoted(staged)
            + ",\"hadTarget\":" + (hadTarget ? "true" : "false") + "}";
    }
    return json + "]}";
}

// Leaves the journal of an update of the whole set stopped before its
// second file was put in place, from the share beside the installation.
void LeaveJournal(const QString& appDir)
{
    fetchel::UpdateFaults crash;
    crash.crashBeforePlacing = [](int index) { return index == 2; };
    fetchel::UpdateProgramFiles(appDir + QStringLiteral("/../../server"), appDir, fetchel::ProgramFiles(), {}, crash);
    ASSERT_TRUE(QFileInfo::exists(appDir + QLatin1Char('/') + fetchel::JournalName()));
}

class HostileJournalTest : public ProgramUpdateTest, public ::testing::WithParamInterface<HostileJournal> {
protected:
    // Every entry of the program folder: a file by its contents (a large one
    // by its size), anything else by its kind.
    std::map<QString, QByteArray> Snapshot() const
    {
        std::map<QString, QByteArray> entries;
        for (const QString& entry : QDir(AppDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                              | QDir::NoDotAndDotDot)) {
            const QString path = AppDir() + QLatin1Char('/') + entry;
            struct stat st;
            if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
                entries[entry] = "gone";
            else if (S_ISLNK(st.st_mode))
                entries[entry] = "link to " + QFile::symLinkTarget(path).toUtf8();
            else if (!S_ISREG(st.st_mode))
                entries[entry] = "mode " + QByteArray::number(st.st_mode, 8);
            else if (st.st_size > (1 << 20))
                entries[entry] = "size " + QByteArray::number(qint64(st.st_size));
            else
                entries[entry] = ReadAll(path);
        }
        return entries;
    }
};

TEST_P(HostileJournalTest, IsRefusedAndChangesNothing)
{
    for (const bool configured : {true, false}) {
        SCOPED_TRACE(configured ? "with an update configured" : "with no update configured");
        ASSERT_TRUE(QDir(AppDir()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(AppDir()));
        PutEverywhere();
        WriteFile(AppDir() + QStringLiteral("/global.dll"), "[Systemset]\nServerPath=\n");
        WriteFile(AppDir() + QStringLiteral("/myJsb.dat"), "reminders");
        const QString journal = AppDir() + QLatin1Char('/') + fetchel::JournalName();
        GetParam().plant(AppDir(), journal);
        if (IsSkipped())
            return;
        const std::map<QString, QByteArray> before = Snapshot();

        // Run aside, so that a run that waits for good fails the test
        // instead of stopping it.
        const QString server = configured ? Server() : QString();
        auto run = std::async(std::launch::async, [&] {
            return fetchel::UpdateProgramFiles(server, AppDir(), fetchel::ProgramFiles());
        });
        if (run.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the update waits on its journal";
            // A writer that comes and goes lets a reader of a FIFO go on.
            ::close(::open(QFile::encodeName(journal).constData(), O_WRONLY | O_NONBLOCK));
        }
        const fetchel::UpdateReport report = run.get();

        ASSERT_EQ(report.failures.size(), 1u);
        EXPECT_EQ(report.failures[0].file, fetchel::JournalName());
        const QString reason = report.failures[0].reason;
        EXPECT_TRUE(reason.contains(QStringLiteral("没有更改任何文件"))) << reason.toStdString();
        EXPECT_TRUE(reason.contains(QString::fromUtf8(GetParam().reason))) << reason.toStdString();
        EXPECT_TRUE(report.replaced.isEmpty());
        EXPECT_EQ(Snapshot(), before);
    }
}

const QString kPlanted = QStringLiteral("planted");

INSTANTIATE_TEST_SUITE_P(
    Journals, HostileJournalTest,
    ::testing::Values(
        HostileJournal{"namingGlobalDll", "global.dll",
                       [](const QString& appDir, const QString& journal) {
                           WriteFile(appDir + QStringLiteral("/.global.dll.fetchel-AbCdEf"), kPlanted.toUtf8());
                           WriteFile(journal, JournalOf({{QStringLiteral("global.dll"),
                                                          QStringLiteral(".global.dll.fetchel-AbCdEf"), true}}));
                       }},
        // Entries marked as having had no target are undone by removing the
        // target; a failing entry of the set would have set that off.
        HostileJournal{"entriesWithoutATargetOutsideTheSet", "global.dll",
                       [](const QString& appDir, const QString& journal) {
                           WriteFile(appDir + QStringLiteral("/.Schemore.fetchel-AbCdEf"), "new Schemore");
                           QFile::remove(appDir + QStringLiteral("/Schemore"));
                           QDir(appDir).mkpath(QStringLiteral("Schemore"));
                           WriteFile(journal,
                                     JournalOf({{QStringLiteral("Schemore"), QStringLiteral(".Schemore.fetchel-AbCdEf"), true},
                                                {QStringLiteral("global.dll"), QStringLiteral(".global.dll.fetchel-gone"), false},
                                                {QStringLiteral("myJsb.dat"), QStringLiteral(".myJsb.dat.fetchel-gone"), false}}));
                       }},
        HostileJournal{"nulInAName", "global.dll\\x00",
                       [](const QString& appDir, const QString& journal) {
                           // The name cut at its NUL is global.dll, its copy .global.dll.
                           WriteFile(appDir + QStringLiteral("/.global.dll"), kPlanted.toUtf8());
                           const QString name = QStringLiteral("global.dll") + QChar(u'\0') + QStringLiteral("x");
                           WriteFile(journal, JournalOf({{name, QStringLiteral(".") + name + QStringLiteral(".fetchel-AbCdEf"), true}}));
                       }},
        HostileJournal{"nulInTheCopysName", "\\x00",
                       [](const QString& appDir, const QString& journal) {
                           WriteFile(appDir + QStringLiteral("/.Lobbix.fetchel-"), kPlanted.toUtf8());
                           WriteFile(journal, JournalOf({{QStringLiteral("Lobbix"),
                                                          QStringLiteral(".Lobbix.fetchel-") + QChar(u'\0')
                                                              + QStringLiteral("/../../x"),
                                                          true}}));
                       }},
        HostileJournal{"aFileOfTheSetTwice", "重复",
                       [](const QString& appDir, const QString& journal) {
                           WriteFile(appDir + QStringLiteral("/.Lobbix.fetchel-AbCdEf"), kPlanted.toUtf8());
                           WriteFile(journal,
                                     JournalOf({{QStringLiteral("Lobbix"), QStringLiteral(".Lobbix.fetchel-AbCdEf"), true},
                                                {QStringLiteral("Lobbix"), QStringLiteral(".Lobbix.fetchel-AbCdEf"), false}}));
                       }},
        HostileJournal{"aFifo", "不是普通文件",
                       [](const QString&, const QString& journal) {
                           ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0) << std::strerror(errno);
                       }},
        HostileJournal{"aFolder", "不是普通文件",
                       [](const QString& appDir, const QString&) {
                           QDir(appDir).mkpath(fetchel::JournalName());
                       }},
        HostileJournal{"aLinkToDevZero", "是符号链接",
                       [](const QString&, const QString& journal) {
                           ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), journal));
                       }},
        // Even a link to a journal that would be valid is not followed.
        HostileJournal{"aLinkToAJournalOfTheSet", "是符号链接",
                       [](const QString& appDir, const QString& journal) {
                           WriteFile(appDir + QStringLiteral("/.Lobbix.fetchel-AbCdEf"), kPlanted.toUtf8());
                           const QString elsewhere = appDir + QStringLiteral("/../elsewhere");
                           WriteFile(elsewhere, JournalOf({{QStringLiteral("Lobbix"),
                                                            QStringLiteral(".Lobbix.fetchel-AbCdEf"), true}}));
                           ASSERT_TRUE(QFile::link(elsewhere, journal));
                       }},
        HostileJournal{"aSparseGibibyte", "超过上限",
                       [](const QString&, const QString& journal) {
                           QFile file(journal);
                           ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                           file.write("{\"files\":[");
                           ASSERT_TRUE(file.resize(qint64(1) << 30));
                       }},
        // A journal of the set as an interrupted run leaves it, but not the
        // program user's alone.
        HostileJournal{"writableByTheGroup", "其他用户可以写入",
                       [](const QString& appDir, const QString& journal) {
                           LeaveJournal(appDir);
                           ASSERT_EQ(::chmod(QFile::encodeName(journal).constData(), 0620), 0);
                       }},
        HostileJournal{"writableByOthers", "其他用户可以写入",
                       [](const QString& appDir, const QString& journal) {
                           LeaveJournal(appDir);
                           ASSERT_EQ(::chmod(QFile::encodeName(journal).constData(), 0602), 0);
                       }},
        HostileJournal{"anotherUsers", "不属于运行更新的用户",
                       [](const QString& appDir, const QString& journal) {
                           if (::geteuid() != 0)
                               GTEST_SKIP() << "only the superuser gives a file away";
                           LeaveJournal(appDir);
                           constexpr uid_t kNobody = 65534;
                           ASSERT_EQ(::chown(QFile::encodeName(journal).constData(), kNobody, kNobody), 0);
                       }},
        HostileJournal{"notAJournal", "内容无法识别",
                       [](const QString&, const QString& journal) { WriteFile(journal, "[1,2,3]"); }}),
    [](const ::testing::TestParamInfo<HostileJournal>& info) { return info.param.label; });

// A journal of the set is read up to a few KiB a file, and not a byte more.
TEST_F(ProgramUpdateTest, AJournalIsReadUpToItsBound)
{
    const QStringList names = fetchel::ProgramFiles();
    const qint64 bound = fetchel::kJournalBytesPerFile * names.size();
    for (const qint64 size : {bound, bound + 1}) {
        SCOPED_TRACE(size);
        PutEverywhere();
        fetchel::UpdateFaults crash;
        crash.crashBeforePlacing = [](int index) { return index == 2; };
        fetchel::UpdateProgramFiles(Server(), AppDir(), names, {}, crash);
        const QString journal = AppDir() + QLatin1Char('/') + fetchel::JournalName();
        QByteArray bytes = ReadAll(journal);
        ASSERT_LT(bytes.size(), bound);
        bytes.append(QByteArray(size - bytes.size(), ' ')); // JSON reads trailing blanks as nothing
        WriteFile(journal, bytes);

        const fetchel::UpdateReport next = fetchel::UpdateProgramFiles(QString(), AppDir(), names);

        ASSERT_EQ(next.failures.size(), 1u);
        const bool read = size <= bound;
        EXPECT_EQ(next.failures[0].file, read ? QStringLiteral("ServerPath") : fetchel::JournalName());
        for (int i = 0; i < names.size(); ++i) {
            const QByteArray expected = (read || i < 2 ? "new " : "old ") + names[i].toUtf8();
            EXPECT_EQ(ReadAll(AppDir() + QLatin1Char('/') + names[i]), expected) << names[i].toStdString();
        }
        if (!read) // finished by hand, as a person would after the refusal
            QFile::remove(journal);
    }
}

} // namespace
