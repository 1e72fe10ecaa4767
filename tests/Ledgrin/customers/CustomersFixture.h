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
    testsupport::ExpectGoldenText(Joined(rows), QStringLiteral(CUSTOMERS_GOLDEN_DIR "/%1.txt").arg(name),
                                  "CUSTOMERS_UPDATE_GOLDEN");
}

} // namespace customerstest
