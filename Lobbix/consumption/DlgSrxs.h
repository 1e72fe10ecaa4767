#pragma once
// "输入销售": the salesperson of a line that pays a sales commission.

#include <QDialog>
#include <QString>

class QLineEdit;

class CDlgSrxs : public QDialog {
    Q_OBJECT
public:
    explicit CDlgSrxs(QWidget* parent = nullptr);
    void UpdateData(bool save = true);

    QString m_strSalesNo; // 1204

public slots:
    // "确定": "请输入销售人员编号" for an empty number, "没有该销售人员编号"
    // for an unknown one (the dialog stays in both cases), else IDOK.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editSalesNo = nullptr;
};
