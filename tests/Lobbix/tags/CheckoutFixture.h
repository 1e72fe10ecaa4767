#pragma once
// The sample hand-tag venue opened as the front desk opens it, with bills
// checked in through the check-in dialog, for the checkout tests.

#include "../FrontDeskInstallation.h"
#include <Installation.h>
#include <TestSupport.h>

#include <common/AppContext.h>
#include <common/LobbixApp.h>
#include <tags/DlgCflbdj.h>
#include <tags/DlgCflbjz.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/FaultInjection.h>
#include <Tablor/ServerClock.h>
#include <Varnik/Global.h>

#include <platform/DateTime.h>
#include <platform/MessageBox.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace checkouttest {

using testsupport::Engine;

// Check-in time on the fixed server clock.
inline const QDateTime kCheckIn(QDate(2026, 5, 1), QTime(14, 0, 0));

class CheckoutInstallation : public FrontDeskInstallation {
public:
    bool Make(Engine engine)
    {
        if (!FrontDeskInstallation::Make({engine, 2, true}, kCheckIn))
            return false;
        CLobbixApp& app = App();
        // Fixed settings, whatever the sample file holds; no card reader.
        app.m_nJzwscl = 0;
        app.m_nCssj = 5;
        app.m_nJzoneh = 0;
        app.m_nZdxfabmjs = 0;
        app.m_nMemberCardKind = 0;
        app.m_strCardReaderPort = Folder() + QStringLiteral("/no-card-reader");
        app.m_strReceiptTitle1 = QStringLiteral("样板浴场");
        app.m_strReceiptTitle2 = QStringLiteral("欢迎光临");
        app.m_strReceiptFooter1 = QStringLiteral("谢谢惠顾");
        app.m_strReceiptFooter2 = QStringLiteral("电话 12345678");
        UseReceiptFile();
        return true;
    }

    // Checks the numbers in on one new bill through the check-in dialog; the bill number.
    QString CheckIn(const QStringList& numbers) { return CheckInTags(numbers, 1); }

    // A line as the consumption dialog posts it: kind 2 (nbjrzdxf 0), kind 5
    // (nbjrzdxf 1) or a gift (nzs 1).
    void AddLine(const QString& bill, const QString& number, const QString& name, double price, double quantity,
                 int outsideMinimum = 0, int gift = 0, int neverDiscount = 0)
    {
        Run(QStringLiteral("insert into tbl_jz_bkxfb (nlxbh, strbhname, strkdh, nbhIndex, nxfxmIndex, strxfxmname, "
                           "njsIndex, strjsbh, fjg, fsm, dtjlsj, nzs, nzhindex, strdlzh, strbz, nxtlbIndex, strbmmc, "
                           "nybdz, strxsbh, fxstcje, fxfzkl, nxfIndex, nbjrzdxf, nDz) "
                           "values (0, ?, ?, 0, 0, ?, 0, '', ?, ?, ?, ?, 1, 'admin', '', 2, '洗浴部', ?, '', 0, 1, 0, ?, 0)"),
            {number, bill, name, price, quantity, tablor::ServerClockNow(), gift, neverDiscount, outsideMinimum});
    }

    // The database server's time now.
    QDateTime ServerNow()
    {
        QDateTime now = QDateTime::currentDateTime();
        g_memberGlobal.GetServerDate(now);
        return now;
    }

    // The sample bill: tags 001 and 002, green tea x2 (kind 2), a fruit
    // plate (kind 5) and a cola given away, all three hours ago (moved back
    // in the rows, as PostgreSQL's clock cannot be fixed). On SQLite the
    // bill opened at 11:00 and it is 14:00 now.
    QString SampleBill()
    {
        const QString bill = CheckIn({QStringLiteral("001"), QStringLiteral("002")});
        AddLine(bill, QStringLiteral("001"), QStringLiteral("绿茶"), 6, 2);
        AddLine(bill, QStringLiteral("002"), QStringLiteral("果盘"), 38, 1, 1);
        AddLine(bill, QStringLiteral("001"), QStringLiteral("可乐"), 6, 1, 0, 1);
        const QDateTime start = ServerNow().addSecs(-3 * 3600);
        Run(QStringLiteral("update tbl_jz_kdbhsyb set dtkssj=?,dtjssj=? where strkdh=?"), {start, start, bill});
        Run(QStringLiteral("update tbl_jz_kdjl set dtkdsj=? where strkdh=?"), {start, bill});
        Run(QStringLiteral("update tbl_jz_bkxfb set dtjlsj=? where strkdh=?"), {start, bill});
        m_start = platform::FormatDateTime(start);
        return bill;
    }
    // When the sample bill opened, as text.
    QString Start() const { return m_start; }
    // When the bill was settled, as text.
    QString SettledAt(const QString& bill)
    {
        CADORecordset rs(Db());
        rs.Open(QStringLiteral("select dtjzsj from tbl_jz_kdjl where strkdh=?"), {bill});
        return rs.IsEOF() ? QString() : platform::FormatDateTime(rs.FieldODT(0));
    }

private:
    QString m_start;
};

using testsupport::Edit;

// Types a value into an edit and leaves it, as the cashier does.
inline void Type(CDlgCflbjz& dlg, const char* id, const QString& text)
{
    Edit(dlg, id)->setText(text);
    dlg.ComputeTotals();
    dlg.ComputeChange();
}

// Opens the checkout on `number` as the board does with preselection.
inline std::unique_ptr<CDlgCflbjz> OpenCheckout(const QString& number)
{
    auto dlg = std::make_unique<CDlgCflbjz>();
    dlg->m_strNumber = number;
    dlg->OnInitDialog();
    testsupport::AwaitOpeningReads(*dlg);
    return dlg;
}

} // namespace checkouttest
