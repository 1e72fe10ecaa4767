// The front desk's settings: what the application object holds before
// start-up, what it reads from global.dll (with every default), and the
// keys its writers write.

#include "common/LobbixApp.h"

#include <platform/DateTime.h>
#include <platform/Profile.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_app.m_strAppDir = m_folder.path();
    }

    QString File() const { return m_folder.path() + QStringLiteral("/global.dll"); }

    void Write(const QByteArray& text)
    {
        QFile file(File());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    QString Key(const char* section, const char* key)
    {
        return GetPrivateProfileString(QLatin1String(section), QLatin1String(key), QStringLiteral("<absent>"), File());
    }

    QTemporaryDir m_folder;
    CLobbixApp m_app;
};

TEST_F(SettingsTest, ConstructorValues)
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    CLobbixApp app;
    EXPECT_EQ(app.m_strShiftStart, QStringLiteral("09:00:00"));
    EXPECT_EQ(app.m_strCheckoutTime, QStringLiteral("12:00:00"));
    EXPECT_EQ(app.m_strNightAuditTime, QStringLiteral("02:00:00"));
    EXPECT_EQ(app.m_strCardReaderPort, QString());
    EXPECT_EQ(app.m_strLockServer, QString());
    EXPECT_EQ(app.m_strAppDir, QString());
    EXPECT_EQ(app.m_nCssj, 5);
    EXPECT_EQ(app.m_nCssj1, 60);
    EXPECT_EQ(app.m_nCssj2, 180);
    EXPECT_EQ(app.m_nCssj3, 300);
    EXPECT_EQ(app.m_fCsjg, 40.0);
    EXPECT_EQ(app.m_nNextMin, 240);
    EXPECT_EQ(app.m_nHourlyRoomHours, 0);
    EXPECT_EQ(app.m_nJzmrzt, 0);
    EXPECT_EQ(app.m_nYdsc, 0);
    EXPECT_EQ(app.m_nVenueKind, 0);
    EXPECT_EQ(app.m_wLockPasswords, (std::array<quint16, 8>{}));
    EXPECT_GE(app.m_dtDoorCardHour, before);
    EXPECT_LE(app.m_dtDoorCardHour, QDateTime::currentDateTime());
    EXPECT_EQ(app.m_pMainDatabase, nullptr);
}

TEST_F(SettingsTest, MissingFileGivesEveryDefault)
{
    m_app.ReadInstallSettings();
    m_app.ReadSettings();
    const DatabaseSettings main = m_app.ReadDatabaseSettings(QStringLiteral("jdgl"));
    EXPECT_TRUE(main.server.isEmpty() && main.catalogue.isEmpty() && main.user.isEmpty() && main.password.isEmpty()
                && main.provider.isEmpty());

    EXPECT_EQ(m_app.m_strVenueName, QString());
    EXPECT_EQ(m_app.m_nVenueKind, 0);
    EXPECT_FALSE(m_app.m_bMemberDbLocal);
    EXPECT_EQ(m_app.m_strCardReaderPort, QStringLiteral("COM1"));
    EXPECT_EQ(m_app.m_strReceiptPort, QStringLiteral("LPT1"));
    EXPECT_EQ(m_app.m_strReceiptTitle1, QString());
    EXPECT_EQ(m_app.m_strReceiptFooter2, QString());
    EXPECT_EQ(m_app.m_nDbbh, 0);
    EXPECT_EQ(m_app.m_nHourlyRoomHours, 1);
    EXPECT_EQ(m_app.m_nTbpyl, 0);
    EXPECT_EQ(m_app.m_strShiftStart, QStringLiteral("09:00:00"));
    EXPECT_EQ(m_app.m_strCheckoutTime, QStringLiteral("12:00:00"));
    EXPECT_EQ(m_app.m_nCssj, 5);
    EXPECT_EQ(m_app.m_nJzmrzt, 1);
    EXPECT_EQ(m_app.m_nCssj1, 60);
    EXPECT_EQ(m_app.m_nCssj2, 180);
    EXPECT_EQ(m_app.m_nCssj3, 300);
    EXPECT_EQ(m_app.m_fCsjg, 40.0);
    EXPECT_EQ(m_app.m_nNextMin, 240);
    EXPECT_EQ(m_app.m_nXhlb, 0);
    EXPECT_FALSE(m_app.m_bAutoNightAudit);
    EXPECT_EQ(m_app.m_strNightAuditTime, QStringLiteral("02:00:00"));
    EXPECT_EQ(m_app.m_nYdlb, 0);
    EXPECT_EQ(m_app.m_nYdsc, 30);
    EXPECT_EQ(m_app.m_nVodType, 0);
    EXPECT_EQ(m_app.m_strVodServer, QString());
    EXPECT_EQ(m_app.m_nLockKind, 0);

    // The first start leaves Xhlb in the file, and nothing else.
    EXPECT_EQ(Key("Systemset", "Xhlb"), QStringLiteral("0"));
    EXPECT_EQ(platform::ProfileKeys(QStringLiteral("Systemset"), File()), QStringList{"Xhlb"});
}

TEST_F(SettingsTest, EveryKeyIsReadIntoItsMember)
{
    Write("[Install]\nVenueName=海景酒店\nVenueKind=1\nMemberDbLocal=1\n"
          "[jdgl]\nPROVIDER=PostgreSQL\nDATASERVER=db1:5433\nDATA=jdglsystem\nUSER=front\nPASSWORD=s3cret\n"
          "[CTRL]\nComEx=/dev/ttyUSB0\nLPTEx=LPT2\nBt1=欢迎光临\nBt2=t2\nJz1=f1\nJz2=f2\nDbbh=1\nSymrbm=1\n"
          "Zdxfabmjs=1\nSyZdfsc=3\ntbpyl=4\n"
          "[Systemset]\nJIAOBAN=06:30:00\njiezhang=13:00:00\nMORENBUMEN=2\nHYKLB=1\nHYXTLB=77\nJZWSCL=2\n"
          "JZONEH=1\nCSSJ=10\nJZMRZT=0\nCssj1=30\nCssj2=90\nCssj3=150\nCsjg=35.9\nNextMin=120\nNoXwjz=1\n"
          "cstxgn=1\nXhlb=5\nzdys=1\nystime=03\nYDlb=1\nYDsc=15\nServerPath=/srv/programs\n"
          "[mensuo]\nldms=1\nserver=lockhost\niCom=7\n"
          "[VOD]\nVODTYPE=1\nDATASERVER=vod\nDATA=vjdb\nUSER=vu\nPASSWORD=vp\n");
    m_app.ReadInstallSettings();
    m_app.ReadSettings();

    EXPECT_EQ(m_app.m_strVenueName, QStringLiteral("海景酒店"));
    EXPECT_EQ(m_app.m_nVenueKind, 1);
    EXPECT_TRUE(m_app.m_bMemberDbLocal);
    const DatabaseSettings main = m_app.ReadDatabaseSettings(QStringLiteral("jdgl"));
    EXPECT_EQ(main.provider, QStringLiteral("PostgreSQL"));
    EXPECT_EQ(main.server, QStringLiteral("db1:5433"));
    EXPECT_EQ(main.catalogue, QStringLiteral("jdglsystem"));
    EXPECT_EQ(main.user, QStringLiteral("front"));
    EXPECT_EQ(main.password, QStringLiteral("s3cret"));
    EXPECT_EQ(m_app.ReadDatabaseSettings(QStringLiteral("hygl")).server, QString());

    EXPECT_EQ(m_app.m_strCardReaderPort, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(m_app.m_strReceiptPort, QStringLiteral("LPT2"));
    EXPECT_EQ(m_app.m_strReceiptTitle1, QStringLiteral("欢迎光临"));
    EXPECT_EQ(m_app.m_strReceiptTitle2, QStringLiteral("t2"));
    EXPECT_EQ(m_app.m_strReceiptFooter1, QStringLiteral("f1"));
    EXPECT_EQ(m_app.m_strReceiptFooter2, QStringLiteral("f2"));
    EXPECT_EQ(m_app.m_nDbbh, 1);
    EXPECT_EQ(m_app.m_nSymrbm, 1);
    EXPECT_EQ(m_app.m_nZdxfabmjs, 1);
    EXPECT_EQ(m_app.m_nHourlyRoomHours, 3);
    EXPECT_EQ(m_app.m_nTbpyl, 4);
    EXPECT_EQ(m_app.m_strShiftStart, QStringLiteral("06:30:00"));
    EXPECT_EQ(m_app.m_strCheckoutTime, QStringLiteral("13:00:00"));
    EXPECT_EQ(m_app.m_nDefaultDept, 2);
    EXPECT_EQ(m_app.m_nMemberCardKind, 1);
    EXPECT_EQ(m_app.m_nMemberCardCode, 77);
    EXPECT_EQ(m_app.m_nJzwscl, 2);
    EXPECT_EQ(m_app.m_nJzoneh, 1);
    EXPECT_EQ(m_app.m_nCssj, 10);
    EXPECT_EQ(m_app.m_nJzmrzt, 0);
    EXPECT_EQ(m_app.m_nCssj1, 30);
    EXPECT_EQ(m_app.m_nCssj2, 90);
    EXPECT_EQ(m_app.m_nCssj3, 150);
    EXPECT_EQ(m_app.m_fCsjg, 35.0); // read as an integer: the whole part only
    EXPECT_EQ(m_app.m_nNextMin, 120);
    EXPECT_EQ(m_app.m_nNoXwjz, 1);
    EXPECT_EQ(m_app.m_nCstxgn, 1);
    EXPECT_EQ(m_app.m_nXhlb, 5);
    EXPECT_TRUE(m_app.m_bAutoNightAudit);
    EXPECT_EQ(m_app.m_strNightAuditTime, QStringLiteral("03"));
    EXPECT_EQ(m_app.m_nYdlb, 1);
    EXPECT_EQ(m_app.m_nYdsc, 15);
    EXPECT_EQ(m_app.m_nLockKind, 1);
    EXPECT_EQ(m_app.m_strLockServer, QStringLiteral("lockhost"));
    EXPECT_EQ(m_app.m_nLockPort, 0); // not read for kind 1
    EXPECT_EQ(m_app.m_nVodType, 1);
    EXPECT_EQ(m_app.m_strVodServer, QStringLiteral("vod"));
    EXPECT_EQ(m_app.m_strVodDatabase, QStringLiteral("vjdb"));
    EXPECT_EQ(m_app.m_strVodUser, QStringLiteral("vu"));
    EXPECT_EQ(m_app.m_strVodPassword, QStringLiteral("vp"));
    EXPECT_EQ(Key("Systemset", "Xhlb"), QStringLiteral("5"));
}

// ---------------------------------------------------------------- mensuo

struct LockCase {
    const char* label;
    int venueKind;
    const char* mensuo; // the section's lines
    int lockKind;
    QString server;
    int port;
    int doorType;
    std::array<quint16, 8> passwords;
    const char* doorCardHour; // nullptr: the start-up time stays
    int doorCardSerial;
};

void PrintTo(const LockCase& c, std::ostream* out)
{
    *out << c.label;
}


class LockSettingsTest : public SettingsTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockSettingsTest, ReadsWhatTheLockKindNeeds)
{
    const LockCase& c = GetParam();
    Write(QByteArray("[Install]\nVenueKind=") + QByteArray::number(c.venueKind) + "\n[mensuo]\n" + c.mensuo);
    const QDateTime startup = m_app.m_dtDoorCardHour;
    m_app.ReadInstallSettings();
    m_app.ReadSettings();
    EXPECT_EQ(m_app.m_nLockKind, c.lockKind);
    EXPECT_EQ(m_app.m_strLockServer, c.server);
    EXPECT_EQ(m_app.m_nLockPort, c.port);
    EXPECT_EQ(m_app.m_nDoorType, c.doorType);
    EXPECT_EQ(m_app.m_wLockPasswords, c.passwords);
    if (c.doorCardHour)
        EXPECT_EQ(platform::FormatDateTime(m_app.m_dtDoorCardHour), QString::fromLatin1(c.doorCardHour));
    else
        EXPECT_EQ(m_app.m_dtDoorCardHour, startup);
    EXPECT_EQ(m_app.m_nDoorCardSerial, c.doorCardSerial);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LockSettingsTest,
    ::testing::Values(
        LockCase{"otherVenueNeverReadsMensuo", 2, "ldms=2\niCom=5\nmensuoxh=17\n", 0, {}, 0, 0, {}, nullptr, 0},
        LockCase{"noLock", 1, "ldms=0\niCom=5\nmensuoxh=17\n", 0, {}, 0, 0, {}, nullptr, 0},
        LockCase{"kind1ServerDefault", 1, "ldms=1\n", 1, "(local)", 0, 0, {}, nullptr, 0},
        LockCase{"kind1", 1, "ldms=1\niCom=5\n", 1, "(local)", 0, 0, {}, nullptr, 0},
        LockCase{"kind2Defaults", 1, "ldms=2\n", 2, {}, 0, 0, {}, nullptr, 0},
        LockCase{"kind2", 1, "ldms=2\nserver=x\niCom=5\nmensuosj=2026-03-10 14:00:00\nmensuoxh=17\n", 2, {}, 5, 0,
                 {}, "2026-03-10 14:00:00", 17},
        LockCase{"kind2UnreadableHourKeepsStartup", 1, "ldms=2\nmensuosj=gestern\nmensuoxh=17\n", 2, {}, 0, 0, {},
                 nullptr, 17},
        LockCase{"kind3Defaults", 1, "ldms=3\n", 3, {}, 1, 0, {}, nullptr, 0},
        LockCase{"kind3", 1, "ldms=3\nserver=lockhost\niCom=5\nDoorType=2\nPassword0=11\nPassword7=65537\n"
                             "mensuosj=2026-03-10 14:00:00\nmensuoxh=17\n",
                 3, {}, 5, 2, {11, 0, 0, 0, 0, 0, 0, 1}, nullptr, 0}),
    [](const ::testing::TestParamInfo<LockCase>& info) { return info.param.label; });

// ---------------------------------------------------------------- writers

TEST_F(SettingsTest, SystemSettingsWriteTheirKeysAndEmptyPrintxp)
{
    Write("[CTRL]\nPrintxp=old\ntbpyl=4\n[Systemset]\nJIAOBAN=06:00:00\n[Other]\nkeep=1\n");
    m_app.m_strCardReaderPort = QStringLiteral("COM3");
    m_app.m_strReceiptPort = QStringLiteral("/dev/usb/lp0");
    m_app.m_strReceiptTitle1 = QStringLiteral("标题一");
    m_app.m_strReceiptTitle2 = QStringLiteral("T2");
    m_app.m_strReceiptFooter1 = QStringLiteral("F1");
    m_app.m_strReceiptFooter2 = QStringLiteral("F2");
    m_app.m_nDbbh = 1;
    m_app.m_nSymrbm = 1;
    m_app.m_nHourlyRoomHours = 4;
    m_app.m_nZdxfabmjs = 1;
    m_app.m_nJzoneh = 1;
    m_app.m_nCssj = 12;
    m_app.m_bAutoNightAudit = true;
    m_app.m_strNightAuditTime = QStringLiteral("02");
    EXPECT_TRUE(m_app.SaveSystemSettings());

    EXPECT_EQ(platform::ProfileKeys(QStringLiteral("CTRL"), File()),
              (QStringList{"Printxp", "tbpyl", "ComEx", "LPTEx", "Bt1", "Bt2", "Jz1", "Jz2", "Dbbh", "Symrbm",
                           "SyZdfsc", "Zdxfabmjs"}));
    EXPECT_EQ(Key("CTRL", "Printxp"), QString());
    EXPECT_EQ(Key("CTRL", "ComEx"), QStringLiteral("COM3"));
    EXPECT_EQ(Key("CTRL", "LPTEx"), QStringLiteral("/dev/usb/lp0"));
    EXPECT_EQ(Key("CTRL", "Bt1"), QStringLiteral("标题一"));
    EXPECT_EQ(Key("CTRL", "SyZdfsc"), QStringLiteral("4"));
    EXPECT_EQ(Key("CTRL", "tbpyl"), QStringLiteral("4"));
    EXPECT_EQ(platform::ProfileKeys(QStringLiteral("Systemset"), File()),
              (QStringList{"JIAOBAN", "JZONEH", "CSSJ", "zdys", "ystime"}));
    EXPECT_EQ(Key("Systemset", "CSSJ"), QStringLiteral("12"));
    EXPECT_EQ(Key("Systemset", "zdys"), QStringLiteral("1"));
    EXPECT_EQ(Key("Systemset", "ystime"), QStringLiteral("02"));
    EXPECT_EQ(Key("Other", "keep"), QStringLiteral("1"));

    // The next start reads them back.
    CLobbixApp next;
    next.m_strAppDir = m_folder.path();
    next.ReadSettings();
    EXPECT_EQ(next.m_strNightAuditTime, QStringLiteral("02"));
    EXPECT_EQ(next.m_nCssj, 12);
    EXPECT_EQ(next.m_strReceiptTitle1, QStringLiteral("标题一"));
}

TEST_F(SettingsTest, RoundingAndReservationSettingsWriteTheirKeys)
{
    m_app.m_nJzwscl = 3;
    EXPECT_TRUE(m_app.SaveCheckoutRounding());
    EXPECT_EQ(platform::ProfileKeys(QStringLiteral("Systemset"), File()), QStringList{"JZWSCL"});
    EXPECT_EQ(Key("Systemset", "JZWSCL"), QStringLiteral("3"));

    m_app.m_nYdlb = 1;
    m_app.m_nYdsc = 45;
    EXPECT_TRUE(m_app.SaveReservationSettings());
    EXPECT_EQ(Key("Systemset", "YDlb"), QStringLiteral("1"));
    EXPECT_EQ(Key("Systemset", "YDsc"), QStringLiteral("45"));

    // A folder that cannot be written reports it.
    m_app.m_strAppDir = m_folder.path() + QStringLiteral("/missing");
    EXPECT_FALSE(m_app.SaveCheckoutRounding());
}

TEST_F(SettingsTest, ProgramFolderComesFromThePlatform)
{
    qputenv("SUITE_APP_DIR", m_folder.path().toLocal8Bit() + "/");
    CLobbixApp app;
    app.InitAppDir();
    qunsetenv("SUITE_APP_DIR");
    EXPECT_EQ(app.m_strAppDir, m_folder.path());
    EXPECT_EQ(app.SettingsPath(), m_folder.path() + QStringLiteral("/global.dll"));
}

} // namespace
