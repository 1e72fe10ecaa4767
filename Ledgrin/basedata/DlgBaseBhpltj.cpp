/*
 * Asks for a prefix, a digit count and a counter range, and hands them back through public
 * members. OnOK parses and checks the entries and closes the dialog only when the range holds, so
 * a caller reads the members after an OK result. It creates no numbers itself.
 */
#include "DlgBaseBhpltj.h"

#include "BaseDataPage.h"

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

CDlgBaseBhpltj::CDlgBaseBhpltj(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("195"));
    setWindowTitle(QStringLiteral("批量添加编号"));
    m_editPrefix = platform::NumberedEdit(this, 1114);
    platform::LimitGbkBytes(m_editPrefix, 50);
    m_comboDigits = platform::NumberedDropList(this, 1115);
    m_comboDigits->addItem(QStringLiteral("两位数"), 2);
    m_comboDigits->addItem(QStringLiteral("三位数"), 3);
    m_comboDigits->addItem(QStringLiteral("四位数"), 4);
    m_comboDigits->setCurrentIndex(0);
    // The edits start from the member defaults, so the range offered is 0 to 9.
    m_editStart = platform::NumberedEdit(this, 1116);
    m_editStart->setText(QString::number(m_nStart));
    m_editEnd = platform::NumberedEdit(this, 1117);
    m_editEnd->setText(QString::number(m_nEnd));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("编号前缀"), this), 0, 0);
    grid->addWidget(m_editPrefix, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("编号位数"), this), 1, 0);
    grid->addWidget(m_comboDigits, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("开始数字"), this), 2, 0);
    grid->addWidget(m_editStart, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("结束数字"), this), 3, 0);
    grid->addWidget(m_editEnd, 3, 1);
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgBaseBhpltj::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons.layout);
    m_editPrefix->setFocus();
}

// Parses both counters before storing anything, then checks the stored members. After a refused
// range the members already hold the refused numbers while the dialog stays open, so they count
// only once accept() has run.
void CDlgBaseBhpltj::OnOK()
{
    const QString prompt = QStringLiteral("提示");
    int start = 0;
    int end = 0;
    // The counters are read as any integer first, so that a negative one
    // gets its own prompt.
    constexpr int kLowest = std::numeric_limits<int>::min();
    constexpr int kHighest = std::numeric_limits<int>::max();
    // ReadIntegerEdit shows its own message and returns the focus; the || keeps the second edit
    // from being read after the first was refused.
    if (!basedata::ReadIntegerEdit(m_editStart, kLowest, kHighest, start)
        || !basedata::ReadIntegerEdit(m_editEnd, kLowest, kHighest, end))
        return;
    m_strPrefix = m_editPrefix->text();
    m_nStart = start;
    m_nEnd = end;
    if (m_nStart < 0) {
        MessageBox(this, QStringLiteral("开始数字不能为负数"), prompt, MB_OK);
        return;
    }
    if (m_nEnd < 0) {
        MessageBox(this, QStringLiteral("结束数字不能为负数"), prompt, MB_OK);
        return;
    }
    // Equal ends are refused too: 5 to 5 would be a single number, 5 to 6 is the shortest run
    // accepted.
    if (m_nStart >= m_nEnd) {
        MessageBox(this, QStringLiteral("开始数字必须小于结束数字"), prompt, MB_OK);
        return;
    }
    m_nDigits = basedata::SelectedData(m_comboDigits);
    accept();
}
