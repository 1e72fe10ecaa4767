/*
 * Lists members of one grade or of all grades and exports the list. The first show fills the grade
 * combo, whose item data is the grade id, with 0 for all. OnQuery takes that id and hands
 * PressReadNotice a read that runs apart from the window and adds one row of text per member.
 * OnExport works on whatever rows the list holds at that moment.
 */
#include "DlgHyyejf.h"

#include "MemberExport.h"
#include "MemberRecords.h"
#include "MemberScreens.h"

#include <common/AppContext.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/Money.h>
#include <platform/MoneyWhole.h>
#include <platform/PressReadNotice.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

CDlgHyyejf::CDlgHyyejf(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("186"));
    setWindowTitle(QStringLiteral("会员信息"));
    m_comboGrade = platform::NumberedDropList(this, 1105);
    m_list = platform::NumberedList(this, 1104,
                                    {{QStringLiteral("会员编号"), 200},
                                     {QStringLiteral("会员姓名"), 120},
                                     {QStringLiteral("会员简拼"), 120},
                                     {QStringLiteral("会员性别"), 120},
                                     {QStringLiteral("出生年月"), 120},
                                     {QStringLiteral("移动电话"), 120},
                                     {QStringLiteral("联系电话"), 120},
                                     {QStringLiteral("会员积分"), 120},
                                     {QStringLiteral("卡上金额"), 120},
                                     {QStringLiteral("会员等级"), 120},
                                     {QStringLiteral("证件号码"), 120},
                                     {QStringLiteral("备注"), 120},
                                     {QStringLiteral("加入时间"), 120}});
    QPushButton* query = platform::NumberedButton(this, 1079, QStringLiteral("查询"));
    QPushButton* exportButton = platform::NumberedButton(this, 1107, QStringLiteral("导出"));
    connect(query, &QPushButton::clicked, this, &CDlgHyyejf::OnQuery);
    connect(exportButton, &QPushButton::clicked, this, &CDlgHyyejf::OnExport);
    // Given both buttons, so that neither a second query nor an export can start while the list is
    // only partly filled.
    m_reading = new platform::PressReadNotice(this, query, {exportButton});

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("会员等级"), this));
    top->addWidget(m_comboGrade);
    top->addStretch();
    top->addWidget(query);
    top->addWidget(exportButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_reading);
    layout->addWidget(m_list, 1);
    resize(900, 480);

    // OnOK is empty, so Enter does not close the dialog, as QDialog would by default. Escape
    // rejects it.
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
}

void CDlgHyyejf::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog gets a show event each time it is shown. Filling the combo again would lose the
    // chosen grade.
    if (!m_initialised)
        OnInitDialog();
}

void CDlgHyyejf::OnInitDialog()
{
    // The slot is public and may be called before the first show, so it guards itself as well as
    // showEvent does.
    if (m_initialised)
        return;
    m_initialised = true;
    m_comboGrade->clear();
    // The entry for all grades goes in first and is selected, so a query works even before the
    // grades have arrived. Its data 0 is what OnQuery takes as no filter.
    m_comboGrade->addItem(QStringLiteral("所有等级"), 0);
    m_comboGrade->setCurrentIndex(0);
    members::FillGrades(m_comboGrade);
}

void CDlgHyyejf::OnQuery()
{
    // The grade id is captured by value on the window's thread. The read must not touch the combo
    // or other widgets, since it runs on another thread.
    m_reading->FillList(
        m_list,
        std::make_shared<varnik::OpeningResult>(
            &g_memberGlobal,
            [gradeId = m_comboGrade->currentData().toInt()](CADODatabase& db, varnik::ResultRows& rows) {
                // The grades are read once into a map, so naming the grade of a member needs no
                // query per row.
                std::map<int, QString> gradeNames;
                for (const members::MemberGrade& grade : members::ReadGrades(db))
                    gradeNames[grade.id] = grade.name;
                CADORecordset rs(&db);
                // The columns the list shows; never the photo.
                const QString select = QStringLiteral(
                    "select nMemberID, strMemberNumber, strMemberName, strMemberJP, strMemberSex, dtAddTime, "
                    "strmobphone, strLinkPhone, fIntegral, fRemainMoney, iMemberGradeID, strCardNumber, strBeiZhu, "
                    "jiarudatetime from tbl_Member_Manage");
                // The id is bound as a parameter. 0 selects every member, and so does a combo
                // without a current item, because an invalid QVariant converts to 0.
                if (gradeId > 0)
                    varnik::OpenOrFail(rs, select + QStringLiteral(" where iMemberGradeID=? order by nMemberID"),
                                       {gradeId});
                else
                    varnik::OpenOrFail(rs, select + QStringLiteral(" order by nMemberID"));
                // Gives the day without the time. An invalid QDateTime formats as an empty string,
                // so a missing date leaves its cell blank.
                const auto date = [&rs](const char* column) {
                    return rs.FieldODT(QLatin1String(column)).toString(QStringLiteral("yyyy-MM-dd"));
                };
                for (; !rs.IsEOF(); rs.MoveNext()) {
                    // A grade id that is not in the grade table is no error: the member is still
                    // listed, with an empty grade cell.
                    const auto grade = gradeNames.find(rs.FieldInt(QStringLiteral("iMemberGradeID")));
                    // The thirteen cells must stay in the order of the headings in the
                    // constructor. dtAddTime fills 出生年月, while 加入时间 comes from jiarudatetime.
                    rows.Add({{rs.FieldString(QStringLiteral("strMemberNumber")),
                               rs.FieldString(QStringLiteral("strMemberName")),
                               rs.FieldString(QStringLiteral("strMemberJP")),
                               rs.FieldString(QStringLiteral("strMemberSex")), date("dtAddTime"),
                               rs.FieldString(QStringLiteral("strmobphone")),
                               rs.FieldString(QStringLiteral("strLinkPhone")),
                               // Points and balance in whole numbers, as this list prints them.
                               money::FormatWhole(rs.FieldFloat(QStringLiteral("fIntegral"))),
                               money::FormatWhole(rs.FieldFloat(QStringLiteral("fRemainMoney"))),
                               grade == gradeNames.end() ? QString() : grade->second,
                               rs.FieldString(QStringLiteral("strCardNumber")),
                               rs.FieldString(QStringLiteral("strBeiZhu")), date("jiarudatetime")}});
                }
            },
            // Every member of the venue.
            CGlobal::ReadSize::Long));
}

void CDlgHyyejf::OnExport()
{
    members::ExportList(this, QStringLiteral("会员信息表"), *m_list);
}

void CDlgHyyejf::OnCancel()
{
    reject();
}
