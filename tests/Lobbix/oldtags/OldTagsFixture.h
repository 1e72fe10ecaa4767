/*
 * Writes rows of the earlier hand-tag tables straight into the main database, one insert per
 * helper with positional parameters. Make has to succeed before the helpers are used, as they
 * write to the installation it sets up. Ticket and Tag return the key of their new row for Stay
 * and Line to refer to, while bills and lines get their ids from the caller.
 */
#pragma once
// A front desk on a temporary installation whose main database holds the
// tables of the earlier hand-tag model (made by the schema tool), with
// helpers that write their rows as the earlier screens and the outside
// consumption recorder do.

#include "../FrontDeskInstallation.h"
#include <TestSupport.h>

#include <platform/DateTime.h>

#include <QStringList>

namespace oldtagstest {

using testsupport::Engine;

class OldTagsInstallation : public FrontDeskInstallation {
public:
    bool Make(Engine engine) { return FrontDeskInstallation::Make({engine, 2, true}, QDateTime(QDate(2026, 5, 1), QTime(14, 0))); }

    int Ticket(const QString& name, double price)
    {
        Run(QStringLiteral("insert into tbl_Base_menpiao (strName, fdanjia) values (?, ?)"), {name, price});
        // The highest key is the new row's only while no other connection inserts tickets in
        // between.
        return Count(QStringLiteral("select max(nmenpiaoid) from tbl_Base_menpiao"));
    }
    int Tag(const QString& name, int state = 0, const QString& bill = QString())
    {
        Run(QStringLiteral("insert into tbl_Base_ShouPai (strSpName, nSpstate, strSpkaidanhao, nsfbz, iSex) values (?, ?, ?, 0, 0)"),
            {name, state, bill});
        return Count(QStringLiteral("select max(ishoupaiid) from tbl_Base_ShouPai"));
    }
    void Bill(const QString& id, const QString& remark, int settled = 0, int state = 0, double amount = 0,
              const QDateTime& stop = {})
    {
        // An invalid stop means 10:00 on 1 May 2026. Opening and stop time are both bound to this
        // one value, so a given stop moves the opening time with it.
        const QDateTime at = stop.isValid() ? stop : QDateTime(QDate(2026, 5, 1), QTime(10, 0));
        Run(QStringLiteral("insert into tbl_Guest_KaiDan_Record (strKaiDanID, strBeiZhu, dtKaiDanTime, dtStopTime, "
                           "nRecordUserID, nJieZhangState, fjiesuanjine, fxiaofeijine, fXJ, fDJQ, fXYK, strsjdh, fhyk, "
                           "strhuiyuankakao, nshoukuanUserID, bjiezhang, fmenpiao) "
                           "values (?, ?, ?, ?, 1, ?, ?, 0, 0, 0, 0, '', 0, '', 0, ?, 0)"),
            {id, remark, at, at, state, amount, settled});
    }
    void Stay(const QString& bill, int tag, int ticket, const QDateTime& start, int left = 0,
              const QDateTime& stop = {}, double factor = 1.0)
    {
        // Without a stop time the start is written in its place, so that column still gets a
        // value.
        Run(QStringLiteral("insert into tbl_Guest_KaiDan_bxlist (ishoupaiid, strKaiDanID, nmenpiaoid, dtKaiDanTime, "
                           "dtStopTime, nbossbz, nstop, fhuiyuanzhekou) values (?, ?, ?, ?, ?, 0, ?, ?)"),
            {tag, bill, ticket, start, stop.isValid() ? stop : start, left, factor});
    }
    void Line(const QString& id, const QString& bill, int tag, const QString& number, double price, double count,
              const QDateTime& at, double minimum = 0, double itemFactor = 1.0)
    {
        // The minimum is bound before the number, the reverse of the parameters. It counts per
        // piece: a minimum of 15 with a count of 2 asks for 30 on that number.
        Run(QStringLiteral("insert into tbl_Guest_ConsumeList (strG_CL_ID, strKaiDanbxID, ishoupaiid, nCommodityID, "
                           "strCommodityName, fUnitPrice, fCount, fspzhkou, fhuiyuanzhekou, nzhengsong, fzuidixiaofei, "
                           "strnumbername, nEmployeeID, nUserID, nTollStationID, nbumenid, dtRecordTime) "
                           "values (?, ?, ?, 1, '茶', ?, ?, ?, 1, 0, ?, ?, 0, 1, 0, 0, ?)"),
            {id, bill, tag, price, count, itemFactor, minimum, number, at});
    }
};

} // namespace oldtagstest
