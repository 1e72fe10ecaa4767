#pragma once
// The print setup dialog 打印设置 and its width dialog 打印宽度: the operator
// ticks the columns to print, sets the orientation and the width of a
// column as a fraction of the printable width. The dialog edits the page's
// layout in place and never reads or writes its file; the page saves on
// 保存 and restores on 放弃.
//
// A width confirmed in the width dialog goes into the layout at once;
// orientation and print flags only on 保存.

#include <QDialog>

class CPrintLayout;
class QLineEdit;
class QRadioButton;
class QTreeWidget;

class CDlgSystemSetKd : public QDialog {
    Q_OBJECT
public:
    explicit CDlgSystemSetKd(QWidget* parent = nullptr);

    float m_fWidth = 0.0f;
    QLineEdit* WidthEdit() const { return m_edit; }
    void UpdateData(bool save);

public slots:
    // Takes the width through the amount parser (a fraction from 0 to 1); a
    // refused text keeps the dialog open.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_edit = nullptr;
};

class CDlgSystemPrintSet : public QDialog {
    Q_OBJECT
public:
    explicit CDlgSystemPrintSet(QWidget* parent = nullptr);

    CPrintLayout* m_pLayout = nullptr; // borrowed
    int m_nOrient = 0;

    QTreeWidget* List() const { return m_List; }
    void FillList();
    void UpdateData(bool save);

public slots:
    void OnSetWidth();
    void OnDblclkList();
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTreeWidget* m_List = nullptr;
    QRadioButton* m_radioLandscape = nullptr;
    QRadioButton* m_radioPortrait = nullptr;
    bool m_filled = false;
};
