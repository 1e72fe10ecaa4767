#pragma once
// The guest-room front desk on a temporary installation of the sample
// venue (venue kind 1) with a fixed server clock, and the helpers its tests
// share: statements that must succeed, counts, an occupied room on an open
// bill, and the modal and message scripts.

#include "../FrontDeskInstallation.h"

#include <Installation.h>
#include <TestSupport.h>

#include <rooms/RoomRegItem.h>

#include <Tablor/ServerClock.h>

#include <platform/DateTime.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>

#include <gtest/gtest.h>

namespace roomstest {

using testsupport::At;
using testsupport::Engine;

// The sample's rooms: 101 standard (168.00, VIP 30.00), 201 deluxe (238.00),
// 301 suite (488.00); type numbers 1, 2, 3.
class RoomsDesk : public FrontDeskInstallation {
public:
    bool Make(Engine engine, const QDateTime& now)
    {
        return FrontDeskInstallation::Make({engine, 1, true}, now);
    }

    int RoomState(const QString& room) { return Count(QStringLiteral("select nbhzt from tbl_base_bhsz where strbhname=? and nxtlbIndex=1"), {room}); }
    int RoomIndex(const QString& room) { return Count(QStringLiteral("select nbhIndex from tbl_base_bhsz where strbhname=? and nxtlbIndex=1"), {room}); }
    double MemberBalance(const QString& member)
    {
        return Amount(QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber=?"), {member},
                      MemberDb());
    }

    // A guest in `room` on the open bill `bill` since `start` until `end`, at
    // `price` per unit and rate mode `rateMode`.
    void Occupy(const QString& bill, const QString& room, const QDateTime& start, const QDateTime& end,
                double price, int rateMode, int noCharge = 0, const QString& idNumber = QString())
    {
        if (Count(QStringLiteral("select count(*) from tbl_jz_kdjl where strkdh=?"), {bill}) == 0)
            Run(QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, nlxbh, fzk, strzkyy, fjzje, ffkje, fxj, "
                               "fhyk, fkh, fyhk, strdjh, dtjzsj, nzhindex, strdlzh, strbz, nxtlbIndex, fyj, nlblx) "
                               "values (?, ?, 0, 0, 1, '', 0, 0, 0, 0, '', 0, '', ?, 1, 'admin', '', 1, 0, 0)"),
                {bill, start, start});
        Run(QStringLiteral("insert into tbl_jz_kdbhsyb (nlxbh, strkdh, nbhIndex, strbhname, dtkssj, dtjssj, nbossbz, "
                           "nztbz, nxtlbIndex, strname, strzjhm, fjg, nfs, nbjsbjf, nddrs, strbmmc) "
                           "select 1, ?, nbhIndex, strbhname, ?, ?, 0, 0, 1, '王五', ?, ?, ?, ?, 1, strbmmc "
                           "from tbl_base_bhsz where strbhname=? and nxtlbIndex=1"),
            {bill, start, end, idNumber, price, rateMode, noCharge, room});
        Run(QStringLiteral("update tbl_base_bhsz set nbhzt=1, strkdh=? where strbhname=? and nxtlbIndex=1"),
            {bill, room});
    }
};

// A room of a registration, as the check-in lists it.
inline CRoomRegItem Room(RoomsDesk& desk, const QString& room, double price, int rateMode, const QDateTime& start,
                         const QDateTime& end)
{
    CRoomRegItem item;
    item.m_nRoomIndex = desk.RoomIndex(room);
    item.m_strRoomNo = room;
    item.m_fPrice = price;
    item.m_nRateMode = rateMode;
    item.m_dtStart = start;
    item.m_dtEnd = end;
    item.m_strGuestName = QStringLiteral("赵六");
    item.m_strIdType = QStringLiteral("身份证");
    item.m_strIdNumber = QStringLiteral("110101199006120018");
    item.m_strDeptName = QStringLiteral("客房部");
    return item;
}

// The engine's name as a test name (testsupport::EngineParamName).
inline std::string EngineTestName(const ::testing::TestParamInfo<Engine>& info)
{
    return testsupport::EngineParamName(info);
}

} // namespace roomstest
