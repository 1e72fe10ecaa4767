/*
 * Lists the items of one consumption type with their prices and stock, and posts stock moves for
 * the selected one. Filling runs as a chain: the systems are read, then the types of the chosen
 * system, then the items, each step started by the one before. The move buttons all lead to
 * RunMove, which asks for the quantity, and for some moves the price, takes the time and posts
 * through m_presses. Each list row carries its item key, which is how a selection reaches the
 * moves and the price query.
 */
#include <stock/DlgJcKcsz.h>

#include <stock/DlgJcLrsl.h>
#include <stock/DlgKcCgjgcx.h>
#include <stock/DlgKcCgrklr.h>
#include <stock/StockQueries.h>

#include <pages/LedgrinApp.h>

#include <reports/ReportRows.h>

#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Tablor/LikePattern.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/OpeningRead.h>
#include <platform/OpeningReadControls.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Counted in GBK bytes, where a Chinese character takes two and an ASCII letter one: 25 Chinese
// characters or 50 letters fill the field.
constexpr int kJpBytes = 50;

} // namespace

CDlgJcKcsz::CDlgJcKcsz(bool wholeQuantities, QWidget* parent)
    : QWidget(parent)
    , m_bWholeQuantities(wholeQuantities)
{
    setObjectName(QStringLiteral("138"));
    m_cmbSystem = platform::NumberedDropList(this, 1008);
    m_cmbType = platform::NumberedDropList(this, 1029);
    m_editJp = platform::NumberedEdit(this, 1031);
    platform::LimitGbkBytes(m_editJp, kJpBytes);
    QPushButton* query = platform::NumberedButton(this, 1015, QStringLiteral("查询"));
    m_buttons.push_back(query);

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("系统"), this));
    filters->addWidget(m_cmbSystem);
    filters->addWidget(new QLabel(QStringLiteral("消费类型"), this));
    filters->addWidget(m_cmbType);
    filters->addWidget(new QLabel(QStringLiteral("简拼"), this));
    filters->addWidget(m_editJp);
    filters->addWidget(query);
    filters->addStretch(1);

    auto* moves = new QHBoxLayout;
    const std::pair<int, QString> moveButtons[] = {
        {1039, QStringLiteral("价格查询")}, {1035, QStringLiteral("采购入库")}, {1037, QStringLiteral("采购退货")},
        {1036, QStringLiteral("商品出库")}, {1038, QStringLiteral("商品回库")}, {1016, QStringLiteral("商品报废")}};
    for (const auto& [id, caption] : moveButtons) {
        QPushButton* button = platform::NumberedButton(this, id, caption);
        // Button() searches this vector, so a button has to be stored before the connect calls
        // below ask for it by number.
        m_buttons.push_back(button);
        moves->addWidget(button);
    }
    // The page has no export and no print: these stay hidden.
    for (const auto& [id, caption] : {std::pair{1014, QStringLiteral("导出")}, std::pair{1017, QStringLiteral("打印")}}) {
        QPushButton* button = platform::NumberedButton(this, id, caption);
        button->hide();
        m_buttons.push_back(button);
    }
    moves->addStretch(1);

    m_list = platform::NumberedList(this, 1034,
                                    {{QStringLiteral("项目"), 200},
                                     {QStringLiteral("简拼"), 80},
                                     {QStringLiteral("编码"), 100},
                                     {QStringLiteral("结算价格"), 80},
                                     {QStringLiteral("价格"), 80},
                                     {QStringLiteral("库存"), 80}});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addLayout(moves);
    layout->addWidget(m_list, 1);

    // The activated signal comes only from a choice by the user, not from filling or clearing the
    // list in code. That is why the fills carry their own follow-up step instead of relying on
    // these connections.
    connect(m_cmbSystem, &QComboBox::activated, this, &CDlgJcKcsz::OnSystemChanged);
    connect(m_cmbType, &QComboBox::activated, this, &CDlgJcKcsz::OnTypeChanged);
    // textEdited fires on every change the user types, so the list is read again at each keystroke
    // without pressing 查询.
    connect(m_editJp, &QLineEdit::textEdited, this, &CDlgJcKcsz::OnJpChanged);
    connect(query, &QPushButton::clicked, this, &CDlgJcKcsz::OnQuery);
    connect(Button(1039), &QPushButton::clicked, this, &CDlgJcKcsz::OnPriceQuery);
    connect(Button(1035), &QPushButton::clicked, this, &CDlgJcKcsz::OnPurchaseIn);
    connect(Button(1037), &QPushButton::clicked, this, &CDlgJcKcsz::OnPurchaseReturn);
    connect(Button(1036), &QPushButton::clicked, this, &CDlgJcKcsz::OnGoodsOut);
    connect(Button(1038), &QPushButton::clicked, this, &CDlgJcKcsz::OnGoodsBack);
    connect(Button(1016), &QPushButton::clicked, this, &CDlgJcKcsz::OnScrap);

    // The systems, then the types of the first, then its items, each once
    // the one before is read.
    platform::FillComboWhenRead(
        m_cmbSystem,
        varnik::OpeningRows(&g_mainGlobal, QStringLiteral("select * from tbl_dic_xtlb order by nxtlbIndex"), {},
                            {QStringLiteral("strxtlbname")}, QStringLiteral("nxtlbIndex")),
        [this] { OnSystemChanged(); },
        [this](const QString& failure) {
            // When the systems cannot be read the chain ends here, so the type list and the item
            // list show the failure too instead of just staying empty.
            platform::ShowComboReadFailure(m_cmbType, failure);
            platform::ShowListReadFailure(m_list, failure);
        });
}

// Finds a button by its object name, which must be its number as decimal text. An unknown number
// gives null, which callers here do not expect, so ask only for numbers created in the
// constructor.
QPushButton* CDlgJcKcsz::Button(int id) const
{
    for (QPushButton* button : m_buttons)
        if (button->objectName() == QString::number(id))
            return button;
    return nullptr;
}

// Returning without the base call leaves the event accepted, so it does not travel on to the
// parent window, where Enter or Esc could act.
void CDlgJcKcsz::keyPressEvent(QKeyEvent* event)
{
    // Enter and Esc never close a page.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)
        return;
    QWidget::keyPressEvent(event);
}

// Calls `filled` once the types of the chosen system are in the list. With no system selected it
// is called at once on the emptied list, so that the follow-up step still runs and clears the
// items. When the read fails the item list shows the failure.
void CDlgJcKcsz::FillTypes(std::function<void()> filled)
{
    m_cmbType->clear();
    if (m_cmbSystem->currentIndex() < 0) {
        filled();
        return;
    }
    const QString sql = QStringLiteral("select * from tbl_base_xflx where nxtlbIndex=? order by nxfIndex");
    platform::FillComboWhenRead(
        m_cmbType,
        varnik::OpeningRows(&g_mainGlobal, sql, {m_cmbSystem->currentData().toInt()}, {QStringLiteral("strxflxName")},
                            QStringLiteral("nxfIndex")),
        std::move(filled), [this](const QString& failure) { platform::ShowListReadFailure(m_list, failure); });
}

void CDlgJcKcsz::FillList()
{
    // The text is taken afresh at every fill, so a new type or system keeps the prefix already
    // typed.
    m_strJp = m_editJp->text();
    if (m_cmbType->currentIndex() < 0) {
        // No type: nothing to list, and no read of an earlier type shows.
        platform::ShowOpeningRead(m_list, nullptr, {});
        m_list->clear();
        return;
    }
    // The read gets the type, prefix and quantity format by value and its connection as a
    // parameter, so it touches neither the page nor its controls while it runs.
    auto read = std::make_shared<varnik::OpeningResult>(
        &g_mainGlobal, [type = m_cmbType->currentData().toInt(), jp = m_strJp,
                        whole = m_bWholeQuantities](CADODatabase& db, varnik::ResultRows& rows) {
            CADORecordset rs(&db);
            // Both values are bound, not pasted into the statement. The doubled backslash in the
            // source is a single one in the SQL, and it must remain the escape character that
            // LikePrefix writes.
            varnik::OpenOrFail(rs,
                               QStringLiteral("select * from tbl_base_xfxm where nxfIndex=? and strxmjp like ? "
                                              "escape '\\' order by nxfxmIndex"),
                               {type, tablor::LikePrefix(jp)});
            // The cells follow the order of the six list headings. The key given after them is the
            // one SelectedItem later takes from the row.
            for (; !rs.IsEOF(); rs.MoveNext())
                rows.Add({{rs.FieldString(QStringLiteral("strxfxmname")), rs.FieldString(QStringLiteral("strxmjp")),
                           rs.FieldString(QStringLiteral("strxmbh")),
                           reports::Amount(rs.FieldFloat(QStringLiteral("fcgjg"))),
                           reports::Amount(rs.FieldFloat(QStringLiteral("fjg"))),
                           stock::Quantity(rs.FieldFloat(QStringLiteral("fkcsl")), whole)},
                          rs.FieldInt(QStringLiteral("nxfxmIndex"))});
        });
    platform::FillListWhenRead(m_list, std::move(read));
}

void CDlgJcKcsz::OnSystemChanged()
{
    // The items wait for the types because FillList reads the current type, which belongs to the
    // new system only once that list is filled.
    FillTypes([this] { FillList(); });
}

void CDlgJcKcsz::OnTypeChanged()
{
    FillList();
}

void CDlgJcKcsz::OnJpChanged()
{
    FillList();
}

void CDlgJcKcsz::OnQuery()
{
    FillList();
}

// Gives the key of the first selected row, or tells the user to choose one and returns 0. Callers
// therefore just stop on 0, with no message of their own.
int CDlgJcKcsz::SelectedItem()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        ::MessageBox(this, QStringLiteral("请选择的项"), QStringLiteral("提示"), MB_OK);
        return 0;
    }
    return selected.front()->data(0, Qt::UserRole).toInt();
}

// Carries out one move in fixed stages: selected item, input dialog, time, posting, message.
// Leaving the dialog without OK or failing to read the time ends it before anything is posted.
void CDlgJcKcsz::RunMove(stock::StockOperation operation)
{
    const int itemId = SelectedItem();
    if (itemId == 0)
        return;
    CADODatabase* db = g_mainGlobal.GetConnection();
    // Price and quantity start at 0; for an operation that takes no price, only the quantity is
    // filled in below and the price stays 0.
    stock::StockMoveEntry entry{itemId, operation, 0.0, 0.0};
    if (stock::TakesPrice(operation)) {
        CDlgKcCgrklr dialog(this);
        // The price is read before the dialog is run, so it is in place when the user first sees
        // the form.
        dialog.ReadPrice(&g_mainGlobal, itemId);
        if (RunModal(dialog) != IDOK)
            return;
        entry.price = dialog.m_fPrice;
        entry.quantity = dialog.m_fQuantity;
    } else {
        CDlgJcLrsl dialog(this);
        if (RunModal(dialog) != IDOK)
            return;
        entry.quantity = dialog.m_fQuantity;
    }
    stock::StockMoveDesk desk;
    desk.account = g_mainGlobal.m_nzhindex;
    // The program's clock is the member database's server; while its
    // context is closed the workstation's time stands. A clock that cannot
    // be read moves nothing.
    desk.now = platform::WorkstationNow();
    try {
        g_memberGlobal.GetServerDate(desk.now);
    } catch (const CAdoError& error) {
        ::MessageBox(this, error.Description(), QStringLiteral("错误"), MB_OK);
        return;
    }
    stock::StockMoveResult result;
    // The content and the check for a standing move are built from the entry before it has a key;
    // the key arrives only inside the callback. The callback holds `entry`, `desk` and `result` by
    // reference, so it may run only while this function is active.
    const PressAnswer answer =
        m_presses.Press(db, nullptr, stock::MoveContent(entry), stock::MoveThatStands(entry), [&](const QString& key) {
            entry.key = key;
            result = stock::PostStockMove(*db, entry, desk);
            return result.press;
        });
    if (!answer.told.isEmpty())
        ::MessageBox(this, answer.told, QStringLiteral("提示"), MB_OK);
    // For any other step `result` may still be in its initial state, so it must not be examined.
    if (answer.step != PressAnswer::Step::Pressed)
        return;
    // An error text is shown whatever the outcome, so a move that did not fail can still bring a
    // message.
    if (result.outcome == stock::StockMoveOutcome::Failed || !result.error.isEmpty())
        ::MessageBox(this, result.error, QStringLiteral("提示"), MB_OK);
}

void CDlgJcKcsz::OnPurchaseIn()
{
    RunMove(stock::StockOperation::PurchaseIn);
}

void CDlgJcKcsz::OnPurchaseReturn()
{
    RunMove(stock::StockOperation::PurchaseReturn);
}

void CDlgJcKcsz::OnGoodsOut()
{
    RunMove(stock::StockOperation::GoodsOut);
}

void CDlgJcKcsz::OnScrap()
{
    RunMove(stock::StockOperation::Scrap);
}

void CDlgJcKcsz::OnGoodsBack()
{
    RunMove(stock::StockOperation::GoodsBack);
}

void CDlgJcKcsz::OnPriceQuery()
{
    const int itemId = SelectedItem();
    if (itemId == 0)
        return;
    CDlgKcCgjgcx dialog(&g_mainGlobal, this);
    // The order matters: the item is set first, then Fill is called for it, and only then is the
    // dialog run. Its return value is ignored because nothing here depends on how it was closed.
    dialog.m_nItemIndex = itemId;
    dialog.Fill();
    RunModal(dialog);
}
