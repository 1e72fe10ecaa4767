// The checkout rounding setting: the dialog's controls and values, and the
// command that stores the chosen mode as JZWSCL of global.dll.

#include <common/AppContext.h>
#include <common/FrameDialogs.h>
#include <common/LobbixApp.h>
#include <tags/DlgJzset.h>

#include <Installation.h>

#include <platform/ModalRunner.h>
#include <platform/Profile.h>

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// These tests drive the rounding dialog through its radios and check the mode that comes out.
// Radios 1203 to 1206 stand for modes 0 to 3, so a radio's number is 1203 plus the mode. The
// fixture loads an app from a temporary installation and makes it current; RunCommand then plays
// the operator inside the scripted modal, and each test compares the radio shown, the app's value
// and the stored key. The last test goes through the frame's opener instead, where the mode
// travels in the call's values.
QRadioButton* Radio(QDialog& dialog, int id)
{
    auto* radio = dialog.findChild<QRadioButton*>(QString::number(id));
    EXPECT_NE(radio, nullptr) << id;
    return radio;
}

// The number of the checked radio, or 0 when none is.
int CheckedRadio(QDialog& dialog)
{
    for (int id = 1203; id <= 1206; ++id) {
        if (Radio(dialog, id)->isChecked())
            return id;
    }
    return 0;
}

class DlgJzsetSetting : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_inst.Available());
        m_app.InitAppDir();
        m_app.ReadInstallSettings();
        m_app.ReadSettings();
        SetCurrentLobbixApp(&m_app);
    }
    // m_app dies with the fixture, so the current-app pointer is cleared first and cannot outlast
    // it.
    void TearDown() override { SetCurrentLobbixApp(nullptr); }

    QString StoredKey() const
    {
        // The default text tells a key that was never written from one stored with a value.
        return GetPrivateProfileString(QStringLiteral("Systemset"), QStringLiteral("JZWSCL"),
                                       QStringLiteral("<absent>"), m_app.SettingsPath());
    }

    // Runs the command with `operate` standing in for the operator.
    int RunCommand(const std::function<void(CDlgJzset&)>& operate)
    {
        platform::ModalScript modal;
        // The handler runs when the command opens the dialog. It records the checked radio before
        // `operate` can change it, and `operate` has to end in OnOK for the command to see IDOK;
        // any other ending counts as IDCANCEL.
        modal.On<CDlgJzset>([&](CDlgJzset& dialog) {
            dialog.OnInitDialog();
            m_shownRadio = CheckedRadio(dialog);
            operate(dialog);
            return dialog.result() == QDialog::Accepted ? IDOK : IDCANCEL;
        });
        return RunCheckoutRoundingSetting(*AfxGetLobbixApp());
    }

    // Declared before m_app, so it is built first and destroyed last.
    testsupport::TemporaryInstallation m_inst{{testsupport::Engine::SQLite, 2, false}};
    CLobbixApp m_app;
    // Stays -1 if the dialog was never opened; 0 means it opened with no radio checked.
    int m_shownRadio = -1;
};

TEST_F(DlgJzsetSetting, ShowsItsCaptionsAndNumbers)
{
    CDlgJzset dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("234"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("结账设置"));
    EXPECT_EQ(dialog.m_nMode, 0);
    const QStringList captions{"保留", "去尾", "四舍五入", "进位"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Radio(dialog, 1203 + i)->text(), captions[i]);
    auto* box = dialog.findChild<QGroupBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), QStringLiteral("小数处理"));
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("1"))->text(), QStringLiteral("保存"));
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("2"))->text(), QStringLiteral("放弃"));

    // Mode 2 is set before show(), which checks 1203 + 2 = 1205; going back, 1204 gives mode 1
    // once UpdateData(true) has read the radios.
    dialog.m_nMode = 2;
    dialog.show();
    EXPECT_EQ(CheckedRadio(dialog), 1205);
    Radio(dialog, 1204)->setChecked(true);
    dialog.UpdateData(true);
    EXPECT_EQ(dialog.m_nMode, 1);
}

TEST_F(DlgJzsetSetting, SavingStoresTheModeAndANewStartReadsIt)
{
    EXPECT_EQ(m_app.m_nJzwscl, 0);
    const int result = RunCommand([](CDlgJzset& dialog) {
        Radio(dialog, 1206)->setChecked(true);
        dialog.OnOK();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(m_shownRadio, 1203);
    EXPECT_EQ(m_app.m_nJzwscl, 3);
    EXPECT_EQ(StoredKey(), QStringLiteral("3"));

    // A second app object has only the stored settings to read, so the 3 cannot come from m_app's
    // memory.
    CLobbixApp next;
    next.InitAppDir();
    next.ReadInstallSettings();
    next.ReadSettings();
    EXPECT_EQ(next.m_nJzwscl, 3);
}

TEST_F(DlgJzsetSetting, OpensOnTheStoredMode)
{
    ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("Systemset"), QStringLiteral("JZWSCL"), QStringLiteral("2"),
                                          m_app.SettingsPath()));
    // SetUp read the settings before the key was written, so they are read again.
    m_app.ReadSettings();
    RunCommand([](CDlgJzset& dialog) { dialog.OnCancel(); });
    EXPECT_EQ(m_shownRadio, 1205);
}

TEST_F(DlgJzsetSetting, CancelChangesNeitherTheValueNorTheFile)
{
    const QString before = StoredKey();
    // Set in memory only, so a cancel that stored either this 1 or the chosen 3 would show in the
    // key.
    m_app.m_nJzwscl = 1;
    const int result = RunCommand([](CDlgJzset& dialog) {
        Radio(dialog, 1206)->setChecked(true);
        dialog.OnCancel();
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(m_app.m_nJzwscl, 1);
    EXPECT_EQ(StoredKey(), before);
}

TEST_F(DlgJzsetSetting, AHandWrittenModeOutsideTheRadiosSurvivesSaving)
{
    // Mode 7 has no radio, so CheckedRadio gives 0, and OnOK with nothing checked must keep the 7.
    m_app.m_nJzwscl = 7;
    const int result = RunCommand([](CDlgJzset& dialog) { dialog.OnOK(); });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(m_shownRadio, 0);
    EXPECT_EQ(m_app.m_nJzwscl, 7);
    EXPECT_EQ(StoredKey(), QStringLiteral("7"));
}

TEST_F(DlgJzsetSetting, TheFrameOpenerHandsTheModeInAndOut)
{
    platform::ModalScript modal;
    modal.On<CDlgJzset>([](CDlgJzset& dialog) {
        dialog.OnInitDialog();
        EXPECT_EQ(CheckedRadio(dialog), 1204);
        Radio(dialog, 1205)->setChecked(true);
        dialog.OnOK();
        return IDOK;
    });
    FrameDialogCall call;
    // Mode 1 goes in and shows as 1204; choosing 1205 brings 2 back in the same vector.
    call.values = {1};
    EXPECT_EQ(OpenDlgJzset(call), IDOK);
    EXPECT_EQ(call.values, std::vector<int>{2});
}

} // namespace
