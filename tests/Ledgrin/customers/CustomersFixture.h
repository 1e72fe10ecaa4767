#pragma once
// The customer centre on a back office (both contexts open, as account 1),
// with a customer context whose workstation clock is fixed, and helpers
// that add grades, members, card movements and spending records to the
// member database.

#include "../BackOfficeFixture.h"

#include <customers/CustomerContext.h>

#include <platform/DateTime.h>

#include <QFile>

#include <gtest/gtest.h>

namespace customerstest {

using testsupport::At;
using testsupport::Choose;
using testsupport::Engine;
using testsupport::Joined;

// Runs a statement on the member database; fails the test when it fails.
inline void RunMember(const QString& sql, const QVariantList& params = {})
{
    platform::MessageBoxScript boxes;
    CADORecordset rs(g_memberGlobal.GetConnection());
    EXPECT_EQ(rs.Open(sql, params), 1) << sql.toStdString();
}

inline int CountMember(const QString& sql, const QVariantList& params = {})
{
    CADORecordset rs(g_memberGlobal.GetConnection());
    return rs.Open(sql, params) && !rs.IsEOF() ? rs.FieldInt(0) : -1;
}

// Adds a member and returns its id; an empty birthday text leaves it NULL.
inline int AddMember(const QString& name, const QString& number, const QString& mobile, double balance = 0.0,
                     const QVariant& grade = 1, const char* birthday = "", double points = 0.0)
{
    CADORecordset rs(g_memberGlobal.GetConnection());
    rs.Open(QStringLiteral("select * from tbl_Member_Manage where nMemberID=NULL"));
    rs.AddNew();
    rs.SetField(QStringLiteral("strMemberName"), name);
    rs.SetField(QStringLiteral("strMemberNumber"), number);
    rs.SetField(QStringLiteral("strmobphone"), mobile);
    rs.SetField(QStringLiteral("fRemainMoney"), balance);
    rs.SetField(QStringLiteral("fIntegral"), points);
    if (!grade.isNull())
        rs.SetField(QStringLiteral("iMemberGradeID"), grade.toInt());
    if (*birthday)
        rs.SetField(QStringLiteral("dtAddTime"), At(birthday));
    rs.Update();
    return rs.FieldInt(QStringLiteral("nMemberID"));
}

// The mobile number of member i of AddMembers: 13900000001 and so on.
inline QString MemberMobile(int i) { return QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')); }

// Members 1..count in one transaction: name "会员i", number "M0001" and so
// on, mobile MemberMobile(i) (none for member `withoutMobile`), grade 1, or
// 1 and 2 by turns when `twoGrades`, and a photo of `photoBytes` bytes when
// above 0.
inline void AddMembers(int count, bool twoGrades = false, int photoBytes = 0, int withoutMobile = 0)
{
    CADODatabase& db = *g_memberGlobal.GetConnection();
    const QVariant photo =
        photoBytes > 0 ? QVariant(QByteArray(photoBytes, 'p')) : QVariant(QMetaType(QMetaType::QByteArray));
    db.RunInTransaction([&] {
        CADORecordset rs(&db);
        for (int i = 1; i <= count; ++i)
            rs.Execute(QStringLiteral("insert into tbl_Member_Manage (strMemberName, strMemberNumber, strmobphone, "
                                      "fRemainMoney, iMemberGradeID, binMemberPic) values (?, ?, ?, 0, ?, ?)"),
                       {QStringLiteral("会员%1").arg(i), QStringLiteral("M%1").arg(i, 4, 10, QLatin1Char('0')),
                        i == withoutMobile ? QString() : MemberMobile(i), twoGrades ? 1 + i % 2 : 1, photo});
    });
}

inline void AddGrade(int id, const QString& name)
{
    RunMember(QStringLiteral("insert into tbl_MemberGrade_Manage (nMemberGradeID, strMemberGradeName) values (?, ?)"),
              {id, name});
}

class CustomersTest : public ::testing::TestWithParam<Engine> {
protected:
    CustomersTest()
        : m_office(GetParam())
    {
    }
    void SetUp() override
    {
        if (!m_office.Available())
            GTEST_SKIP() << "no database for this engine";
        m_context.report.mainGlobal = &g_mainGlobal;
        m_context.report.shiftStart = QStringLiteral("09:00:00");
        m_context.report.programFolder = m_office.Installation().Folder();
        m_context.report.workstationNow = [] { return At("2026-05-11 08:30:00"); };
        m_context.memberGlobal = &g_memberGlobal;
    }

    backoffice::BackOffice m_office;
    customers::CustomerContext m_context;
};

// The customer centre with two member grades: 1 金卡 and 2 银卡.
class GradedCustomersTest : public CustomersTest {
protected:
    void SetUp() override
    {
        CustomersTest::SetUp();
        if (IsSkipped())
            return;
        AddGrade(1, QStringLiteral("金卡"));
        AddGrade(2, QStringLiteral("银卡"));
    }
};

// Compares rows with golden/<name>.txt; CUSTOMERS_UPDATE_GOLDEN=1 writes
// the file instead.
inline void ExpectGolden(const std::vector<QStringList>& rows, const QString& name)
{
    testsupport::ExpectGoldenText(Joined(rows), testsupport::SourceDir() + QStringLiteral("/tests/Ledgrin/customers/golden/%1.txt").arg(name),
                                  "CUSTOMERS_UPDATE_GOLDEN");
}

} // namespace customerstest
