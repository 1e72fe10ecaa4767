#pragma once
// The page 技师提成: every line a technician served in the period (end
// excluded), optionally of the technicians whose number begins with a
// typed text, with the commission at the technician's rate, then 合计;
// export and portrait print.

#include <reports/ReportPage.h>

class QLineEdit;

class CDlgDybbJstc : public reports::CReportPage {
    Q_OBJECT
public:
    explicit CDlgDybbJstc(const reports::ReportContext& context, QWidget* parent = nullptr);
    QString m_strJsbh;
    QLineEdit* m_editJsbh = nullptr;
    void UpdateData(bool save) override;

protected:
    reports::RowsRead QueryRead() override;
};
