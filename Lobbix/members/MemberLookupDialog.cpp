#include "MemberLookupDialog.h"

#include "MemberRecords.h"
#include "MemberScreens.h"

#include <common/AppContext.h>
#include <common/LobbixApp.h>
#include <devices/ComCtrlEx.h>
#include <devices/Ic4442Card.h>

#include <Varnik/Global.h>

#include <platform/MessageBox.h>

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

CMemberLookupDialog::CMemberLookupDialog(QWidget* parent)
    : QDialog(parent)
{
    if (members::UsesIcCards())
        m_pIcCard = std::make_unique<CIc4442Card>();
}

CMemberLookupDialog::~CMemberLookupDialog()
{
    if (m_cardReader)
        m_cardReader->Close();
    if (m_pIcCard)
        m_pIcCard->Close();
}

void CMemberLookupDialog::AttachCardInput(QLineEdit* numberEdit, QPushButton* readButton)
{
    m_numberEdit = numberEdit;
    m_readButton = readButton;
    connect(m_numberEdit, &QLineEdit::textEdited, this, &CMemberLookupDialog::OnNumberEdited);
    connect(m_readButton, &QPushButton::clicked, this, &CMemberLookupDialog::OnReadCard);
    m_numberEdit->installEventFilter(this);
}

void CMemberLookupDialog::StartCardInput()
{
    const CLobbixApp* app = AfxGetLobbixApp();
    m_readButton->setVisible(m_pIcCard != nullptr);
    if (m_pIcCard) {
        m_pIcCard->Open();
    } else {
        m_cardReader = std::make_unique<CComCtrlEx>();
        connect(m_cardReader.get(), &CComCtrlEx::CardNoRead, this, &CMemberLookupDialog::OnCardRead);
        m_cardReader->Open(this, app ? app->m_strCardReaderPort : QString());
    }
    SetLoaded(false);
}

void CMemberLookupDialog::SetLoaded(bool loaded)
{
    m_bLoaded = loaded;
    m_numberEdit->setEnabled(!loaded && !m_pIcCard && members::HasRight(members::kRightManualCard));
    m_readButton->setEnabled(!loaded);
}

members::MemberIcCard CMemberLookupDialog::Ic() const
{
    return {m_pIcCard.get(), members::MemberCardCode()};
}

QString CMemberLookupDialog::PostingKey(const QString& kind)
{
    if (m_strPostingKey.isEmpty())
        m_strPostingKey = members::NewPostingKey(kind);
    return m_strPostingKey;
}

void CMemberLookupDialog::TakeNumber(const QString& number)
{
    m_numberEdit->setText(number);
    LoadMember();
}

void CMemberLookupDialog::OnCardRead()
{
    if (m_bLoaded || !m_cardReader)
        return;
    TakeNumber(m_cardReader->m_strCardNo);
}

void CMemberLookupDialog::OnReadCard()
{
    if (m_bLoaded || !m_pIcCard)
        return;
    if (!m_pIcCard->ReadCard()) {
        MessageBox(this, QStringLiteral("读卡失败"), QStringLiteral("提示"), MB_OK);
        return;
    }
    if (m_pIcCard->m_nCardCode != members::MemberCardCode()) {
        MessageBox(this, QStringLiteral("非法卡"), QStringLiteral("提示"), MB_OK);
        return;
    }
    TakeNumber(m_pIcCard->m_strCardNo);
}

void CMemberLookupDialog::OnNumberEdited()
{
    if (m_bLoaded)
        return;
    const QString number = m_numberEdit->text();
    if (number.isEmpty())
        return;
    CADODatabase& db = *g_memberGlobal.GetConnection();
    if (members::IsMemberNumber(db, number) && !members::LongerMemberNumberExists(db, number))
        LoadMember();
}

bool CMemberLookupDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the number edit looks the number up and goes no further, so
    // it never also commits what it just loaded.
    if (watched == m_numberEdit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (!m_bLoaded && !m_numberEdit->text().isEmpty())
                LoadMember();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
