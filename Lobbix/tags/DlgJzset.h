#pragma once
// The checkout rounding setting: one radio group, 保留 / 去尾 / 四舍五入 /
// 进位, for the rounding mode every checkout applies to its due.

#include <QDialog>

class CLobbixApp;
class QButtonGroup;
struct FrameDialogCall;

class CDlgJzset : public QDialog {
    Q_OBJECT
public:
    explicit CDlgJzset(QWidget* parent = nullptr);

    // true: the checked radio (0 to 3) into m_nMode, which stays as it was
    // when no radio is checked; false: checks the radio
    // of m_nMode (none for a value outside 0 to 3).
    bool UpdateData(bool save = true);

    int m_nMode = 0; // radio group 1203..1206

public slots:
    // Shows m_nMode in the radios. Runs on first show unless called before.
    void OnInitDialog();
    // 保存 (1) and Enter: takes the radios and closes with OK.
    void OnOK();
    // 放弃 (2), Escape and the close box: closes with nothing taken.
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QButtonGroup* m_group = nullptr;
    bool m_initialised = false;
};

// The whole checkout-rounding command: runs the dialog on app.m_nJzwscl;
// after OK sets the member and writes JZWSCL to global.dll. Cancel changes
// nothing. Returns the dialog's result.
int RunCheckoutRoundingSetting(CLobbixApp& app);

// The frame's opener: call.values[0] in (0 when empty), the chosen mode
// back in call.values[0] after OK; the frame stores it.
int OpenDlgJzset(FrameDialogCall& call);
