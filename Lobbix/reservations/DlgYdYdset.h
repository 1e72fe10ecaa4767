#pragma once
// 预订设置: how the front desk shows reservations (列表 the list, 图形 the
// planner) and the planner's slot length in minutes. A slot length that is
// no whole number of at least 1 minute is refused and the dialog stays
// open, since the planner cannot lay out such slots.

#include <QDialog>

class QButtonGroup;
class QLineEdit;
struct FrameDialogCall;

class CDlgYdYdset : public QDialog {
    Q_OBJECT
public:
    explicit CDlgYdYdset(QWidget* parent = nullptr);

    // true: the controls into the members (false after a refused slot
    // length was told, the members left as they were); false: the members
    // into the controls.
    bool UpdateData(bool save = true);

    int m_nView = 0;        // radios 1378 列表 (0) / 1379 图形 (1)
    int m_nSlotMinutes = 0; // edit 1380 间隔时长(分)

public slots:
    // Shows the members. Runs on first show unless called before.
    void OnInitDialog();
    // 保存 (1) and Enter: takes both fields and closes with IDOK.
    void OnOK();
    // 放弃 (2), Esc and the close box: IDCANCEL.
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QButtonGroup* m_groupView = nullptr;
    QLineEdit* m_editSlot = nullptr;
    bool m_initialised = false;
};

// The frame's opener: call.values {view, slot length} in, the chosen ones
// back in call.values after OK; the frame stores them.
int OpenDlgYdYdset(FrameDialogCall& call);
