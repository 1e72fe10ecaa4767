#pragma once
// "修改消费类型": the kind of an order line, bought or gift.

#include <QDialog>

class QRadioButton;

class CDlgXfxglx : public QDialog {
    Q_OBJECT
public:
    explicit CDlgXfxglx(QWidget* parent = nullptr);
    void UpdateData(bool save = true);

    int m_nKind = 0; // 1331 "购买" 0, 1332 "赠送" 1 (the caller sets the line's kind)

public slots:
    // "保存": IDOK with the kind chosen.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QRadioButton* m_radioBought = nullptr;
    QRadioButton* m_radioGift = nullptr;
    bool m_shown = false;
};
