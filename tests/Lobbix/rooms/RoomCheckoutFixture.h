#pragma once
// The sample venue's guest rooms opened as the front desk opens them, with
// the rows a checked-in room has put straight into the database: the bill
// header, one usage row per room, the room set occupied, the advance paid,
// consumption lines and the night audit's room-rent lines.

#include "../FrontDeskInstallation.h"
#include <Installation.h>
#include <TestSupport.h>

#include <common/AppContext.h>
#include <common/LobbixApp.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/FaultInjection.h>
#include <Tablor/ServerClock.h>
#include <Varnik/Global.h>

#include <platform/DateTime.h>
#include <platform/MessageBox.h>

#include <QLineEdit>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace roomstest {

using testsupport::Engine;

// The fixed server time of the dialog tests: 3 May 13:30.
inline const QDateTime kNow(QDate(2026, 5, 3), QTime(13, 30, 0));

inline QDateTime At(int month, int day, int hour, int minute)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute));
}

// One room of a check-in.
struct Stay {
    QString room;
    QDateTime arrival;
    int rateMode = 1;           // nfs: a room type, -1 hourly, -2 24-hour
    double price = 200;         // fjg
    QString guest = QStringLiteral("王五");
    QString idNumber = QStringLiteral("110101199001011234");
    QDateTime departure = {};   // dtjssj; a day after the arrival when not given
    int noCharge = 0;           // nbjsbjf
    QString phone = QStringLiteral("13900000000");
    QString address = QStringLiteral("北京市东城区");
};

// What the check-in wrote on the bill header.
struct Header {
    double paidCash = 0;        // the advance in cash
    double paidCard = 0;
    double paidPreAuth = 0;
    double paidMember = 0;      // from the stored value of memberNo (fhyk)
    int guestKind = 0;          // nlblx
    QString memberNo;           // fkh
    int company = 0;            // nxydwsy
    QString remark;
};

// A header with an advance paid.
inline Header Paid(double cash, double card = 0, double preAuth = 0)
{
    Header header;
    header.paidCash = cash;
    header.paidCard = card;
    header.paidPreAuth = preAuth;
    return header;
}

class RoomsInstallation : public FrontDeskInstallation {
public:
    bool Make(Engine engine, const QDateTime& now = kNow)
    {
        if (!FrontDeskInstallation::Make({engine, 1, true}, now))
            return false;
        CLobbixApp& app = App();
        // Fixed settings, whatever the sample file holds; no card reader, no lock.
        app.m_strVenueName = QStringLiteral("样板酒店");
        app.m_strShiftStart = QStringLiteral("09:00:00");
        app.m_strCheckoutTime = QStringLiteral("12:00:00");
        app.m_nJzwscl = 0;
        app.m_nCssj = 5;
        app.m_nCssj1 = 60;
        app.m_nCssj2 = 180;
        app.m_nCssj3 = 300;
        app.m_fCsjg = 40;
        app.m_nNextMin = 240;
        app.m_nNoXwjz = 0;
        app.m_nCstxgn = 0;
        app.m_nHourlyRoomHours = 1;
        app.m_nJzmrzt = 0;
        app.m_nMemberCardKind = 9;
        app.m_nLockKind = 0;
        app.m_strReceiptFooter1 = QStringLiteral("欢迎再次光临");
        return true;
    }

    // The rooms checked in on one new bill; the bill number.
    QString CheckIn(const std::vector<Stay>& stays, const Header& header = {})
    {
        const QString bill = QStringLiteral("2026050101%1").arg(++m_bills, 6, 10, QLatin1Char('0'));
        const QDateTime opened = stays.empty() ? kNow : stays.front().arrival;
        const double paid = header.paidCash + header.paidCard + header.paidPreAuth + header.paidMember;
        Run(QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, nlxbh, fzk, strzkyy, fjcfy, ffkje, fxj, "
                           "fdjq, fhyk, fkh, fyhk, strdjh, nzhindex, strdlzh, strbz, nxtlbIndex, fyj, ndycs, nlblx, "
                           "fySq, fTgfp, nxydwsy, nwtyj) values (?, ?, 0, 0, 1, '', 0, ?, ?, 0, ?, ?, ?, '', 1, "
                           "'admin', ?, 1, 0, 0, ?, ?, 0, ?, 0)"),
            {bill, opened, paid, header.paidCash, header.paidMember, header.memberNo, header.paidCard, header.remark,
             header.guestKind, header.paidPreAuth, header.company});
        for (const Stay& stay : stays) {
            const QDateTime departure = stay.departure.isValid() ? stay.departure : stay.arrival.addDays(1);
            Run(QStringLiteral("insert into tbl_jz_kdbhsyb (nlxbh, strkdh, nbhIndex, strbhname, dtkssj, dtjssj, "
                               "nbossbz, nztbz, nxtlbIndex, strname, strzjhm, fjg, nfs, nddrs, nbjsbjf, strbmmc, "
                               "strzjlx, strJtzz, strLxdh) select 1, ?, nbhIndex, strbhname, ?, ?, 0, 0, 1, ?, ?, ?, "
                               "?, 1, ?, '客房部', '身份证', ?, ? from tbl_base_bhsz where strbhname=? and "
                               "nxtlbIndex=1"),
                {bill, stay.arrival, departure, stay.guest, stay.idNumber, stay.price, stay.rateMode, stay.noCharge,
                 stay.address, stay.phone, stay.room});
            Run(QStringLiteral("update tbl_base_bhsz set nbhzt=1, strkdh=? where strbhname=? and nxtlbIndex=1"),
                {bill, stay.room});
        }
        return bill;
    }

    // The night audit's room-rent line of the day beginning at `day`.
    void AuditLine(const QString& bill, const QString& room, const QDateTime& day, double price)
    {
        AddLine(bill, room, QStringLiteral("房费"), price, 1, day);
    }

    // A stored line; nzs 0 normal, 1 gift, 3 free; nbjrzdxf 1 outside the minimum.
    void AddLine(const QString& bill, const QString& room, const QString& name, double price, double quantity,
                 const QDateTime& when, int lineKind = 0, int outside = 0, double factor = 1.0)
    {
        Run(QStringLiteral("insert into tbl_jz_bkxfb (nlxbh, strbhname, strkdh, nbhIndex, nxfxmIndex, strxfxmname, "
                           "njsIndex, strjsbh, fjg, fsm, dtjlsj, nzs, nzhindex, strdlzh, strbz, nxtlbIndex, strbmmc, "
                           "nybdz, strxsbh, fxstcje, fxfzkl, nxfIndex, nbjrzdxf, nDz) select 0, strbhname, ?, "
                           "nbhIndex, 0, ?, 0, '', ?, ?, ?, ?, 1, 'admin', '', 1, '客房部', 0, '', 0, ?, 0, ?, 0 "
                           "from tbl_base_bhsz where strbhname=? and nxtlbIndex=1"),
            {bill, name, price, quantity, when, lineKind, factor, outside, room});
    }

    // The guest of a room left it at `left` (single checkout).
    void Leave(const QString& bill, const QString& room, const QDateTime& left)
    {
        Run(QStringLiteral("update tbl_jz_kdbhsyb set nztbz=1, dtjssj=? where strkdh=? and strbhname=?"),
            {left, bill, room});
        Run(QStringLiteral("update tbl_base_bhsz set nbhzt=0, strkdh='' where strbhname=? and nxtlbIndex=1"), {room});
    }

private:
    int m_bills = 0;
};

using testsupport::Edit;

} // namespace roomstest
