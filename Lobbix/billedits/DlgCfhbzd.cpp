/*
 * Takes two typed numbers and has the bill of the second merged into the bill of the first.
 * Nothing is read on opening; the first show picks the labels for the venue kind and sets the
 * focus. Merging copies the edits to the members and on into a MergeInput, which m_presses
 * completes with its key before the merge runs. The outcome then either closes the dialog or shows
 * a message and leaves both numbers in place for another try.
 */
#include "DlgCfhbzd.h"

#include "BillEditContext.h"
#include "BillEdits.h"

#include <common/Codes.h>
#include <common/ColumnSizes.h>
#include <common/PaymentCheck.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgCfhbzd::CDlgCfhbzd(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("205"));
    setWindowTitle(QStringLiteral("合并账单"));
    m_label1 = new QLabel(QStringLiteral("牌号1"), this);
    m_label1->setObjectName(QStringLiteral("1290"));
    m_label2 = new QLabel(QStringLiteral("牌号2"), this);
    m_label2->setObjectName(QStringLiteral("1291"));
    m_edit1 = platform::NumberedEdit(this, 1155);
    m_edit2 = platform::NumberedEdit(this, 1156);
    // Both limits count GBK bytes, not characters: a Chinese character takes two, so "牌12" counts
    // as 4 although it has three characters.
    platform::LimitGbkBytes(m_edit1, columnsize::kNumberName);
    platform::LimitGbkBytes(m_edit2, columnsize::kNumberName);
    auto* fields = new QGridLayout;
    fields->addWidget(m_label1, 0, 0);
    fields->addWidget(m_edit1, 0, 1);
    fields->addWidget(m_label2, 1, 0);
    fields->addWidget(m_edit2, 1, 1);
    const platform::ButtonRow buttons =
        platform::MakeButtonRow(this, {{1011, QStringLiteral("合并")}, {1012, QStringLiteral("放弃")}});
    connect(buttons.Button(1011), &QPushButton::clicked, this, &CDlgCfhbzd::OnMerge);
    connect(buttons.Button(1012), &QPushButton::clicked, this, &QDialog::reject);
    new platform::DialogKeys(this, [this] { OnOK(); }, {});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons.layout);
    resize(300, 140);
    UpdateData(false);
}

void CDlgCfhbzd::UpdateData(bool save)
{
    if (save) {
        m_strNumber1 = m_edit1->text();
        m_strNumber2 = m_edit2->text();
        return;
    }
    m_edit1->setText(m_strNumber1);
    m_edit2->setText(m_strNumber2);
}

void CDlgCfhbzd::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgCfhbzd::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    if (Is(billedits::CurrentVenueKind(), lobbix::VenueKind::GuestRooms)) {
        m_label1->setText(QStringLiteral("房号1"));
        m_label2->setText(QStringLiteral("房号2"));
    }
    m_edit1->setFocus();
}

void CDlgCfhbzd::OnOK()
{
}

void CDlgCfhbzd::OnMerge()
{
    // Taken afresh on each press, so a retry after a refusal uses the corrected numbers.
    UpdateData(true);
    MergeInput input;
    input.first = m_strNumber1;
    input.second = m_strNumber2;
    input.venueKind = billedits::CurrentVenueKind();
    input.account = billedits::CurrentAccount();
    if (!ReadStepTime(this, input.now, billedits::ServerNow))
        return;
    BillEditResult result;
    PostingThatStands stands{QStringLiteral("合并"), QStringLiteral("办理"), 0.0, QString()};
    // Both markers are replaced in one call, so a "%1" typed inside a number is not replaced in
    // turn. With A01 first and A02 second the text reads "A02的账单并入A01的账单".
    stands.what = QStringLiteral("%2的账单并入%1的账单").arg(input.first, input.second);
    const PressAnswer answer = m_presses.Press(
        &billedits::MainDatabase(), nullptr, billedits::MergeContent(input), stands, [&](const QString& key) {
            // The key arrives here, after MergeContent has built the content from the same input,
            // so the content is formed without it.
            input.pressKey = key;
            result = billedits::Merge(billedits::MainDatabase(), input);
            return result.press;
        });
    if (!billedits::PressAnswered(this, answer))
        return;
    switch (result.outcome) {
    case BillEditOutcome::Done:
        done(IDOK);
        return;
    case BillEditOutcome::SameBill:
        MessageBox(this, QStringLiteral("两个牌号已经在同一个账单上"), QStringLiteral("提示"), MB_OK);
        return;
    // For this outcome result.message is an argument to the text helper, not a finished sentence
    // as it is for Failed.
    case BillEditOutcome::StoredValueOfAnotherMember:
        MessageBox(this, lobbix::StoredValueOfAnotherMemberText(result.message), QStringLiteral("提示"), MB_OK);
        return;
    case BillEditOutcome::Failed:
        MessageBox(this, result.message, QStringLiteral("错误"), MB_OK);
        return;
    // Catches the outcomes not listed above. One added to BillEditOutcome needs its own case here,
    // or the operator is told that the number is not in use.
    default:
        MessageBox(this, QStringLiteral("该牌号没有启用"), QStringLiteral("提示"), MB_OK);
        return;
    }
}
