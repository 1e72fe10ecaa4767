#pragma once
// The page 营业收入汇总: the payment columns of the bills summed per business
// day, calendar month or year of a range of dates, cut at the business-day
// start, one row per period (also without bills) and 汇总; a bill settled
// exactly on a boundary counts in the period it opens. The page shows its
// query's progress as it is read behind it. Chart of the
// checked rows, export, and printing through the page's print layout
// (pset17.dat) under a title alone.

#include <reports/ReportPage.h>

#include <memory>

class QComboBox;
class QProgressBar;
class QRadioButton;

class CDlgDybbYYsrrbb : public reports::CReportPage {
    Q_OBJECT
public:
    explicit CDlgDybbYYsrrbb(const reports::ReportContext& context, QWidget* parent = nullptr);
    ~CDlgDybbYYsrrbb() override;

    int m_nPeriodKind = 0; // 0 日报表, 1 月报表, 2 年报表
    QComboBox* m_cmbSystem = nullptr;
    QComboBox* m_cmbState = nullptr;
    QRadioButton* m_radioDay = nullptr;
    QRadioButton* m_radioMonth = nullptr;
    QRadioButton* m_radioYear = nullptr;
    QProgressBar* m_progress = nullptr;

    void UpdateData(bool save) override;

signals:
    // Percent of the periods summed so far (the frame's status bar).
    void statusProgress(int percent);

public slots:
    void OnQuery() override;
    void OnDayReport();
    void OnMonthReport();
    void OnYearReport();

protected:
    reports::RowsRead QueryRead() override;
    void ShowQueryReading(bool reading) override;
    QString PrintTitle() const override;
    QString ExportTitle() const override;
    QString ChartTitle() const override;

private:
    // What the read of 查询 summed so far, told on the page's thread.
    class SummedPeriods;
    // Shows the percents the read told since the last look.
    void ShowProgress();

    std::shared_ptr<SummedPeriods> m_summed; // of the last 查询's read
};
