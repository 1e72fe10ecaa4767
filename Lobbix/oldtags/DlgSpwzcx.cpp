/*
 * Looks up where the holder of a typed tag number is and shows the answer as plain text. A press
 * copies the edit into m_strTagNo, and a background read passes that number to TagLocation. The
 * place then goes into the label, or the label is emptied if the read fails. The dialog stays open
 * for further queries.
 */
#include "DlgSpwzcx.h"

#include "OldTagQueries.h"

#include <common/AppContext.h>
#include <common/ColumnSizes.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/PlainText.h>
#include <platform/PressReadNotice.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CDlgSpwzcx::CDlgSpwzcx(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("144"));
    setWindowTitle(QStringLiteral("手牌位置查询"));
    m_editTag = platform::NumberedEdit(this, 1039);
    platform::LimitGbkBytes(m_editTag, columnsize::kNumberName);
    m_labelPlace = platform::PlainLabel(this);
    m_labelPlace->setObjectName(QStringLiteral("1046"));
    QPushButton* query = platform::NumberedButton(this, 1045, QStringLiteral("查询"));
    connect(query, &QPushButton::clicked, this, &CDlgSpwzcx::OnQuery);
    m_reading = new platform::PressReadNotice(this, query);
    // Enter and Esc close it, as the platform dialog does.
    new platform::DialogKeys(this, [this] { accept(); }, {});
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("牌号"), this), 0, 0);
    layout->addWidget(m_editTag, 0, 1);
    layout->addWidget(query, 0, 2);
    layout->addWidget(new QLabel(QStringLiteral("位置"), this), 1, 0);
    layout->addWidget(m_labelPlace, 1, 1, 1, 2);
    layout->addWidget(m_reading, 2, 0, 1, 3);
    resize(300, 100);
    m_editTag->setFocus();
}

// A number the caller puts in m_strTagNo shows only after UpdateData(false); without it the next
// query replaces it with the edit's text.
void CDlgSpwzcx::UpdateData(bool save)
{
    if (save)
        m_strTagNo = m_editTag->text();
    else
        m_editTag->setText(m_strTagNo);
}

void CDlgSpwzcx::OnQuery()
{
    UpdateData(true);
    // The tag number is copied into the read, which runs off the window's thread and so must not
    // use the member or the edit.
    varnik::ReadOnPress<QString>(
        m_reading, &g_mainGlobal, [tag = m_strTagNo](CADODatabase& db) { return oldtags::TagLocation(db, tag); },
        [this](QString place) { platform::SetPlainText(m_labelPlace, place); },
        [this](const QString&) { m_labelPlace->clear(); });
}
