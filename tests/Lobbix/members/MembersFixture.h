#pragma once
// The sample hand-tag venue opened as the front desk opens it, for the
// member screens: members 80001 (张三, grade 金卡, 1500.00, 120 points) and
// 80002 (李四, grade 银卡, 620.50, 40 points), both with the password
// "123456"; the receipt printer is a file; no card reader answers.

#include "../FrontDeskInstallation.h"
#include <Installation.h>
#include <TestSupport.h>

#include <members/MemberPostings.h>

#include <Tablor/ADORecordset.h>
#include <Tablor/ServerClock.h>
#include <Varnik/Global.h>

#include <platform/DateTime.h>
#include <platform/Gbk.h>
#include <platform/MessageBox.h>

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace memberstest {

using testsupport::Engine;

// The fixed server time on SQLite.
inline const QDateTime kNow(QDate(2026, 5, 1), QTime(14, 0, 0));

class MemberInstallation : public FrontDeskInstallation {
public:
    bool Make(Engine engine)
    {
        if (!FrontDeskInstallation::Make({engine, 2, true}, kNow))
            return false;
        CLobbixApp& app = App();
        app.m_nMemberCardKind = 0;
        app.m_nMemberCardCode = 7;
        app.m_strCardReaderPort = Folder() + QStringLiteral("/no-card-reader");
        app.m_strReceiptTitle1 = QStringLiteral("样板浴场");
        app.m_strReceiptTitle2 = QString();
        app.m_strReceiptFooter1 = QString();
        app.m_strReceiptFooter2 = QString();
        UseReceiptFile();
        return true;
    }

    // Every row of a query as FrontDeskInstallation::Rows shows them, on the
    // member database unless given.
    QStringList Rows(const QString& sql, const QVariantList& params = {}, CADODatabase* db = nullptr)
    {
        return FrontDeskInstallation::Rows(sql, params, db ? db : MemberDb());
    }
    QStringList MainRows(const QString& sql, const QVariantList& params = {}) { return Rows(sql, params, Db()); }
    int MemberCount(const QString& sql, const QVariantList& params = {}) { return Count(sql, params, MemberDb()); }

    // "balance|points|virtual|uses" of a member.
    QString Member(const QString& number)
    {
        return Rows(QStringLiteral("select fRemainMoney,fIntegral,fxncz,nyxcs from tbl_Member_Manage "
                                   "where strMemberNumber=?"),
                    {number})
            .join(QString());
    }

    void SetMember(const QString& number, double remain, double points, double virtualValue, int uses = 0)
    {
        Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=?,fIntegral=?,fxncz=?,nyxcs=? "
                           "where strMemberNumber=?"),
            {remain, points, virtualValue, uses, number}, MemberDb());
    }

    // The desk of the logged-in administrator at the server's time.
    members::MemberDesk Desk()
    {
        members::MemberDesk desk;
        desk.account = 1;
        desk.operatorName = QStringLiteral("admin");
        desk.venueKind = 2;
        desk.venueName = App().m_strVenueName;
        desk.now = App().ServerNow();
        return desk;
    }
};

using testsupport::Edit;

inline QPushButton* Button(QDialog& dlg, int id)
{
    return dlg.findChild<QPushButton*>(QString::number(id));
}

// Types into an edit as the operator does, keystroke by keystroke.
inline void Type(QLineEdit* edit, const QString& text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

inline std::string Name(const ::testing::TestParamInfo<Engine>& info)
{
    return testsupport::EngineParamName(info);
}

} // namespace memberstest
