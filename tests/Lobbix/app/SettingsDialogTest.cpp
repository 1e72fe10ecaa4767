// The system settings dialog and its command: what it shows of the
// application object, what it takes back, and the global.dll keys and the
// operation-log row the command writes.

#include "MainDatabaseFixture.h"

#include <app/DlgXtSZ.h>
#include <common/LobbixApp.h>

#include <platform/ModalRunner.h>
#include <platform/Profile.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Follows the settings on their round trip between CLobbixApp, CDlgXtSZ, the settings file and the
// operation log. CopyFrom loads the dialog from the application object, opening it fills the
// controls, and OnOK takes the controls back into the dialog's members. Only RunSystemSettings
// carries an accepted result on to the application, the file and the log, so the tests of saving
// go through RunCommand while the others drive the dialog directly. The fixture starts each test
// from known application values, and the controls are found by their numeric object names.
template <class Control>
Control* ControlOf(QDialog& dialog, const char* id)
{
    // ASSERT macros cannot be used in a function that returns a value, so a missing control is
    // reported here by its id and null is returned. Callers use the result at once, so the id must
    // exist with exactly this control type.
    auto* control = dialog.findChild<Control*>(QLatin1String(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

// Keeps the list order, so a comparison pins the order of the entries as well as their texts.
QStringList Items(QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Holds an application object with distinct, recognisable values and makes it the current one for
// the length of a test. The settings file lies in the fixture's folder and does not exist until
// something writes it, which the cancel test depends on.
class SystemSettings : public MainDatabaseFixture {
protected:
    void SetUp() override
    {
        MainDatabaseFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the rest would run on a database that was not set up.
        if (HasFatalFailure())
            return;
        // The expected operation-log rows begin with this operator's index.
        g_mainGlobal.m_nzhindex = m_admin;
        m_app.m_strAppDir = m_folder.path();
        m_app.m_nVenueKind = 1;
        m_app.m_strCardReaderPort = QStringLiteral("COM3");
        m_app.m_strReceiptPort = QStringLiteral("LPT2");
        m_app.m_strReceiptTitle1 = QStringLiteral("欢迎光临");
        m_app.m_strReceiptTitle2 = QStringLiteral("二号楼");
        m_app.m_strReceiptFooter1 = QStringLiteral("谢谢惠顾");
        m_app.m_strReceiptFooter2 = QStringLiteral("电话 1234");
        m_app.m_nDbbh = 5; // any non-zero value is a tick
        m_app.m_nSymrbm = 0;
        m_app.m_nHourlyRoomHours = 4;
        m_app.m_nCssj = 15;
        m_app.m_nJzoneh = 1;
        m_app.m_nZdxfabmjs = 0;
        m_app.m_bAutoNightAudit = true;
        // Stored as a full time, while the dialog works with the hour alone: it shows 2 and saves
        // 02.
        m_app.m_strNightAuditTime = QStringLiteral("02:00:00");
        SetCurrentLobbixApp(&m_app);
    }

    void TearDown() override
    {
        // The current application is a pointer to a member of this fixture, so it is cleared
        // before the fixture is destroyed and cannot dangle into the next test.
        SetCurrentLobbixApp(nullptr);
        MainDatabaseFixture::TearDown();
    }

    QString Key(const char* section, const char* key)
    {
        // The default text tells a key that was never written from one written with an empty
        // value; tests of Printxp and Bt2 need that difference.
        return GetPrivateProfileString(QLatin1String(section), QLatin1String(key), QStringLiteral("<absent>"),
                                       m_app.SettingsPath());
    }

    // Runs the command with `operate` standing in for the operator.
    int RunCommand(const std::function<void(CDlgXtSZ&)>& operate)
    {
        platform::ModalScript modal;
        // The handler takes the place of the modal loop, so it has to initialise the dialog itself
        // before the operator's steps. It derives its answer from the dialog's result: if OnOK
        // refuses the input, or operate never accepts, the command sees IDCANCEL.
        modal.On<CDlgXtSZ>([&](CDlgXtSZ& dialog) {
            dialog.OnInitDialog();
            operate(dialog);
            return dialog.result() == QDialog::Accepted ? IDOK : IDCANCEL;
        });
        return RunSystemSettings(m_app);
    }

    CLobbixApp m_app;
};

TEST_F(SystemSettings, ShowsCaptionListsAndTheApplicationValues)
{
    CDlgXtSZ dialog;
    dialog.CopyFrom(m_app);
    dialog.show();
    EXPECT_EQ(dialog.objectName(), QStringLiteral("151"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("系统设置"));
    EXPECT_EQ(Items(ControlOf<QComboBox>(dialog, "1110")),
              (QStringList{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"}));
    EXPECT_EQ(Items(ControlOf<QComboBox>(dialog, "1111")),
              (QStringList{"LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6"}));
    // The user can only pick from the list; a port outside it can come only from the stored
    // setting, as the PortSelection cases show.
    EXPECT_FALSE(ControlOf<QComboBox>(dialog, "1110")->isEditable());
    EXPECT_EQ(ControlOf<QComboBox>(dialog, "1110")->currentText(), QStringLiteral("COM3"));
    EXPECT_EQ(ControlOf<QComboBox>(dialog, "1111")->currentText(), QStringLiteral("LPT2"));
    EXPECT_EQ(ControlOf<QLineEdit>(dialog, "1112")->text(), QStringLiteral("欢迎光临"));
    EXPECT_EQ(ControlOf<QLineEdit>(dialog, "1113")->text(), QStringLiteral("二号楼"));
    EXPECT_EQ(ControlOf<QLineEdit>(dialog, "1114")->text(), QStringLiteral("谢谢惠顾"));
    EXPECT_EQ(ControlOf<QLineEdit>(dialog, "1115")->text(), QStringLiteral("电话 1234"));
    // The fixture stores 5 here, so this shows that a value other than 1 also ticks the box.
    EXPECT_TRUE(ControlOf<QCheckBox>(dialog, "1238")->isChecked());
    EXPECT_FALSE(ControlOf<QCheckBox>(dialog, "1254")->isChecked());
    EXPECT_EQ(ControlOf<QLineEdit>(dialog, "1257")->text(), QStringLiteral("4"));
    EXPECT_EQ(ControlOf<QLineEdit>(dialog, "1285")->text(), QStringLiteral("15"));
    EXPECT_TRUE(ControlOf<QCheckBox>(dialog, "1286")->isChecked());
    EXPECT_FALSE(ControlOf<QCheckBox>(dialog, "1255")->isChecked());
    EXPECT_TRUE(ControlOf<QCheckBox>(dialog, "1365")->isChecked());
    // The stored 02:00:00 is reduced to its hour, without the leading zero.
    EXPECT_EQ(ControlOf<QLineEdit>(dialog, "1367")->text(), QStringLiteral("2"));
    EXPECT_EQ(ControlOf<QCheckBox>(dialog, "1238")->text(), QStringLiteral("读取编号"));
    EXPECT_EQ(ControlOf<QCheckBox>(dialog, "1254")->text(), QStringLiteral("使用默认部门"));
    EXPECT_EQ(ControlOf<QCheckBox>(dialog, "1286")->text(), QStringLiteral("超时按1处理"));
    EXPECT_EQ(ControlOf<QCheckBox>(dialog, "1255")->text(), QStringLiteral("最低消费编号计算"));
    EXPECT_EQ(ControlOf<QCheckBox>(dialog, "1365")->text(), QStringLiteral("自动夜审"));
    EXPECT_EQ(ControlOf<QLabel>(dialog, "1256")->text(), QStringLiteral("钟点房时长"));
    EXPECT_EQ(ControlOf<QLabel>(dialog, "1366")->text(), QStringLiteral("夜审时间"));
    EXPECT_EQ(ControlOf<QPushButton>(dialog, "1")->text(), QStringLiteral("保存"));
    EXPECT_EQ(ControlOf<QPushButton>(dialog, "2")->text(), QStringLiteral("放弃"));
}

// One stored port text with the selection and the saved text it must lead to. The texts are
// written for the card reader port; the test derives the receipt port's texts from them.
struct PortCase {
    const char* name;
    const char* stored;
    int shownIndex;    // -1: nothing selected
    const char* saved; // what the member holds after 保存
};

// The base fixture is already a GoogleTest Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PortSelection : public SystemSettings, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortSelection, SelectsTheStoredTextExactly)
{
    const PortCase& c = GetParam();
    m_app.m_strCardReaderPort = QString::fromUtf8(c.stored);
    // One case serves both lists: COM4 becomes LPT4 at the same index. The replacement is
    // case-sensitive, so com2 and the device and file paths pass through unchanged and are tried
    // on both lists as they stand.
    m_app.m_strReceiptPort = QString::fromUtf8(c.stored).replace(QStringLiteral("COM"), QStringLiteral("LPT"));
    CDlgXtSZ dialog;
    dialog.CopyFrom(m_app);
    dialog.OnInitDialog();
    EXPECT_EQ(ControlOf<QComboBox>(dialog, "1110")->currentIndex(), c.shownIndex);
    EXPECT_EQ(ControlOf<QComboBox>(dialog, "1111")->currentIndex(), c.shownIndex);
    // OnOK is called without the command, so only the dialog's own members are compared
    // afterwards.
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_strCardReaderPort, QString::fromUtf8(c.saved));
    EXPECT_EQ(dialog.m_strReceiptPort, QString::fromUtf8(c.saved).replace(QStringLiteral("COM"), QStringLiteral("LPT")));
}

// The lists have six entries, at indexes 0 to 5. COM4 is therefore index 3, and a path takes index
// 6, behind the standard ports. An empty setting selects the first entry and is saved as COM1. The
// lower-case com2 matches nothing, so the selection is -1, yet saving keeps the stored text
// instead of clearing it.
INSTANTIATE_TEST_SUITE_P(Cases, PortSelection,
                         ::testing::Values(PortCase{"listed", "COM4", 3, "COM4"},
                                           PortCase{"last", "COM6", 5, "COM6"},
                                           PortCase{"emptyTakesTheFirst", "", 0, "COM1"},
                                           PortCase{"caseDiffersIsNotListed", "com2", -1, "com2"},
                                           PortCase{"devicePathIsShownAndKept", "/dev/ttyUSB0", 6, "/dev/ttyUSB0"},
                                           PortCase{"filePathIsShownAndKept", "/var/lib/venue/receipts.prn", 6,
                                                    "/var/lib/venue/receipts.prn"}),
                         [](const ::testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

// A venue kind and whether the hourly-room and night-audit controls are to be seen for it.
struct VenueCase {
    const char* name;
    int venueKind;
    bool guestRoomControlsShown;
};

class VenueKindControls : public SystemSettings, public ::testing::WithParamInterface<VenueCase> {};

TEST_P(VenueKindControls, HourlyRoomAndAuditOnlyForGuestRoomsButAlwaysSaved)
{
    const VenueCase& c = GetParam();
    m_app.m_nVenueKind = c.venueKind;
    // isHidden reports whether the control itself was hidden, so it gives the right answer even
    // when the dialog is not on screen, where isVisible would be false for every control.
    ASSERT_EQ(RunCommand([&](CDlgXtSZ& dialog) {
                  for (const char* id : {"1256", "1257", "1365", "1366", "1367"})
                      EXPECT_EQ(dialog.findChild<QWidget*>(QLatin1String(id))->isHidden(), !c.guestRoomControlsShown)
                          << id;
                  for (const char* id : {"1110", "1111", "1112", "1238", "1254", "1255", "1285", "1286"})
                      EXPECT_FALSE(dialog.findChild<QWidget*>(QLatin1String(id))->isHidden()) << id;
                  dialog.OnOK();
              }),
              IDOK);
    // Hidden controls still carry their values through saving: the 4 hours, the audit tick and the
    // hour come back for every venue kind, so switching the kind does not lose them.
    EXPECT_EQ(m_app.m_nHourlyRoomHours, 4);
    EXPECT_TRUE(m_app.m_bAutoNightAudit);
    EXPECT_EQ(m_app.m_strNightAuditTime, QStringLiteral("02"));
    EXPECT_EQ(Key("CTRL", "SyZdfsc"), QStringLiteral("4"));
    EXPECT_EQ(Key("Systemset", "zdys"), QStringLiteral("1"));
    EXPECT_EQ(Key("Systemset", "ystime"), QStringLiteral("02"));
}

// Of the kinds tried, only 1 shows the guest-room controls; 2 and 6 hide them.
INSTANTIATE_TEST_SUITE_P(Cases, VenueKindControls,
                         ::testing::Values(VenueCase{"guestRooms", 1, true}, VenueCase{"numberMode", 2, false},
                                           VenueCase{"shop", 6, false}),
                         [](const ::testing::TestParamInfo<VenueCase>& info) { return std::string(info.param.name); });

TEST_F(SystemSettings, SavedValuesReachTheApplicationAndGlobalDll)
{
    // Printxp is written empty whatever it held.
    ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("CTRL"), QStringLiteral("Printxp"), QStringLiteral("old"),
                                          m_app.SettingsPath()));
    // The new values differ from the fixture's, so a field that was not carried over shows up. Box
    // 1238 was ticked already, and there the change is from the stored 5 to 1.
    const int result = RunCommand([](CDlgXtSZ& dialog) {
        ControlOf<QComboBox>(dialog, "1110")->setCurrentIndex(5);
        ControlOf<QComboBox>(dialog, "1111")->setCurrentIndex(0);
        ControlOf<QLineEdit>(dialog, "1112")->setText(QStringLiteral("新标题"));
        ControlOf<QLineEdit>(dialog, "1113")->setText(QString());
        ControlOf<QLineEdit>(dialog, "1114")->setText(QStringLiteral("脚注一"));
        ControlOf<QLineEdit>(dialog, "1115")->setText(QStringLiteral("脚注二"));
        ControlOf<QCheckBox>(dialog, "1238")->setChecked(true);
        ControlOf<QCheckBox>(dialog, "1254")->setChecked(true);
        ControlOf<QLineEdit>(dialog, "1257")->setText(QStringLiteral("3"));
        // Blanks around the number are accepted; the application must end up with 10.
        ControlOf<QLineEdit>(dialog, "1285")->setText(QStringLiteral(" 10 "));
        ControlOf<QCheckBox>(dialog, "1286")->setChecked(false);
        ControlOf<QCheckBox>(dialog, "1255")->setChecked(true);
        ControlOf<QCheckBox>(dialog, "1365")->setChecked(false);
        // A single digit is typed, and 03 is expected in both the application and the file.
        ControlOf<QLineEdit>(dialog, "1367")->setText(QStringLiteral("3"));
        dialog.OnOK();
    });
    ASSERT_EQ(result, IDOK);

    EXPECT_EQ(m_app.m_strCardReaderPort, QStringLiteral("COM6"));
    EXPECT_EQ(m_app.m_strReceiptPort, QStringLiteral("LPT1"));
    EXPECT_EQ(m_app.m_strReceiptTitle1, QStringLiteral("新标题"));
    EXPECT_EQ(m_app.m_strReceiptTitle2, QString());
    EXPECT_EQ(m_app.m_strReceiptFooter1, QStringLiteral("脚注一"));
    EXPECT_EQ(m_app.m_strReceiptFooter2, QStringLiteral("脚注二"));
    EXPECT_EQ(m_app.m_nDbbh, 1); // a tick is stored as 1
    EXPECT_EQ(m_app.m_nSymrbm, 1);
    EXPECT_EQ(m_app.m_nHourlyRoomHours, 3);
    EXPECT_EQ(m_app.m_nCssj, 10);
    EXPECT_EQ(m_app.m_nJzoneh, 0);
    EXPECT_EQ(m_app.m_nZdxfabmjs, 1);
    EXPECT_FALSE(m_app.m_bAutoNightAudit);
    EXPECT_EQ(m_app.m_strNightAuditTime, QStringLiteral("03"));

    // Each entry is section, key and expected text. Ticks are written as 1 or 0, and the emptied
    // second title must be present as an empty value, not absent.
    const std::vector<std::tuple<const char*, const char*, QString>> keys = {
        {"CTRL", "ComEx", QStringLiteral("COM6")},     {"CTRL", "Printxp", QString()},
        {"CTRL", "LPTEx", QStringLiteral("LPT1")},     {"CTRL", "Bt1", QStringLiteral("新标题")},
        {"CTRL", "Bt2", QString()},                     {"CTRL", "Jz1", QStringLiteral("脚注一")},
        {"CTRL", "Jz2", QStringLiteral("脚注二")},     {"CTRL", "Dbbh", QStringLiteral("1")},
        {"CTRL", "Symrbm", QStringLiteral("1")},       {"CTRL", "SyZdfsc", QStringLiteral("3")},
        {"CTRL", "Zdxfabmjs", QStringLiteral("1")},    {"Systemset", "JZONEH", QStringLiteral("0")},
        {"Systemset", "CSSJ", QStringLiteral("10")},   {"Systemset", "zdys", QStringLiteral("0")},
        {"Systemset", "ystime", QStringLiteral("03")},
    };
    for (const auto& [section, key, value] : keys)
        EXPECT_EQ(Key(section, key), value) << section << "/" << key;
    // The whole log is compared, so one save must write exactly one row, however many settings
    // changed.
    EXPECT_EQ(LogRows(), QStringList{QStringLiteral("%1|修改打印设置").arg(m_admin)});
}

TEST_F(SystemSettings, SavingUnchangedStillLogsAndWritesTwoDigitHour)
{
    // No control is touched, so any difference from the fixture comes from saving itself: the time
    // shrinks from 02:00:00 to 02 and the stored 5 becomes 1.
    ASSERT_EQ(RunCommand([](CDlgXtSZ& dialog) { dialog.OnOK(); }), IDOK);
    EXPECT_EQ(m_app.m_strNightAuditTime, QStringLiteral("02"));
    EXPECT_EQ(Key("Systemset", "ystime"), QStringLiteral("02"));
    EXPECT_EQ(Key("CTRL", "Printxp"), QString());
    EXPECT_EQ(Key("CTRL", "ComEx"), QStringLiteral("COM3"));
    EXPECT_EQ(Key("CTRL", "Dbbh"), QStringLiteral("1"));
    EXPECT_EQ(m_app.m_nDbbh, 1);
    EXPECT_EQ(LogRows(), QStringList{QStringLiteral("%1|修改打印设置").arg(m_admin)});

    // The next start reads back what was saved.
    CLobbixApp next;
    // The folder is all the new object shares with the old one, so the values checked below can
    // only have come through the settings file.
    next.m_strAppDir = m_app.m_strAppDir;
    next.ReadSettings();
    EXPECT_EQ(next.m_strCardReaderPort, QStringLiteral("COM3"));
    EXPECT_EQ(next.m_nCssj, 15);
    EXPECT_EQ(next.m_strNightAuditTime, QStringLiteral("02"));
}

TEST_F(SystemSettings, CancelWritesNothing)
{
    const int result = RunCommand([](CDlgXtSZ& dialog) {
        ControlOf<QLineEdit>(dialog, "1112")->setText(QStringLiteral("改了"));
        // click() runs the button's handler before it returns, so the dialog's result is settled
        // when the handler in RunCommand reads it.
        ControlOf<QPushButton>(dialog, "2")->click();
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(m_app.m_strReceiptTitle1, QStringLiteral("欢迎光临"));
    // The time keeps its long form, which shows that not even the shortening to an hour took
    // place.
    EXPECT_EQ(m_app.m_strNightAuditTime, QStringLiteral("02:00:00"));
    // The fixture never creates this file, so its absence proves that nothing was written.
    EXPECT_FALSE(QFile::exists(m_app.SettingsPath()));
    EXPECT_TRUE(LogRows().isEmpty());
}

// An edit that takes an integer, by its control id, and a text it must refuse.
struct IntegerEditCase {
    const char* name;
    const char* id;
    const char* text;
};

class IntegerEditRefused : public SystemSettings, public ::testing::WithParamInterface<IntegerEditCase> {};

TEST_P(IntegerEditRefused, StaysOpenWithTheStandardMessage)
{
    const IntegerEditCase& c = GetParam();
    platform::MessageBoxScript boxes;
    CDlgXtSZ dialog;
    dialog.CopyFrom(m_app);
    // The dialog has to be shown first, or the check that it stays visible after OnOK would mean
    // nothing.
    dialog.show();
    auto* edit = ControlOf<QLineEdit>(dialog, c.id);
    edit->setText(QString::fromUtf8(c.text));
    // A valid change made beside the bad one. It must not reach the dialog's member, as checked at
    // the end: one refused number holds back the other fields too.
    ControlOf<QLineEdit>(dialog, "1112")->setText(QStringLiteral("改了"));
    dialog.OnOK();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("请输入一个整数。")});
    // focusWidget names the child that was given the focus even if the window is not the active
    // one, so the check does not depend on the desktop.
    EXPECT_EQ(dialog.focusWidget(), edit);
    EXPECT_EQ(dialog.m_strReceiptTitle1, QStringLiteral("欢迎光临"));
}

// Each case uses a different integer edit. The decimal 1.5 is refused rather than cut to 1, and an
// empty edit is refused rather than read as 0.
INSTANTIATE_TEST_SUITE_P(Cases, IntegerEditRefused,
                         ::testing::Values(IntegerEditCase{"letters", "1285", "abc"},
                                           IntegerEditCase{"decimal", "1257", "1.5"},
                                           IntegerEditCase{"empty", "1367", ""}),
                         [](const ::testing::TestParamInfo<IntegerEditCase>& info) {
                             // The name becomes part of the test's name, so it must be unique
                             // within the list and made of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

} // namespace
