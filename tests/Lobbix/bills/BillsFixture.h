/*
 * Builds the database and settings a bill screen test starts from, and reads back what the screen
 * left behind. Make comes first, since it sets up the base installation whose folder and
 * application object the other helpers use. A test then adds a bill with its lines and usages,
 * which are tied together by the bill number alone, runs a screen, and checks the printed bytes,
 * the log or the member rows.
 */
#pragma once
// A front desk for the settled-bill screens: the sample venue of the venue
// kind asked for (members 80001 张三, grade 金卡 0.9, 1500.00 and 120
// points; 80002 李四, grade 银卡 0.95), the receipt printer a file, bills
// added row by row, and golden files under tests/Lobbix/bills/golden.

#include "../FrontDeskInstallation.h"
#include <Installation.h>
#include <TestSupport.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <platform/DateTime.h>
#include <platform/Gbk.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// Stands outside billstest because GoogleTest finds PrintTo through the argument's own namespace,
// which for QString is the global one. Failed comparisons then show quoted text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace billstest {

using testsupport::At;
using testsupport::Engine;
using testsupport::ListRows;
using testsupport::Type;

// Later than the default line time of 12:00 and close time of 12:30, so rows added with defaults
// lie in the past.
inline const QDateTime kNow(QDate(2026, 5, 1), QTime(14, 0, 0));

// Filled by position, so the field order matters: {168, 0, 168} is 168 paid, no allowance, 168 in
// cash. Nothing checks that the parts add up to paid.
struct Split {
    double paid = 0, allowance = 0, cash = 0, voucher = 0, stored = 0, bank = 0, preAuth = 0;
};

// Also filled by position: {A01, 茶水, 20, 2} is two at 20.00, with every later field at its
// default.
struct Line {
    QString number;
    QString name;
    double price = 0;
    double quantity = 1;
    double factor = 1;
    int nzs = 0;
    int outside = 0;    // nbjrzdxf
    int noDiscount = 0; // nybdz
    const char* time = "2026-05-01 12:00:00";
    int item = 1;       // nxfxmIndex
    int numberKey = 0;  // nbhIndex
};

class BillsInstallation : public FrontDeskInstallation {
public:
    bool Make(Engine engine, int venueKind = 2)
    {
        // On false none of the settings below are made, and the caller is expected to skip its
        // test.
        if (!FrontDeskInstallation::Make({engine, venueKind, true}, kNow))
            return false;
        CLobbixApp& app = App();
        app.m_strVenueName = QStringLiteral("样板浴场");
        app.m_strReceiptTitle1 = QStringLiteral("样板浴场");
        app.m_strReceiptTitle2 = QString();
        app.m_strReceiptFooter1 = QString();
        app.m_strReceiptFooter2 = QString();
        app.m_strReceiptPort = PrinterPath();
        app.m_strCardReaderPort = Folder() + QStringLiteral("/no-card-reader");
        app.m_strShiftStart = QStringLiteral("09:00:00");
        // Creates the file empty, so a test that prints nothing reads back no bytes.
        ClearPrinter();
        return true;
    }

    QString PrinterPath() const { return Folder() + QStringLiteral("/receipt-printer.prn"); }
    QByteArray PrintedBytes() const
    {
        // A file that cannot be opened gives the same empty array as one without output.
        QFile printer(PrinterPath());
        return printer.open(QIODevice::ReadOnly) ? printer.readAll() : QByteArray();
    }
    QString Printed() const { return platform::FromGbk(PrintedBytes()); }
    void ClearPrinter() const
    {
        QFile printer(PrinterPath());
        printer.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    void SetPrintSetting(const char* key, int value)
    {
        QFile file(Folder() + QStringLiteral("/kflbdjprint.ini"));
        // Appending keeps the settings of earlier calls; each call adds its own [SYSTEM] heading.
        file.open(QIODevice::Append);
        file.write(QByteArray("[SYSTEM]\n") + key + "=" + QByteArray::number(value) + "\n");
    }

    void AddBill(const QString& billNo, int state, const Split& split, const char* closeTime = "2026-05-01 12:30:00",
                 int guestKind = 0, int venueKind = -1, const char* openTime = "2026-05-01 10:00:00")
    {
        // The paid amount goes into both fjzje and ffkje. A null closeTime stores NULL, and a
        // negative venueKind takes the installation's own.
        Run(QStringLiteral("insert into tbl_jz_kdjl (strkdh,dtkdsj,nzdzt,nlxbh,fzk,fjzje,fxszr,ffkje,fxj,fdjq,fhyk,"
                           "fyhk,fySq,dtjzsj,nzhindex,strdlzh,strbz,nxtlbIndex,nlblx) "
                           "values (?,?,?,0,1,?,?,?,?,?,?,?,?,?,1,'admin','',?,?)"),
            {billNo, At(openTime), state, split.paid, split.allowance, split.paid, split.cash, split.voucher,
             split.stored, split.bank, split.preAuth, closeTime ? QVariant(At(closeTime)) : QVariant(), 
             venueKind < 0 ? App().m_nVenueKind : venueKind, guestKind});
    }

    int AddLine(const QString& billNo, const Line& line)
    {
        Run(QStringLiteral("insert into tbl_jz_bkxfb (nlxbh,strbhname,strkdh,nbhIndex,nxfxmIndex,strxfxmname,fjg,fsm,"
                           "dtjlsj,nzs,nzhindex,strdlzh,nxtlbIndex,nybdz,fxfzkl,nbjrzdxf) "
                           "values (0,?,?,?,?,?,?,?,?,?,1,'admin',?,?,?,?)"),
            {line.number, billNo, line.numberKey, line.item, line.name, line.price, line.quantity, At(line.time),
             line.nzs, App().m_nVenueKind, line.noDiscount, line.factor, line.outside});
        // The highest key is the new row's as long as keys rise and nothing else inserts in
        // between.
        return Count(QStringLiteral("select max(nxfjlsy) from tbl_jz_bkxfb"));
    }

    void AddUsage(const QString& billNo, const QString& number, int left, int persons = 0, double minimum = 0,
                  const char* start = "2026-05-01 10:00:00", const char* end = "2026-05-01 12:00:00",
                  const QString& guest = QString(), int mode = 0)
    {
        // The end time is written even for a usage with left 0, and nbhIndex stays 0.
        Run(QStringLiteral("insert into tbl_jz_kdbhsyb (nlxbh,strkdh,nbhIndex,strbhname,dtkssj,dtjssj,nztbz,"
                           "nxtlbIndex,strname,strzjhm,fjg,nfs,nddrs,fzdxf) values (0,?,0,?,?,?,?,?,?,'',0,?,?,?)"),
            {billNo, number, At(start), At(end), left, App().m_nVenueKind, guest, mode, persons, minimum});
    }

    QStringList MemberRows(const QString& sql, const QVariantList& params = {})
    {
        return Rows(sql, params, MemberDb());
    }
    QStringList Log()
    {
        // Entries that do not begin with 反打单 are left out; the rest come in nrzsy order.
        return Rows(QStringLiteral("select strsj from tbl_system_logm where strsj like '反打单%' order by nrzsy"));
    }
};

// Compares `bytes` with the golden file `name`; a missing file is written
// (and the test fails), so a new golden file is made by running once.
inline void ExpectGolden(const QByteArray& bytes, const char* name)
{
    testsupport::ExpectGoldenBytes(
        bytes, testsupport::SourceDir() + QStringLiteral("/tests/Lobbix/bills/golden/") + QLatin1String(name));
}

} // namespace billstest
