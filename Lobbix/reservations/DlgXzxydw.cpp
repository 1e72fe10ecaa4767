/*
 * Lets the user narrow a list of contract companies and take one of them. The first show puts the
 * filter members into the edits and runs a query; a query copies the edits back into the members
 * and starts a background read that replaces the rows. Each row carries the company's id as hidden
 * data beside its visible texts, and OnOK copies both into the result members just before
 * accepting. m_reading knows whether a read is under way, and OnOK refuses to choose until it is
 * over.
 */
#include "DlgXzxydw.h"

#include <common/AppContext.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/LikePattern.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>
#include <platform/OpeningReadControls.h>
#include <platform/PressReadNotice.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Declared sizes (GBK bytes) of the columns the filters are compared with.
constexpr int kAgreementNumberBytes = 100; // tbl_base_xydw.strxyh
constexpr int kCompanyNameBytes = 255;     // tbl_base_xydw.strxydw

} // namespace

CDlgXzxydw::CDlgXzxydw(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("294"));
    setWindowTitle(QStringLiteral("请选择协议单位"));

    m_editXyh = platform::NumberedEdit(this, 1281);
    m_editXydw = platform::NumberedEdit(this, 1282);
    // The limits count GBK bytes, in which a Chinese character takes two: the 100 bytes of the
    // agreement number hold 50 of them.
    platform::LimitGbkBytes(m_editXyh, kAgreementNumberBytes);
    platform::LimitGbkBytes(m_editXydw, kCompanyNameBytes);
    QPushButton* query = platform::NumberedButton(this, 1045, QStringLiteral("查询"));
    m_list = platform::NumberedList(this, 1283,
                                    {{QStringLiteral("协议号"), 100},
                                     {QStringLiteral("协议单位"), 220},
                                     {QStringLiteral("协议价格"), 240}});
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));

    auto* filters = new QGridLayout;
    filters->addWidget(new QLabel(QStringLiteral("协议号"), this), 0, 0);
    filters->addWidget(m_editXyh, 0, 1);
    filters->addWidget(new QLabel(QStringLiteral("协议单位"), this), 0, 2);
    filters->addWidget(m_editXydw, 0, 3);
    filters->addWidget(query, 0, 4);
    filters->setColumnStretch(3, 1);
    // Takes the two buttons to switch off during a read, so it is made after them, and before the
    // first OnQuery, which uses it. 放弃 is not handed over, so the picker can be closed while a
    // read runs.
    m_reading = new platform::PressReadNotice(this, query, {buttons.ok});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_reading);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons.layout);
    resize(600, 380);

    connect(query, &QPushButton::clicked, this, &CDlgXzxydw::OnQuery);
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgXzxydw::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &CDlgXzxydw::OnCancel);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnOK(); });
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
}

bool CDlgXzxydw::UpdateData(bool save)
{
    if (save) {
        m_strXyhFilter = m_editXyh->text();
        m_strXydwFilter = m_editXydw->text();
    } else {
        m_editXyh->setText(m_strXyhFilter);
        m_editXydw->setText(m_strXydwFilter);
    }
    return true;
}

void CDlgXzxydw::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgXzxydw::OnInitDialog()
{
    // A second call does nothing, so a caller may run this before the dialog is shown without
    // causing two queries.
    if (m_initialised)
        return;
    m_initialised = true;
    // Has to come before OnQuery, which starts by copying the edits into the members: filters set
    // by the opener would otherwise be overwritten by the still empty edits.
    UpdateData(false);
    OnQuery();
}

// Static and given its connection, so the background read can call it without reaching into a
// dialog. A type 标准间 at 288 adds "标准间:房价288.00;". A price whose type is not found keeps its entry
// with an empty name, and a price query that cannot be opened gives the same empty text as a
// company without prices.
QString CDlgXzxydw::PriceText(CADODatabase& main, int companyId)
{
    QString text;
    CADORecordset prices(&main);
    if (!prices.Open(QStringLiteral("SELECT * FROM tbl_base_xydwjg where nxydwsy=? order by nxydwjgsy"), {companyId}))
        return text;
    for (; !prices.IsEOF(); prices.MoveNext()) {
        QString typeName;
        CADORecordset type(&main);
        if (type.Open(QStringLiteral("SELECT * FROM tbl_base_leixing where nlxbh=?"),
                      {prices.FieldInt(QStringLiteral("nlxbh"))})
            && !type.IsEOF())
            typeName = type.FieldString(QStringLiteral("strlxname"));
        text += QStringLiteral("%1:房价%2;").arg(typeName, money::Format(prices.FieldFloat(QStringLiteral("fxyjg"))));
    }
    return text;
}

void CDlgXzxydw::OnQuery()
{
    UpdateData(true);
    // Read off the window's thread; the list shows what it showed until then.
    m_reading->FillList(
        m_list, std::make_shared<varnik::OpeningResult>(
                    &g_mainGlobal, [number = m_strXyhFilter, name = m_strXydwFilter](CADODatabase& db,
                                                                                      varnik::ResultRows& rows) {
                        CADORecordset rs(&db);
                        // Both patterns have to match. The doubled backslash reaches the server as
                        // a single one, the escape character for a literal % or _ in a pattern. A
                        // NULL in either column matches no pattern, so such a company is not
                        // listed.
                        varnik::OpenOrFail(rs,
                                           QStringLiteral("SELECT * FROM tbl_base_xydw where strxyh like ? escape '\\' "
                                                          "and strxydw like ? escape '\\' order by nxydwsy"),
                                           {tablor::LikePrefix(number), tablor::LikePrefix(name)});
                        for (; !rs.IsEOF(); rs.MoveNext()) {
                            const int id = rs.FieldInt(QStringLiteral("nxydwsy"));
                            // PriceText runs one query per company and one more per price row:
                            // three companies with two prices each cost 1 + 3 + 6 = 10 queries,
                            // one reason to keep this off the window's thread.
                            rows.Add({{rs.FieldString(QStringLiteral("strxyh")), rs.FieldString(QStringLiteral("strxydw")),
                                       PriceText(db, id)},
                                      id});
                        }
                    }));
}

int CDlgXzxydw::RowCount() const
{
    return m_list->topLevelItemCount();
}

void CDlgXzxydw::SelectRow(int row)
{
    // Qt tracks the current item and the selection separately, and OnOK reads the selection, so a
    // negative row clears both.
    m_list->setCurrentItem(row < 0 ? nullptr : m_list->topLevelItem(row));
    if (row < 0)
        m_list->clearSelection();
}

void CDlgXzxydw::OnOK()
{
    // Enter while the list is read: nothing is chosen from the list being replaced.
    if (m_reading->Reading())
        return;
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        MessageBox(this, QStringLiteral("请选择协议单位"), QStringLiteral("提示"), MB_OK);
        return;
    }
    const QTreeWidgetItem* row = selected.front();
    // The id comes from the hidden data of column 0, the texts from columns 1 and 2, so the column
    // order here must follow the rows built in OnQuery. The early returns above leave the result
    // members untouched.
    m_nXydwsy = row->data(0, Qt::UserRole).toInt();
    m_strXydw = row->text(1);
    m_strPriceText = row->text(2);
    accept();
}

void CDlgXzxydw::OnCancel()
{
    reject();
}
