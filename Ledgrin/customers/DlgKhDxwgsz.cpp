/*
 * Shows and saves the SMS gateway's settings, passing them between the database, the public
 * members and four edits. Opening the page and 重置 both go through LoadSettings, which reads in the
 * background and keeps 保存 disabled until the read succeeds. OnSave takes the edits into the
 * members through UpdateData and writes all four values at once. The disabled button doubles as
 * the record that the stored settings are not known yet.
 */
#include <customers/DlgKhDxwgsz.h>

#include <customers/GatewaySettings.h>

#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/OpeningReadControls.h>

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace customers;

namespace {
const QString kPrompt = QStringLiteral("提示");
}

CDlgKhDxwgsz::CDlgKhDxwgsz(const CustomerContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("163"));
    m_editServer = platform::NumberedEdit(this, 1064);
    m_editPort = platform::NumberedEdit(this, 1065);
    m_editAccount = platform::NumberedEdit(this, 1066);
    m_editPassword = platform::NumberedEdit(this, 1005);
    m_editPassword->setEchoMode(QLineEdit::Password);
    // The limits count GBK bytes, where a Chinese character takes two: 200 bytes hold 100 of them,
    // or 200 ASCII characters.
    platform::LimitGbkBytes(m_editServer, 200);
    platform::LimitGbkBytes(m_editAccount, 100);
    platform::LimitGbkBytes(m_editPassword, 100);
    auto* save = platform::NumberedButton(this, 1001, QStringLiteral("保存"));
    m_save = save;
    auto* reset = platform::NumberedButton(this, 2, QStringLiteral("重置"));
    connect(save, &QPushButton::clicked, this, &CDlgKhDxwgsz::OnSave);
    connect(reset, &QPushButton::clicked, this, &CDlgKhDxwgsz::OnCancel);

    auto* fields = new QGridLayout;
    // The order here is the order on the page, from the top down; the labels are UTF-8 bytes and
    // go through fromUtf8.
    const std::pair<const char*, QLineEdit*> rows[] = {{"服务器", m_editServer},
                                                       {"端  口", m_editPort},
                                                       {"账  号", m_editAccount},
                                                       {"口  令", m_editPassword}};
    int row = 0;
    for (const auto& [label, edit] : rows) {
        fields->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        fields->addWidget(edit, row, 1);
        ++row;
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(reset);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addLayout(fields);
    centre->addStretch(1);
    layout->addLayout(centre);
    layout->addLayout(buttons);
    layout->addStretch(2);

    // Comes last because it fills the edits and switches m_save, which must exist by then.
    LoadSettings();
}

QLineEdit* CDlgKhDxwgsz::Edit(int id) const
{
    // The controls carry their number as object name; a number that no edit has gives null.
    return findChild<QLineEdit*>(QString::number(id));
}

void CDlgKhDxwgsz::keyPressEvent(QKeyEvent* event)
{
    // Enter and Esc never close a page.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)
        return;
    // The keys above return without reaching this call, so their event stays accepted and does not
    // travel on to the parent widget; other keys take the usual path.
    QWidget::keyPressEvent(event);
}

void CDlgKhDxwgsz::LoadSettings()
{
    // Members and edits are emptied first, so values from an earlier read do not stay on show
    // while the new one runs or after it fails. The port then shows 0.
    m_strServer.clear();
    m_nPort = 0;
    m_strAccount.clear();
    m_strPassword.clear();
    UpdateData(false);
    if (!m_context.memberGlobal)
        return;
    // Read off the window's thread: until then, and after a read that
    // failed, nothing is saved over the stored settings.
    m_save->setEnabled(false);
    ShowReadFailure(QString());
    // What is typed meanwhile stays.
    const std::shared_ptr<platform::InputDuringRead> typed = platform::KeepInputDuringRead(this);
    // On success, no stored row (nullopt) leaves the members empty and the port 0, yet 保存 is
    // enabled so that first settings can be entered. On failure only the edits' hints change and
    // 保存 stays disabled; 重置 starts another read.
    varnik::ReadOnOpening<std::optional<GatewaySettings>>(
        this, m_context.memberGlobal, [](CADODatabase& db) { return ReadGatewaySettings(db); },
        [this, typed](std::optional<GatewaySettings> settings) {
            typed->Show([&] {
                if (settings) {
                    m_strServer = settings->server;
                    m_nPort = settings->port;
                    m_strAccount = settings->account;
                    m_strPassword = settings->password;
                }
                UpdateData(false);
            });
            m_save->setEnabled(true);
        },
        [this](const QString& failure) { ShowReadFailure(failure); });
}

void CDlgKhDxwgsz::ShowReadFailure(const QString& failure)
{
    for (QLineEdit* edit : {m_editServer, m_editPort, m_editAccount, m_editPassword}) {
        edit->setPlaceholderText(failure.isEmpty() ? QString() : platform::ReadFailedEntryText());
        edit->setToolTip(failure);
    }
}

bool CDlgKhDxwgsz::UpdateData(bool save)
{
    if (!save) {
        m_editServer->setText(m_strServer);
        m_editPort->setText(QString::number(m_nPort));
        m_editAccount->setText(m_strAccount);
        m_editPassword->setText(m_strPassword);
        return true;
    }
    bool whole = false;
    // The port is checked before any member is assigned, so a refusal leaves all four as they
    // were. " 8080 " gives 8080; an empty text or "80a" is refused.
    const int port = m_editPort->text().trimmed().toInt(&whole);
    if (!whole) {
        MessageBox(this, QStringLiteral("请输入一个整数。"), kPrompt, MB_OK);
        m_editPort->setFocus();
        return false;
    }
    m_strServer = m_editServer->text().trimmed();
    m_nPort = port;
    // Account and password are taken exactly as typed, spaces included, unlike the server and
    // port.
    m_strAccount = m_editAccount->text();
    m_strPassword = m_editPassword->text();
    return true;
}

void CDlgKhDxwgsz::OnSave()
{
    // The stored settings not read yet, or not read at all, are never
    // overwritten with what the page shows.
    if (!m_save->isEnabled())
        return;
    // A port that is no whole number saves nothing, rather than half the page.
    if (!UpdateData(true))
        return;
    CADODatabase* db = m_context.MemberDb();
    // The null test comes first and keeps *db from being evaluated without a database. A missing
    // database and a save that did not succeed give the same message, and the edits keep their
    // texts.
    if (!db || SaveGatewaySettings(*db, {m_strServer, m_nPort, m_strAccount, m_strPassword}) !=
                   SaveGatewayOutcome::Saved) {
        MessageBox(this, QStringLiteral("修改失败"), kPrompt, MB_OK);
        return;
    }
    MessageBox(this, QStringLiteral("修改成功"), kPrompt, MB_OK);
}

void CDlgKhDxwgsz::OnCancel()
{
    LoadSettings();
}
