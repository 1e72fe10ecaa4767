/*
 * Edits settings of CLobbixApp through a copy held in the dialog, so cancelling leaves the
 * application object untouched. RunSystemSettings sets the order: CopyFrom loads the members, the
 * first show fills the lists and controls, OnOK reads the controls back, and CopyTo hands the
 * members to the application before it saves. The controls for guest rooms are hidden at other
 * venues, yet their values still make the whole round trip.
 */
#include "DlgXtSZ.h"

#include <common/AppContext.h>
#include <common/Codes.h>
#include <common/LobbixApp.h>

#include <Varnik/Global.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Selects the entry whose text equals `stored` exactly, the first one when
// `stored` is empty, none otherwise. A device or file path (the port set
// as "/dev/usb/lp0" or a file) gets an entry of its own, so it is shown.
void SelectPort(QComboBox* combo, const QString& stored)
{
    // Searching before adding keeps repeated calls from listing the same path twice.
    if (stored.startsWith(QLatin1Char('/')) && combo->findText(stored, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        combo->addItem(stored);
    // For a stored "COM9", which is neither listed nor a path, findText gives -1 and the selection
    // is cleared; UpdateData(true) then keeps the stored text. An empty port selects entry 0, so
    // saving stores that first entry even when the user never opened the list.
    combo->setCurrentIndex(stored.isEmpty() ? 0 : combo->findText(stored, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// The value of an integer edit as the data exchange reads it; false after
// the standard message, with the focus on the edit.
bool ReadInteger(QLineEdit* edit, int& value)
{
    bool ok = false;
    // toInt fails on empty text, on "2.5" and on numbers too large for an int, so these all lead
    // to the message. On failure `value` is not touched.
    const int read = edit->text().trimmed().toInt(&ok);
    if (!ok) {
        AfxMessageBox(QStringLiteral("请输入一个整数。"), MB_OK | MB_ICONEXCLAMATION);
        edit->setFocus();
        // With the text selected, the next key typed replaces the wrong entry.
        edit->selectAll();
        return false;
    }
    value = read;
    return true;
}

// The decimal value of the leading digits ("02:00:00" gives 2).
int LeadingNumber(const QString& text)
{
    int value = 0;
    // For "23:30:00" the value goes 0, 2, 23 and the loop stops at the colon. Text that is empty
    // or starts with anything but a digit gives 0.
    for (const QChar c : text) {
        if (!c.isDigit())
            break;
        value = value * 10 + c.digitValue();
    }
    return value;
}

} // namespace

CDlgXtSZ::CDlgXtSZ(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("151"));
    setWindowTitle(QStringLiteral("系统设置"));

    m_comboCardReader = platform::NumberedDropList(this, 1110);
    m_comboReceiptPort = platform::NumberedDropList(this, 1111);
    m_editTitle1 = platform::NumberedEdit(this, 1112);
    m_editTitle2 = platform::NumberedEdit(this, 1113);
    m_editFooter1 = platform::NumberedEdit(this, 1114);
    m_editFooter2 = platform::NumberedEdit(this, 1115);
    m_checkDbbh = platform::NumberedCheck(this, 1238, QStringLiteral("读取编号"));
    m_checkSymrbm = platform::NumberedCheck(this, 1254, QStringLiteral("使用默认部门"));
    // This label and the one for the audit hour are kept as members because OnInitDialog hides
    // them together with their edits.
    m_labelHourlyRoom = new QLabel(QStringLiteral("钟点房时长"), this);
    m_labelHourlyRoom->setObjectName(QStringLiteral("1256"));
    m_editHourlyRoom = platform::NumberedEdit(this, 1257);
    m_editCssj = platform::NumberedEdit(this, 1285);
    m_checkJzoneh = platform::NumberedCheck(this, 1286, QStringLiteral("超时按1处理"));
    m_checkZdxfabmjs = platform::NumberedCheck(this, 1255, QStringLiteral("最低消费编号计算"));
    m_checkAutoAudit = platform::NumberedCheck(this, 1365, QStringLiteral("自动夜审"));
    m_labelAuditHour = new QLabel(QStringLiteral("夜审时间"), this);
    m_labelAuditHour->setObjectName(QStringLiteral("1366"));
    m_editAuditHour = platform::NumberedEdit(this, 1367);

    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("保存"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgXtSZ::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &CDlgXtSZ::OnCancel);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });

    auto* grid = new QGridLayout;
    int row = 0;
    // `row` is captured by reference and grows with each call, so the order of the calls below is
    // the order of the rows on screen.
    auto addRow = [&](QWidget* label, QWidget* field) {
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        ++row;
    };
    addRow(new QLabel(QStringLiteral("会员控制器"), this), m_comboCardReader);
    addRow(new QLabel(QStringLiteral("打印端口"), this), m_comboReceiptPort);
    addRow(new QLabel(QStringLiteral("小票标题1"), this), m_editTitle1);
    addRow(new QLabel(QStringLiteral("小票标题2"), this), m_editTitle2);
    addRow(new QLabel(QStringLiteral("小票脚注1"), this), m_editFooter1);
    addRow(new QLabel(QStringLiteral("小票脚注2"), this), m_editFooter2);
    addRow(m_labelHourlyRoom, m_editHourlyRoom);
    addRow(new QLabel(QStringLiteral("超时时间"), this), m_editCssj);
    addRow(m_labelAuditHour, m_editAuditHour);

    auto* checks = new QGridLayout;
    checks->addWidget(m_checkDbbh, 0, 0);
    checks->addWidget(m_checkSymrbm, 0, 1);
    checks->addWidget(m_checkJzoneh, 1, 0);
    checks->addWidget(m_checkZdxfabmjs, 1, 1);
    checks->addWidget(m_checkAutoAudit, 2, 0);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(checks);
    layout->addLayout(buttons.layout);
    setMinimumWidth(320);
}

// Must run before the dialog is first shown: OnInitDialog copies the members into the controls,
// and values loaded later would not appear.
void CDlgXtSZ::CopyFrom(const CLobbixApp& app)
{
    m_strCardReaderPort = app.m_strCardReaderPort;
    m_strReceiptPort = app.m_strReceiptPort;
    m_strReceiptTitle1 = app.m_strReceiptTitle1;
    m_strReceiptTitle2 = app.m_strReceiptTitle2;
    m_strReceiptFooter1 = app.m_strReceiptFooter1;
    m_strReceiptFooter2 = app.m_strReceiptFooter2;
    m_nDbbh = app.m_nDbbh;
    m_nSymrbm = app.m_nSymrbm;
    m_nHourlyRoomHours = app.m_nHourlyRoomHours;
    m_nCssj = app.m_nCssj;
    m_nJzoneh = app.m_nJzoneh;
    m_nZdxfabmjs = app.m_nZdxfabmjs;
    m_bAutoNightAudit = app.m_bAutoNightAudit;
    // The dialog edits whole hours only, so "02:00:00" is shown as 2.
    m_nNightAuditHour = LeadingNumber(app.m_strNightAuditTime);
}

void CDlgXtSZ::CopyTo(CLobbixApp& app) const
{
    app.m_strCardReaderPort = m_strCardReaderPort;
    app.m_strReceiptPort = m_strReceiptPort;
    app.m_strReceiptTitle1 = m_strReceiptTitle1;
    app.m_strReceiptTitle2 = m_strReceiptTitle2;
    app.m_strReceiptFooter1 = m_strReceiptFooter1;
    app.m_strReceiptFooter2 = m_strReceiptFooter2;
    app.m_nDbbh = m_nDbbh;
    app.m_nSymrbm = m_nSymrbm;
    app.m_nHourlyRoomHours = m_nHourlyRoomHours;
    app.m_nCssj = m_nCssj;
    app.m_nJzoneh = m_nJzoneh;
    app.m_nZdxfabmjs = m_nZdxfabmjs;
    app.m_bAutoNightAudit = m_bAutoNightAudit;
    // The precision pads to two digits: 2 becomes "02" and 14 stays "14". LeadingNumber reads
    // either form back to the same hour.
    app.m_strNightAuditTime = QString::asprintf("%.02d", m_nNightAuditHour);
}

bool CDlgXtSZ::UpdateData(bool save)
{
    if (!save) {
        SelectPort(m_comboCardReader, m_strCardReaderPort);
        SelectPort(m_comboReceiptPort, m_strReceiptPort);
        m_editTitle1->setText(m_strReceiptTitle1);
        m_editTitle2->setText(m_strReceiptTitle2);
        m_editFooter1->setText(m_strReceiptFooter1);
        m_editFooter2->setText(m_strReceiptFooter2);
        // Any value other than 0 shows as ticked. Reading back gives only 0 or 1, so a stored 2
        // becomes 1 on saving.
        m_checkDbbh->setChecked(m_nDbbh != 0);
        m_checkSymrbm->setChecked(m_nSymrbm != 0);
        m_editHourlyRoom->setText(QString::number(m_nHourlyRoomHours));
        m_editCssj->setText(QString::number(m_nCssj));
        m_checkJzoneh->setChecked(m_nJzoneh != 0);
        m_checkZdxfabmjs->setChecked(m_nZdxfabmjs != 0);
        m_checkAutoAudit->setChecked(m_bAutoNightAudit);
        m_editAuditHour->setText(QString::number(m_nNightAuditHour));
        return true;
    }

    // The numbers are read into locals first, so a bad entry in the last edit leaves every member
    // as it was instead of half updated.
    int hourlyRoomHours = 0;
    int cssj = 0;
    int auditHour = 0;
    // Evaluation stops at the first bad edit, so the user gets one message and the focus stays
    // there. Hidden edits are read as well; they pass because UpdateData(false) put numbers into
    // them.
    if (!ReadInteger(m_editHourlyRoom, hourlyRoomHours) || !ReadInteger(m_editCssj, cssj)
        || !ReadInteger(m_editAuditHour, auditHour))
        return false;
    // A stored port that is none of the list entries (a device path) stays
    // as it was while the list shows no selection.
    if (m_comboCardReader->currentIndex() >= 0)
        m_strCardReaderPort = m_comboCardReader->currentText();
    if (m_comboReceiptPort->currentIndex() >= 0)
        m_strReceiptPort = m_comboReceiptPort->currentText();
    m_strReceiptTitle1 = m_editTitle1->text();
    m_strReceiptTitle2 = m_editTitle2->text();
    m_strReceiptFooter1 = m_editFooter1->text();
    m_strReceiptFooter2 = m_editFooter2->text();
    m_nDbbh = m_checkDbbh->isChecked() ? 1 : 0;
    m_nSymrbm = m_checkSymrbm->isChecked() ? 1 : 0;
    m_nHourlyRoomHours = hourlyRoomHours;
    m_nCssj = cssj;
    m_nJzoneh = m_checkJzoneh->isChecked() ? 1 : 0;
    m_nZdxfabmjs = m_checkZdxfabmjs->isChecked() ? 1 : 0;
    m_bAutoNightAudit = m_checkAutoAudit->isChecked();
    m_nNightAuditHour = auditHour;
    return true;
}

void CDlgXtSZ::OnInitDialog()
{
    // Keeps showEvent from running this again, which would overwrite typed entries with the
    // members on a later show.
    m_initialised = true;
    m_comboCardReader->clear();
    m_comboReceiptPort->clear();
    // The lists must be filled before UpdateData(false), which selects the stored ports by their
    // text.
    for (int port = 1; port <= 6; ++port) {
        m_comboCardReader->addItem(QStringLiteral("COM%1").arg(port));
        m_comboReceiptPort->addItem(QStringLiteral("LPT%1").arg(port));
    }
    UpdateData(false);
    const CLobbixApp* app = AfxGetLobbixApp();
    // Without an application object the venue counts as having no guest rooms, and the controls
    // below are hidden.
    const bool guestRooms = app && Is(app->m_nVenueKind, lobbix::VenueKind::GuestRooms);
    // The casts give the braced list one element type; with mixed label, edit and check box
    // pointers it could not be deduced.
    for (QWidget* control : {static_cast<QWidget*>(m_labelHourlyRoom), static_cast<QWidget*>(m_editHourlyRoom),
                             static_cast<QWidget*>(m_checkAutoAudit), static_cast<QWidget*>(m_labelAuditHour),
                             static_cast<QWidget*>(m_editAuditHour)})
        control->setVisible(guestRooms);
}

void CDlgXtSZ::showEvent(QShowEvent* event)
{
    // The controls are filled at the first show and not in the constructor, because the caller can
    // load the members only once the dialog exists.
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgXtSZ::OnOK()
{
    // A number that cannot be read has already been reported, so the dialog just stays open.
    if (!UpdateData(true))
        return;
    accept();
}

void CDlgXtSZ::OnCancel()
{
    reject();
}

int RunSystemSettings(CLobbixApp& app)
{
    CDlgXtSZ dialog;
    dialog.CopyFrom(app);
    const int result = RunModal(dialog);
    // Anything but OK ends here, before the log, the application object or the saved settings are
    // touched.
    if (result != IDOK)
        return result;
    QString failure;
    // Only a return value of 1 counts as logged. A failed entry does not stop the change; it is
    // remembered and reported at the end.
    const bool logged = g_mainGlobal.WriteSystemLog(QStringLiteral("修改打印设置"), &failure) == 1;
    // SaveSystemSettings is given no values, so the application object has to hold the new ones
    // before it is called.
    dialog.CopyTo(app);
    app.SaveSystemSettings();
    // The message tells the user that the settings are saved, so it waits until after the save
    // call.
    if (!logged)
        MessageBox(nullptr, CGlobal::LogNotWrittenText(QStringLiteral("设置已保存"), failure), QStringLiteral("提示"),
                   MB_OK);
    return result;
}
