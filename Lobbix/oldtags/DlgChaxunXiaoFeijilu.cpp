/*
 * Shows the consumption lines of one bill in a list of thirteen columns. The first show starts
 * OnInitDialog, which passes the bill's id to a background read; ReadLines turns each record into
 * a row of texts, calculates its amount and looks up the names behind four keys, and the list
 * fills when the read is done. m_strBillId has to be set before the dialog is shown, because the
 * id is copied when the read starts and a later change does not reach it.
 */
#include "DlgChaxunXiaoFeijilu.h"

#include "OldTagQueries.h"

#include <common/AppContext.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/Money.h>
#include <platform/OpeningReadControls.h>

#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Gives the first column of the first row found for `id`. A query that does not open or finds no
// row gives an empty text, so a line whose employee, user, station or department is gone still
// appears, with that cell blank.
QString LookUpText(CADODatabase& db, const QString& sql, int id)
{
    CADORecordset rs(&db);
    if (!rs.Open(sql, {id}) || rs.IsEOF())
        return QString();
    return rs.FieldString(0);
}

// The lines of `bill`, each with the names its keys point to.
void ReadLines(CADODatabase& db, const QString& bill, varnik::ResultRows& rows)
{
    CADORecordset rs(&db);
    varnik::OpenOrFail(rs,
                       QStringLiteral("SELECT * FROM tbl_Guest_ConsumeList WHERE strKaiDanbxID=? order by "
                                      "dtRecordTime, strG_CL_ID"),
                       {bill});
    // The cells are added in the order of the headings in the constructor, so a column added or
    // moved there needs the same change here. Each line costs four more queries on the same
    // connection.
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // These four are held as numbers because they are both shown and passed to LineValue,
        // which takes the count before the member factor, unlike the order of the columns.
        const double price = rs.FieldFloat(QStringLiteral("fUnitPrice"));
        const double itemFactor = rs.FieldFloat(QStringLiteral("fspzhkou"));
        const double memberFactor = rs.FieldFloat(QStringLiteral("fhuiyuanzhekou"));
        const double count = rs.FieldFloat(QStringLiteral("fCount"));
        rows.Add({
            {rs.FieldString(QStringLiteral("strCommodityName")), money::Format(price), money::Format(itemFactor),
             money::Format(memberFactor), money::Format(count),
             money::Format(oldtags::LineValue(price, itemFactor, count, memberFactor)),
             rs.FieldInt(QStringLiteral("nzhengsong")) == 1 ? QStringLiteral("赠送") : QString(),
             money::Format(rs.FieldFloat(QStringLiteral("fzuidixiaofei"))),
             rs.FieldODT(QStringLiteral("dtRecordTime")).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
             LookUpText(db, QStringLiteral("select stryuangongid from tbl_Employee_Manage where nEmployeeID=?"),
                        rs.FieldInt(QStringLiteral("nEmployeeID"))),
             LookUpText(db, QStringLiteral("select strLoginName from tbl_System_User where nUserID=?"),
                        rs.FieldInt(QStringLiteral("nUserID"))),
             LookUpText(db, QStringLiteral("select strTollStationName from tbl_TollStation where nTollStationID=?"),
                        rs.FieldInt(QStringLiteral("nTollStationID"))),
             LookUpText(db, QStringLiteral("select strbumenname from tbl_bumen_jiesuan where nbumenid=?"),
                        rs.FieldInt(QStringLiteral("nbumenid")))},
            0});
    }
}

} // namespace

CDlgChaxunXiaoFeijilu::CDlgChaxunXiaoFeijilu(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("165"));
    setWindowTitle(QStringLiteral("查询消费纪录"));
    m_list = platform::NumberedList(this, 1057,
                                    {{QStringLiteral("项目名称"), 120},
                                     {QStringLiteral("单价"), 100},
                                     {QStringLiteral("折扣"), 100},
                                     {QStringLiteral("会员折扣"), 100},
                                     {QStringLiteral("数量"), 100},
                                     {QStringLiteral("金额"), 100},
                                     {QStringLiteral("类型"), 100},
                                     {QStringLiteral("最低消费"), 100},
                                     {QStringLiteral("时间"), 130},
                                     {QStringLiteral("服务员"), 100},
                                     {QStringLiteral("记录人员"), 120},
                                     {QStringLiteral("消费终端"), 100},
                                     {QStringLiteral("结算部门"), 100}});
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { reject(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    resize(900, 420);
}

void CDlgChaxunXiaoFeijilu::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog hidden and shown again keeps its lines: the flag lets the read start from here
    // once.
    if (!m_initialised)
        OnInitDialog();
}

void CDlgChaxunXiaoFeijilu::OnOK()
{
}

void CDlgChaxunXiaoFeijilu::OnInitDialog()
{
    m_initialised = true;
    m_list->clear();
    platform::FillListWhenRead(
        m_list, std::make_shared<varnik::OpeningResult>(
                    &g_mainGlobal, [bill = m_strBillId](CADODatabase& db, varnik::ResultRows& rows) {
                        ReadLines(db, bill, rows);
                    }));
}
