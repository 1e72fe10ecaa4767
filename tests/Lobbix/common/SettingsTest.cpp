// The front desk's settings: what the application object holds before
// start-up, what it reads from global.dll (with every default), and the
// keys its writers write.

#include <common/LobbixApp.h>

#include <platform/DateTime.h>
#include <platform/Profile.h>

#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Checks how the application object loads its configuration from an ini-style file in its folder,
// which values it takes when the file is missing and which keys it writes back. One table ties
// each section and key to a way of reading the result, and the same table generates the file, so
// each readable row is tested with and without it. Each test gets its own temporary folder and
// application object, so nothing carries over. The install settings are read before the others,
// because the venue kind found there decides whether the lock section is looked at.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a folder there would be no file to read and every case would see defaults, so
        // the failure is fatal.
        ASSERT_TRUE(m_folder.isValid());
        m_app.m_strAppDir = m_folder.path();
    }

    // Has to name the same file as SettingsPath() of the application object, or the tests would
    // look at a file it never touches.
    QString File() const { return m_folder.path() + QStringLiteral("/global.dll"); }

    // Replaces the whole file with the given bytes. The QFile closes at the end of the scope, so
    // the text is on disk before the application object reads it. ASSERT_TRUE needs the void
    // return type.
    void Write(const QByteArray& text)
    {
        QFile file(File());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // The marker tells a missing key from one that is present with an empty value, as Printxp is
    // after a save.
    QString Key(const char* section, const char* key)
    {
        return GetPrivateProfileString(QLatin1String(section), QLatin1String(key), QStringLiteral("<absent>"), File());
    }

    // Deletes the folder with its contents when the fixture goes away.
    QTemporaryDir m_folder;
    CLobbixApp m_app;
};

// The state before any file is read, which is not the same as the defaults of a missing file:
// m_nHourlyRoomHours is 0 here but 1 after reading, m_nJzmrzt 0 but 1, and m_nYdsc 0 but 30.
TEST_F(SettingsTest, ConstructorValues)
{
    // Taken a second early, so that a start-up time cut to whole seconds would still pass the
    // lower bound.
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

// ---------------------------------------------------------------- keys

// A member of the application object as text, for one table of every type.
using MemberText = std::function<QString(const CLobbixApp&)>;

QString AsText(const QString& value) { return value; }
QString AsText(int value) { return QString::number(value); }
// Without this overload a bool would be promoted to int and show as 1 instead of true.
QString AsText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
// QString::number drops trailing zeros, so 40.0 shows as 40, the form the table uses.
QString AsText(double value) { return QString::number(value); }

// Captures just the member pointer and gets the object at the call, so one static table serves the
// separate application object of each test. The member's type T selects the AsText overload.
template <class T>
MemberText Member(T CLobbixApp::*member)
{
    return [member](const CLobbixApp& app) { return AsText(app.*member); };
}

// Reads the section from the file again at each call, since these values come back in a returned
// struct. The lambda keeps the section as a bare pointer, so it has to outlive the table, as the
// string literals there do.
MemberText Database(const char* section, QString DatabaseSettings::*field)
{
    return [section, field](const CLobbixApp& app) {
        return app.ReadDatabaseSettings(QLatin1String(section)).*field;
    };
}

// One key of global.dll: the text the file holds, the member it is read
// into, the value read from that text and the value without a file.
struct SettingCase {
    const char* section;
    const char* key;
    const char* text;
    // Empty for a key that is put into the generated file but has no value to compare; ReadCases
    // leaves such a row out.
    MemberText member;
    // Can differ from the text in the file: Csjg holds 35.9 and is read as 35.
    const char* expected;
    // The value after reading without a file, which can differ from the one the constructor sets.
    const char* absent;
};

// Built once on first use and then shared by the file builder and the case filter, so both work on
// the same rows.
const std::vector<SettingCase>& SettingCases()
{
    using A = CLobbixApp;
    // The rows are not independent, as they all end up in one file. VenueKind has to stay 1 for
    // the mensuo rows: with 2, ldms would be read as 0, as the lock cases further down show.
    // Likewise iCom gives 0 only because ldms is 1 here.
    static const std::vector<SettingCase> cases{
        {"Install", "VenueName", "海景酒店", Member(&A::m_strVenueName), "海景酒店", ""},
        {"Install", "VenueKind", "1", Member(&A::m_nVenueKind), "1", "0"},
        {"Install", "MemberDbLocal", "1", Member(&A::m_bMemberDbLocal), "true", "false"},
        {"Install", "BroadcastAddress", "127.0.0.255", Member(&A::m_strBroadcastAddress), "127.0.0.255",
         "255.255.255.255"},
        {"Install", "BroadcastListenAddress", "127.0.0.7", Member(&A::m_strBroadcastListenAddress), "127.0.0.7",
         "0.0.0.0"},
        {"Install", "BroadcastPort", "5050", Member(&A::m_nBroadcastPort), "5050", "5000"},
        {"jdgl", "PROVIDER", "PostgreSQL", Database("jdgl", &DatabaseSettings::provider), "PostgreSQL", ""},
        {"jdgl", "DATASERVER", "db1:5433", Database("jdgl", &DatabaseSettings::server), "db1:5433", ""},
        {"jdgl", "DATA", "jdglsystem", Database("jdgl", &DatabaseSettings::database), "jdglsystem", ""},
        {"jdgl", "USER", "front", Database("jdgl", &DatabaseSettings::user), "front", ""},
        {"jdgl", "PASSWORD", "s3cret", Database("jdgl", &DatabaseSettings::password), "s3cret", ""},
        {"hygl", "SSLMODE", "verify-full", Database("hygl", &DatabaseSettings::sslMode), "verify-full", ""},
        {"hygl", "SSLROOTCERT", "/etc/venue/root.crt", Database("hygl", &DatabaseSettings::sslRootCert),
         "/etc/venue/root.crt", ""},
        {"CTRL", "ComEx", "/dev/ttyUSB0", Member(&A::m_strCardReaderPort), "/dev/ttyUSB0", "COM1"},
        {"CTRL", "LPTEx", "LPT2", Member(&A::m_strReceiptPort), "LPT2", "LPT1"},
        {"CTRL", "Bt1", "欢迎光临", Member(&A::m_strReceiptTitle1), "欢迎光临", ""},
        {"CTRL", "Bt2", "t2", Member(&A::m_strReceiptTitle2), "t2", ""},
        {"CTRL", "Jz1", "f1", Member(&A::m_strReceiptFooter1), "f1", ""},
        {"CTRL", "Jz2", "f2", Member(&A::m_strReceiptFooter2), "f2", ""},
        {"CTRL", "Dbbh", "1", Member(&A::m_nDbbh), "1", "0"},
        {"CTRL", "Symrbm", "1", Member(&A::m_nSymrbm), "1", "0"},
        {"CTRL", "Zdxfabmjs", "1", Member(&A::m_nZdxfabmjs), "1", "0"},
        {"CTRL", "SyZdfsc", "3", Member(&A::m_nHourlyRoomHours), "3", "1"},
        {"CTRL", "tbpyl", "4", Member(&A::m_nTbpyl), "4", "0"},
        {"Systemset", "JIAOBAN", "06:30:00", Member(&A::m_strShiftStart), "06:30:00", "09:00:00"},
        {"Systemset", "jiezhang", "13:00:00", Member(&A::m_strCheckoutTime), "13:00:00", "12:00:00"},
        {"Systemset", "MORENBUMEN", "2", Member(&A::m_nDefaultDept), "2", "0"},
        {"Systemset", "HYKLB", "1", Member(&A::m_nMemberCardKind), "1", "0"},
        {"Systemset", "HYXTLB", "77", Member(&A::m_nMemberCardCode), "77", "0"},
        {"Systemset", "JZWSCL", "2", Member(&A::m_nJzwscl), "2", "0"},
        {"Systemset", "JZONEH", "1", Member(&A::m_nJzoneh), "1", "0"},
        {"Systemset", "CSSJ", "10", Member(&A::m_nCssj), "10", "5"},
        {"Systemset", "JZMRZT", "0", Member(&A::m_nJzmrzt), "0", "1"},
        {"Systemset", "Cssj1", "30", Member(&A::m_nCssj1), "30", "60"},
        {"Systemset", "Cssj2", "90", Member(&A::m_nCssj2), "90", "180"},
        {"Systemset", "Cssj3", "150", Member(&A::m_nCssj3), "150", "300"},
        // Read as an integer: the whole part only.
        {"Systemset", "Csjg", "35.9", Member(&A::m_fCsjg), "35", "40"},
        {"Systemset", "NextMin", "120", Member(&A::m_nNextMin), "120", "240"},
        {"Systemset", "NoXwjz", "1", Member(&A::m_nNoXwjz), "1", "0"},
        {"Systemset", "cstxgn", "1", Member(&A::m_nCstxgn), "1", "0"},
        {"Systemset", "Xhlb", "5", Member(&A::m_nXhlb), "5", "0"},
        {"Systemset", "zdys", "1", Member(&A::m_bAutoNightAudit), "true", "false"},
        {"Systemset", "ystime", "03", Member(&A::m_strNightAuditTime), "03", "02:00:00"},
        {"Systemset", "YDlb", "1", Member(&A::m_nYdlb), "1", "0"},
        {"Systemset", "YDsc", "15", Member(&A::m_nYdsc), "15", "30"},
        {"Systemset", "ServerPath", "/srv/programs", nullptr, nullptr, nullptr},
        {"mensuo", "ldms", "1", Member(&A::m_nLockKind), "1", "0"},
        {"mensuo", "server", "lockhost", Member(&A::m_strLockServer), "lockhost", ""},
        // The port is not read for lock kind 1.
        {"mensuo", "iCom", "7", Member(&A::m_nLockPort), "0", "0"},
        {"VOD", "VODTYPE", "1", Member(&A::m_nVodType), "1", "0"},
        {"VOD", "DATASERVER", "vod", Member(&A::m_strVodServer), "vod", ""},
        {"VOD", "DATA", "vjdb", Member(&A::m_strVodDatabase), "vjdb", ""},
        {"VOD", "USER", "vu", Member(&A::m_strVodUser), "vu", ""},
        {"VOD", "PASSWORD", "vp", Member(&A::m_strVodPassword), "vp", ""},
    };
    return cases;
}

// Every key of the table in one file, its sections in the table's order.
QByteArray SettingsFileOfTable()
{
    // Keeps the order in which sections first appear, because the QMap below sorts its keys.
    QStringList sections;
    QMap<QString, QString> lines;
    for (const SettingCase& c : SettingCases()) {
        const QString section = QString::fromUtf8(c.section);
        if (!sections.contains(section))
            sections << section;
        // Collects all lines of a section under one key, so its header is written once even if its
        // rows are apart in the table. The first row adds its line to Install, the second appends
        // VenueKind=1 to the same text.
        lines[section] += QStringLiteral("%1=%2\n").arg(QString::fromUtf8(c.key), QString::fromUtf8(c.text));
    }
    QString text;
    for (const QString& section : sections)
        text += QStringLiteral("[%1]\n").arg(section) + lines[section];
    return text.toUtf8();
}

// Calling an empty std::function throws std::bad_function_call, so rows without a member must not
// reach the tests. Only ServerPath is dropped at present.
std::vector<SettingCase> ReadCases()
{
    std::vector<SettingCase> read;
    for (const SettingCase& c : SettingCases())
        if (c.member)
            read.push_back(c);
    return read;
}

// Takes the folder and the application object from SettingsTest. The parameter comes through
// WithParamInterface, since TestWithParam would bring in a second ::testing::Test base.
class SettingsKeyTest : public SettingsTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(SettingsKeyTest, IsReadIntoItsMember)
{
    // The file holds the whole table and not just the key under test, so a reader that mixes up
    // two keys shows: Cssj1, Cssj2 and Cssj3 hold 30, 90 and 150.
    Write(SettingsFileOfTable());
    // Has to come first: ReadSettings looks at the lock section only for a fitting venue kind, and
    // that is read here.
    m_app.ReadInstallSettings();
    m_app.ReadSettings();
    EXPECT_EQ(GetParam().member(m_app), QString::fromUtf8(GetParam().expected));
}

TEST_P(SettingsKeyTest, MissingFileGivesItsDefault)
{
    // Nothing was written to the folder, so each value has to come from the readers' own defaults.
    m_app.ReadInstallSettings();
    m_app.ReadSettings();
    EXPECT_EQ(GetParam().member(m_app), QString::fromUtf8(GetParam().absent));
}

INSTANTIATE_TEST_SUITE_P(Keys, SettingsKeyTest, ::testing::ValuesIn(ReadCases()),
                         [](const ::testing::TestParamInfo<SettingCase>& info) {
                             // The key alone would not make a unique name: DATASERVER, DATA, USER
                             // and PASSWORD occur under both jdgl and VOD.
                             return std::string(info.param.section) + "_" + info.param.key;
                         });

TEST_F(SettingsTest, MissingFileLeavesOnlyXhlbInTheFile)
{
    m_app.ReadInstallSettings();
    m_app.ReadSettings();
    // The first start leaves Xhlb in the file, and nothing else.
    EXPECT_EQ(Key("Systemset", "Xhlb"), QStringLiteral("0"));
    // Compares the full list of the section's keys, so any other default written back to it would
    // fail here.
    EXPECT_EQ(platform::ProfileKeys(QStringLiteral("Systemset"), File()), QStringList{"Xhlb"});
}

TEST_F(SettingsTest, MemberSectionAndFirstStartKeysAfterAFullFile)
{
    Write(SettingsFileOfTable());
    m_app.ReadInstallSettings();
    m_app.ReadSettings();
    // The table gives hygl only its two SSL keys. The server stays empty and is not borrowed from
    // jdgl, which has one.
    EXPECT_EQ(m_app.ReadDatabaseSettings(QStringLiteral("hygl")).server, QString());
    // A value already in the file survives the first-start write: 5 stays and is not reset to 0.
    EXPECT_EQ(Key("Systemset", "Xhlb"), QStringLiteral("5"));
}

// ---------------------------------------------------------------- mensuo

struct LockCase {
    const char* label;
    int venueKind;
    const char* mensuo; // the section's lines
    // The kind after reading, which is 0 when the venue kind keeps the section from being read,
    // even if the file says ldms=2.
    int lockKind;
    QString server;
    int port;
    int doorType;
    // Indexed by the digit in Password0 to Password7; a key that is not in the file leaves a 0.
    std::array<quint16, 8> passwords;
    const char* doorCardHour; // nullptr: the start-up time stays
    int doorCardSerial;
};

// Lets GoogleTest name the case in a failure instead of dumping its bytes.
void PrintTo(const LockCase& c, std::ostream* out)
{
    *out << c.label;
}


class LockSettingsTest : public SettingsTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockSettingsTest, ReadsWhatTheLockKindNeeds)
{
    const LockCase& c = GetParam();
    // The venue kind goes through the file as well, because ReadInstallSettings takes it from
    // there.
    Write(QByteArray("[Install]\nVenueKind=") + QByteArray::number(c.venueKind) + "\n[mensuo]\n" + c.mensuo);
    // Kept before reading, since the constructor takes this time from the clock and a case without
    // a usable hour has to leave exactly this value.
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

// The kinds take different keys from one section: kind 1 the server, with (local) as default; kind
// 2 the port, the card hour and the serial; kind 3 the port, now with default 1, the door type and
// the passwords. Keys a kind has no use for are set in several cases to show that they are
// ignored. A password is cut to 16 bits, so 65537 is kept as 65537 - 65536 = 1.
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
    // Puts keys into both sections that the save writes and into one it has no part in, to show
    // what is kept.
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

    // The two keys already in the file keep their places and the new ones follow in the order they
    // are written, so reordering the writes changes this list.
    EXPECT_EQ(platform::ProfileKeys(QStringLiteral("CTRL"), File()),
              (QStringList{"Printxp", "tbpyl", "ComEx", "LPTEx", "Bt1", "Bt2", "Jz1", "Jz2", "Dbbh", "Symrbm",
                           "SyZdfsc", "Zdxfabmjs"}));
    // Empty and not the absent marker: the save blanks the value but leaves the key in the file.
    EXPECT_EQ(Key("CTRL", "Printxp"), QString());
    EXPECT_EQ(Key("CTRL", "ComEx"), QStringLiteral("COM3"));
    EXPECT_EQ(Key("CTRL", "LPTEx"), QStringLiteral("/dev/usb/lp0"));
    EXPECT_EQ(Key("CTRL", "Bt1"), QStringLiteral("标题一"));
    EXPECT_EQ(Key("CTRL", "SyZdfsc"), QStringLiteral("4"));
    // Unchanged, although m_app never read the file, so the save does not write this key.
    EXPECT_EQ(Key("CTRL", "tbpyl"), QStringLiteral("4"));
    EXPECT_EQ(platform::ProfileKeys(QStringLiteral("Systemset"), File()),
              (QStringList{"JIAOBAN", "JZONEH", "CSSJ", "zdys", "ystime"}));
    EXPECT_EQ(Key("Systemset", "CSSJ"), QStringLiteral("12"));
    EXPECT_EQ(Key("Systemset", "zdys"), QStringLiteral("1"));
    EXPECT_EQ(Key("Systemset", "ystime"), QStringLiteral("02"));
    EXPECT_EQ(Key("Other", "keep"), QStringLiteral("1"));

    // The next start reads them back.
    CLobbixApp next;
    // The folder is all a new object needs to find the file. ReadSettings alone is enough here, as
    // the keys compared do not depend on the venue kind.
    next.m_strAppDir = m_folder.path();
    next.ReadSettings();
    // Comes back as it was saved and is not filled up to the 02:00:00 form of the default.
    EXPECT_EQ(next.m_strNightAuditTime, QStringLiteral("02"));
    EXPECT_EQ(next.m_nCssj, 12);
    EXPECT_EQ(next.m_strReceiptTitle1, QStringLiteral("标题一"));
}

TEST_F(SettingsTest, RoundingAndReservationSettingsWriteTheirKeys)
{
    m_app.m_nJzwscl = 3;
    EXPECT_TRUE(m_app.SaveCheckoutRounding());
    // No file existed before, so the save creates it, and the list shows that it writes this one
    // key and no other in the section.
    EXPECT_EQ(platform::ProfileKeys(QStringLiteral("Systemset"), File()), QStringList{"JZWSCL"});
    EXPECT_EQ(Key("Systemset", "JZWSCL"), QStringLiteral("3"));

    m_app.m_nYdlb = 1;
    m_app.m_nYdsc = 45;
    EXPECT_TRUE(m_app.SaveReservationSettings());
    // The second save adds to the section that already holds JZWSCL, each group of settings having
    // its own writer.
    EXPECT_EQ(Key("Systemset", "YDlb"), QStringLiteral("1"));
    EXPECT_EQ(Key("Systemset", "YDsc"), QStringLiteral("45"));

    // A folder that cannot be written reports it.
    m_app.m_strAppDir = m_folder.path() + QStringLiteral("/missing");
    EXPECT_FALSE(m_app.SaveCheckoutRounding());
}

TEST_F(SettingsTest, ProgramFolderComesFromThePlatform)
{
    // The slash at the end is deliberate: the folder is expected without it, or SettingsPath would
    // put two slashes before the file name.
    qputenv("SUITE_APP_DIR", m_folder.path().toLocal8Bit() + "/");
    CLobbixApp app;
    app.InitAppDir();
    // The environment belongs to the whole process, so the variable is removed before it can reach
    // another test.
    qunsetenv("SUITE_APP_DIR");
    EXPECT_EQ(app.m_strAppDir, m_folder.path());
    EXPECT_EQ(app.SettingsPath(), m_folder.path() + QStringLiteral("/global.dll"));
}

} // namespace
