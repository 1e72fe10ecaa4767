#pragma once
// The sample venue opened as the front desk opens it, for the contract
// companies and reservations: account 1 ("admin") at the desk, the server
// clock fixed at kNow (SQLite), and helpers that write the rows a test
// starts from.

#include "../FrontDeskInstallation.h"

#include <TestSupport.h>

#include <Tablor/ADORecordset.h>

#include <QDateTime>

// 14:00 on a working day, after the default day start of 09:00:00.
inline const QDateTime kNow(QDate(2026, 5, 12), QTime(14, 0, 0));

class ReservationsDesk : public FrontDeskInstallation {
public:
    // The sample venue of `venueKind` on `engine`, without its contract
    // companies unless kept; false when the engine is not available here.
    bool Make(testsupport::Engine engine, int venueKind, bool keepSampleCompanies = false)
    {
        if (!FrontDeskInstallation::Make({engine, venueKind, true}, kNow))
            return false;
        if (!keepSampleCompanies) {
            Run(QStringLiteral("delete from tbl_base_xydwjg"));
            Run(QStringLiteral("delete from tbl_base_xydw"));
        }
        return true;
    }

    // An account of `login` holding no rights; its nzhindex.
    int AddAccount(const QString& login)
    {
        Run(QStringLiteral("insert into tbl_system_zhm (strdlzh, strdlkl, strName, strqx) values (?, '', ?, '')"),
            {login, login});
        return Count(QStringLiteral("select nzhindex from tbl_system_zhm where strdlzh=?"), {login});
    }

    // Inserts a company and returns its id.
    int AddCompany(const QString& agreementNumber, const QString& name, const QString& enteredBy = QStringLiteral("admin"))
    {
        CADORecordset rs(Db());
        rs.Open(QStringLiteral("select * from tbl_base_xydw where nxydwsy=NULL"));
        rs.AddNew();
        rs.SetField(QStringLiteral("strxyh"), agreementNumber);
        rs.SetField(QStringLiteral("strxydw"), name);
        for (const char* column : {"strfx", "strxyj", "strlxr", "strlxdh", "strCz", "strdz"})
            rs.SetField(QLatin1String(column), QStringLiteral(""));
        rs.SetField(QStringLiteral("strdlzh"), enteredBy);
        rs.Update();
        return rs.FieldInt(QStringLiteral("nxydwsy"));
    }

    void AddPrice(int companyId, int roomType, double price, double rebate)
    {
        Run(QStringLiteral("insert into tbl_base_xydwjg (nxydwsy, nlxbh, fxyjg, ffdje) values (?, ?, ?, ?)"),
            {companyId, roomType, price, rebate});
    }

    // The id of a number of the venue kind.
    int NumberId(const QString& name, int venueKind)
    {
        return Count(QStringLiteral("select nbhIndex from tbl_base_bhsz where strbhname=? and nxtlbIndex=?"),
                     {name, venueKind});
    }

    // Inserts a reservation and returns its id.
    int AddReservation(const QString& number, int venueKind, const QString& reserver, const QDateTime& start,
                       const QDateTime& end, int state = 0)
    {
        CADORecordset rs(Db());
        rs.Open(QStringLiteral("select * from tbl_yd_ydb where nydsy=NULL"));
        rs.AddNew();
        rs.SetField(QStringLiteral("dtydsj"), kNow);
        rs.SetField(QStringLiteral("DateKssj"), start);
        rs.SetField(QStringLiteral("dtblsj"), end);
        rs.SetField(QStringLiteral("nbhIndex"), NumberId(number, venueKind));
        rs.SetField(QStringLiteral("strbhname"), number);
        rs.SetField(QStringLiteral("strydr"), reserver);
        rs.SetField(QStringLiteral("strlxfs"), QStringLiteral(""));
        rs.SetField(QStringLiteral("nzt"), state);
        rs.SetField(QStringLiteral("nxtlbIndex"), venueKind);
        rs.SetField(QStringLiteral("strdlzh"), QStringLiteral("clerk"));
        rs.SetField(QStringLiteral("nxydwsy"), 0.0);
        rs.SetField(QStringLiteral("strxydw"), QStringLiteral(""));
        rs.SetField(QStringLiteral("nkrlx"), 0.0);
        rs.Update();
        return rs.FieldInt(QStringLiteral("nydsy"));
    }

    // The operation log's texts, oldest first.
    QStringList LogTexts()
    {
        QStringList texts;
        CADORecordset rs(Db());
        rs.Open(QStringLiteral("select strsj from tbl_system_logm order by nrzsy"));
        for (; !rs.IsEOF(); rs.MoveNext())
            texts << rs.FieldString(0);
        return texts;
    }
};

#define RESERVATIONS_ENGINES(Suite) INSTANTIATE_ON_BOTH_ENGINES(Suite)
