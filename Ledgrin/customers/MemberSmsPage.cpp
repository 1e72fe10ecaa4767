#include <customers/MemberSmsPage.h>

#include <customers/BulkSms.h>
#include <customers/DlgSendMsg.h>

#include <pages/BackgroundRead.h>

#include <Tablor/ADODatabase.h>
#include <Varnik/QueryResult.h>
#include <Varnik/ResultReader.h>

#include <platform/DialogControls.h>
#include <platform/ExcelExport.h>
#include <platform/LongTask.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/ResultList.h>
#include <platform/RowList.h>
#include <platform/RowResult.h>

#include <QComboBox>
#include <functional>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace customers {

CMemberSmsPage::CMemberSmsPage(const CustomerContext& context, int dialogId, int comboId, const QString& comboLabel,
                               const QString& thirdColumn, const QString& exportThird, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_exportThird(exportThird)
{
    setObjectName(QString::number(dialogId));
    m_combo = platform::NumberedDropList(this, comboId);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(comboLabel, this));
    top->addWidget(m_combo);
    const std::pair<int, const char*> buttons[] = {
        {1015, "查询"}, {1014, "导出"}, {1006, "全选"}, {1007, "全不选"}, {1016, "发送短信"}};
    for (const auto& [id, caption] : buttons) {
        QPushButton* button = platform::NumberedButton(this, id, QString::fromUtf8(caption));
        top->addWidget(button);
        switch (id) {
        case 1015: connect(button, &QPushButton::clicked, this, &CMemberSmsPage::OnQuery); break;
        case 1014: connect(button, &QPushButton::clicked, this, &CMemberSmsPage::OnExport); break;
        case 1006: connect(button, &QPushButton::clicked, this, &CMemberSmsPage::OnSelectAll); break;
        case 1007: connect(button, &QPushButton::clicked, this, &CMemberSmsPage::OnSelectNone); break;
        default: connect(button, &QPushButton::clicked, this, &CMemberSmsPage::OnSendSms); break;
        }
    }
    top->addStretch(1);
    m_List = platform::NumberedRowList(this, 1069,
                                       {{QStringLiteral("姓名"), 200},
                                        {QStringLiteral("编号"), 100},
                                        {thirdColumn, 100},
                                        {QStringLiteral("手机"), 100}});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_List, 1);
    // Every member's row has a check box and carries its key.
    m_List->Rows()->SetCheckable(true);
    m_rows = new platform::ResultList(m_List, kPageRows);
}

void CMemberSmsPage::keyPressEvent(QKeyEvent* event)
{
    // Enter and Esc never close a page.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)
        return;
    QWidget::keyPressEvent(event);
}

std::vector<QStringList> CMemberSmsPage::ListTexts() const
{
    return m_List->AllTexts();
}

void CMemberSmsPage::SetRowChecked(int row, bool checked)
{
    m_List->SetChecked(row, checked);
}

void CMemberSmsPage::ForEachRow(const std::function<void(const QStringList& cells, bool checked)>& take,
                                bool unfetched)
{
    QStringList cells;
    m_List->Rows()->ForEachRow(0, -1, [&](int row, const platform::TextRow& texts) {
        // The row that says the list is incomplete is no member.
        if (m_List->Rows()->IsNote(row))
            return;
        cells.clear();
        for (int c = 0; c < 4; ++c)
            cells << texts.cells.value(c);
        take(cells, m_List->IsChecked(row));
    });
    // The rest of the same result.
    if (unfetched)
        m_rows->ForEachRowNotShown([&](const platform::TextRow& row) { take(row.cells, m_allChecked); });
}

void CMemberSmsPage::ForEachCheckedNumber(const std::function<void(const QString&)>& take)
{
    // Members not shown yet are checked only after 全选.
    ForEachRow(
        [&take](const QStringList& cells, bool checked) {
            if (checked && !cells.value(3).isEmpty())
                take(cells[3]);
        },
        m_allChecked);
}

void CMemberSmsPage::ForEachCheckedMember(const std::function<void(const QString& name, const QString& field)>& take)
{
    ForEachRow(
        [&take](const QStringList& cells, bool checked) {
            if (checked && !cells.value(3).isEmpty())
                take(cells.value(0), cells[3]);
        },
        m_allChecked);
}

QStringList CMemberSmsPage::CheckedNumbers()
{
    QStringList numbers;
    ForEachCheckedNumber([&numbers](const QString& number) { numbers << number; });
    return numbers;
}

void CMemberSmsPage::OnQuery()
{
    m_allChecked = false;
    m_List->Rows()->SetNewRowsChecked(false);
    // The previous result is let go (its read stops) before the list is refilled.
    m_rows->Clear();
    m_List->Rows()->Clear();
    const std::optional<MemberList> query = m_context.MemberDb() ? ListToRead() : std::nullopt;
    if (!query)
        return;
    m_rows->Show(std::make_unique<varnik::QueryResult>(
        m_context.memberGlobal, [list = *query](CADODatabase& db, varnik::ResultRows& rows) {
            ReadMemberList(db, list.members, list.cells, rows, kPageRows);
        }));
}

bool CMemberSmsPage::FetchMore()
{
    return m_rows->FetchMore();
}

void CMemberSmsPage::WaitForQueryRead() const
{
    m_rows->WaitForRead();
}

void CMemberSmsPage::OnSelectAll()
{
    m_allChecked = true;
    m_List->Rows()->SetAllChecked(true);
    m_List->Rows()->SetNewRowsChecked(true);
}

void CMemberSmsPage::OnSelectNone()
{
    m_allChecked = false;
    m_List->Rows()->SetAllChecked(false);
    m_List->Rows()->SetNewRowsChecked(false);
}

void CMemberSmsPage::OnExport()
{
    // Every member of the query's result, not only the pages scrolled to:
    // what the list shows or will show, written off the UI thread as the
    // result's read gives its rows, with no read of its own.
    const QStringList headers{QStringLiteral("姓名"), QStringLiteral("卡号"), m_exportThird, QStringLiteral("手机")};
    const platform::RowResult* result = m_rows->Result();
    std::optional<CAdoError> failure;
    platform::RunLongTask(this, QStringLiteral("正在导出……"), [&](platform::LongTask& task) {
        Sablune::Application excel;
        if (!excel.CreateDispatch(QStringLiteral("Excel.Application")))
            return;
        excel.SetVisible(true);
        Sablune::Workbooks books = excel.GetWorkbooks();
        Sablune::Workbook book = books.Add();
        Sablune::Worksheets sheets = book.GetWorksheets();
        Sablune::Worksheet sheet = sheets.Add();
        sheet.WriteRowsInOrder();
        auto write = [&sheet](const QString& cell, const QString& text) {
            Sablune::Range range = sheet.GetRange(cell);
            range.SetValue(text);
            range.ReleaseDispatch();
        };
        write(QStringLiteral("C1"), QStringLiteral("'会员消费表"));
        for (int c = 0; c < 4; ++c)
            write(QString(QChar(u'A' + c)) + QStringLiteral("4"), headers[c]);
        int r = 0;
        // False once the export was cancelled.
        auto put = [&](const QStringList& cells) {
            const QString row = QString::number(5 + r++);
            write(QStringLiteral("A") + row, cells.value(0));
            for (int c = 1; c < 4; ++c)
                write(QString(QChar(u'A' + c)) + row, u'\'' + cells.value(c));
            constexpr int kRowsBetweenLooks = 256;
            if (r % kRowsBetweenLooks == 0)
                task.SetDone(r);
            return !task.Cancelled();
        };
        // A result whose read failed lets go of the workbook unwritten.
        if (result) {
            varnik::ResultReader rows(*result, [&task] { return task.Cancelled(); });
            try {
                CancelOnFailure(task, [&] {
                    platform::TextRow row;
                    while (rows.Next(row) && put(row.cells)) {
                    }
                });
            } catch (const CAdoError& error) {
                failure = error;
            }
        }
        sheet.ReleaseDispatch();
        sheets.ReleaseDispatch();
        book.ReleaseDispatch();
        books.ReleaseDispatch();
        excel.ReleaseDispatch();
    });
    if (failure)
        ::MessageBox(this, ReadFailureBoxText(QStringLiteral("导出"), *failure), ReadFailureCaption(),
                     MB_OK | MB_ICONERROR);
}

QString CMemberSmsPage::PartReadSendQuestion(qint64 numbers)
{
    return QStringLiteral("会员没有全部读出，短信只会发给已读出会员的%1个手机号码，没有读出的会员收不到。\n是否发送?")
        .arg(numbers);
}

void CMemberSmsPage::OnSendSms()
{
    CDlgSendMsg dialog;
    if (RunModal(dialog) != IDOK)
        return;
    // After 全选 the members not read yet are sent to as well: the whole
    // result is awaited first, so 取消 of that wait sends nothing.
    if (m_allChecked && !m_rows->AwaitEveryRow())
        return;
    // A result that could not be read whole reaches only the members read:
    // the text goes to them only once the operator has agreed to that.
    const platform::RowResult* result = m_rows->Result();
    if (m_allChecked && result && result->GetState() == platform::RowResult::State::Failed) {
        qint64 numbers = 0;
        ForEachCheckedNumber([&numbers](const QString& field) { numbers += MobileNumber(field) ? 1 : 0; });
        if (numbers == 0
            || ::MessageBox(this, PartReadSendQuestion(numbers), QStringLiteral("提示"), MB_YESNO) != IDYES)
            return;
    }
    // Batch by batch, so a million numbers are never held at once; each
    // member at the one number its field holds, those without one named.
    const MemberSmsOutcome outcome = SendMemberSms(
        [this](const std::function<void(const QString&, const QString&)>& take) { ForEachCheckedMember(take); },
        dialog.m_strText, m_context.MemberDb());
    const QString leftOut = LeftOutText(outcome);
    if (!leftOut.isEmpty())
        ::MessageBox(this, leftOut, QStringLiteral("提示"), MB_OK | MB_ICONWARNING);
}

} // namespace customers
