#include "FormStat.h"

#include <common/AppContext.h>
#include <common/LobbixApp.h>

#include <Varnik/Global.h>

#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/ProgramFiles.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/Picture.h>
#include <platform/PlainText.h>

#include <QAction>
#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMovie>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Dialog units of the panel's template (宋体 9) to pixels.
int Dlu(int units)
{
    return units * 3 / 2;
}

const QString kAnnouncement = QStringLiteral("Message");

// Marks the heading row "接收信息记录", which the bound on the list keeps.
constexpr int kHeadingRole = Qt::UserRole + 1;

// The logo, scaled to the space the panel leaves it without changing its
// shape; an animated one plays.
class LogoLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QPixmap picture = movie() ? movie()->currentPixmap() : pixmap();
        if (picture.isNull())
            return;
        QRect target(QPoint(0, 0), picture.size().scaled(contentsRect().size(), Qt::KeepAspectRatio));
        target.moveCenter(contentsRect().center());
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(target, picture);
    }
};

} // namespace

CFormStat::CFormStat(QWidget* parent, FormStatSetup setup)
    : QWidget(parent)
    , m_setup(std::move(setup))
    , m_reminders(m_setup.reminders ? m_setup.reminders : &AppReminders())
    , m_announcer(std::make_unique<CSpeechAnnouncer>(m_setup.voice, m_setup.speakPeriod))
{
    setObjectName(QStringLiteral("227"));

    // The panel fills the board's left tab whatever its size: statistics,
    // logo, the message list taking what is left, the entry line below.
    auto* frame = new QGroupBox(this);
    m_editStat = new QPlainTextEdit(frame);
    m_editStat->setObjectName(QStringLiteral("1190"));
    m_editStat->setReadOnly(true);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(4, 4, 4, 4);
    frameLayout->addWidget(m_editStat);

    m_logo = new LogoLabel(this);
    m_logo->setObjectName(QStringLiteral("1012"));
    m_logo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_logo->setMaximumHeight(Dlu(79));

    m_listMsg = new QTreeWidget(this);
    m_listMsg->setObjectName(QStringLiteral("1242"));
    m_listMsg->setHeaderHidden(true);
    m_listMsg->setRootIsDecorated(false);
    m_listMsg->setColumnCount(1);
    m_listMsg->setColumnWidth(0, 140);
    m_listMsg->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_listMsg, &QTreeWidget::itemDoubleClicked, this, &CFormStat::OnDblclkListMsg);
    connect(m_listMsg, &QWidget::customContextMenuRequested, this, &CFormStat::ShowContextMenu);

    m_editSend = platform::NumberedEdit(this, 1243);
    platform::LimitGbkBytes(m_editSend, kMaxSendBytes);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(frame, 4);
    layout->addWidget(m_logo, 3);
    layout->addWidget(m_listMsg, 5);
    layout->addWidget(m_editSend);

    for (QWidget* child : {static_cast<QWidget*>(m_editStat), static_cast<QWidget*>(m_listMsg),
                           static_cast<QWidget*>(m_editSend)})
        child->installEventFilter(this);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("10001"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &CFormStat::OnTimer);
    connect(&m_sock, &CBroadSock::notify, this, &CFormStat::OnBroadSockNotify);

    OnInitDialog();
}

CFormStat::~CFormStat()
{
    OnDestroy();
}

bool CFormStat::UpdateData(bool save)
{
    if (save) {
        m_strStat = m_editStat->toPlainText();
        m_strSend = m_editSend->text();
    } else {
        ShowStat();
        m_editSend->setText(m_strSend);
    }
    return true;
}

void CFormStat::SetStatText(const QString& text)
{
    m_strStat = text;
    ShowStat();
}

void CFormStat::ShowStat()
{
    // The text quotes the pay-TV system's titles and room names, of any
    // length; a wrapping box lays out a long line in time that grows faster
    // than the line.
    m_editStat->setPlainText(
        platform::DisplayText(m_strStat, platform::kWindowTextLineLength, platform::kWindowTextLineCount));
}

QStringList CFormStat::MessageRows() const
{
    QStringList rows;
    for (int i = 0; i < m_listMsg->topLevelItemCount(); ++i)
        rows << m_listMsg->topLevelItem(i)->text(0);
    return rows;
}

void CFormStat::LoadLogo()
{
    // The venue's logo as a picture; an animated one plays. No file, no
    // logo. Each file is read once, as the program's own, and shown from
    // the bytes read, so the picture shown is the file that was looked at;
    // each is decoded as the format it names (platform/Picture.h).
    const QDir folder(PanelAppDir());
    if (const auto gif = platform::ReadProgramFile(folder.filePath(QStringLiteral("vqlogo.gif")),
                                                   platform::kProgramDataFileLimit)) {
        auto* bytes = new QBuffer(m_logo);
        bytes->setData(*gif);
        bytes->open(QIODevice::ReadOnly);
        if (QMovie* movie = platform::GifMovie(bytes, m_logo)) {
            m_logo->setMovie(movie);
            movie->start();
            return;
        }
        delete bytes;
    }
    const auto png = platform::ReadProgramFile(folder.filePath(QStringLiteral("vqlogo.png")), platform::kProgramDataFileLimit);
    const QImage picture = png ? platform::DecodePicture(*png) : QImage();
    if (!picture.isNull())
        m_logo->setPixmap(QPixmap::fromImage(picture));
}

void CFormStat::OnInitDialog()
{
    LoadLogo();

    AppendRow(QStringLiteral("接收信息记录"));
    m_listMsg->topLevelItem(0)->setData(0, kHeadingRole, true);

    if (!m_sock.Create(m_setup.endpoint))
        qDebug().noquote() << QStringLiteral("创建失败！");

    m_reminders->Load(QDir(PanelAppDir()).filePath(QStringLiteral("myJsb.dat")));
    // Said once, without holding up the start: the rest wait in the file.
    if (m_reminders->Waiting() > 0)
        ShowNotice(this, CReminderList::FullListText(m_reminders->Total()), QStringLiteral("提示"));
    m_timer->start();
    // Shown, never typed in: readable rather than greyed, and out of the tab chain.
    m_editStat->setFocusPolicy(Qt::NoFocus);
    m_announcer->Start();
}

void CFormStat::AppendRow(const QString& text)
{
    while (m_listMsg->topLevelItemCount() >= kMaxMessageRows) {
        QTreeWidgetItem* first = m_listMsg->topLevelItem(0);
        const bool heading = first->data(0, kHeadingRole).toBool();
        delete m_listMsg->takeTopLevelItem(heading && m_listMsg->topLevelItemCount() > 1 ? 1 : 0);
    }
    auto* item = new QTreeWidgetItem(m_listMsg, QStringList{text});
    m_listMsg->scrollToItem(item);
}

bool CFormStat::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            OnSendEnter();
    }
    // The key goes on to the control in every case.
    return QWidget::eventFilter(watched, event);
}

void CFormStat::OnSendEnter()
{
    UpdateData(true);
    if (m_strSend.isEmpty())
        return;

    QDateTime now = platform::WorkstationNow();
    g_memberGlobal.GetServerDate(now);
    const QString user = g_mainGlobal.GetSystemUserName(g_mainGlobal.m_nzhindex);
    const QString header =
        QStringLiteral("%1 %2").arg(platform::FormatStrftime(now, QStringLiteral("%m-%d %H:%M:%S")), user);

    const QByteArray first = MakeBroadcastDatagram(header);
    m_sock.Send(first.constData(), kBroadcastDatagramSize);
    const QByteArray second = MakeBroadcastDatagram(m_strSend);
    m_sock.Send(second.constData(), kBroadcastDatagramSize);

    m_strSend.clear();
    UpdateData(false);
}

void CFormStat::OnBroadSockNotify()
{
    // One event may stand for several datagrams; each is a row of its own.
    while (m_sock.HasPending()) {
        QByteArray buffer(kBroadcastReceiveSize, '\0');
        if (!m_sock.Receive(buffer.data(), kBroadcastReceiveSize))
            break;
        const std::optional<QString> text = ReceivedDatagramText(buffer);
        if (!text) {
            qDebug().noquote() << QStringLiteral("datagram not shown: empty, not GBK or holding control characters");
            continue;
        }
        AppendRow(*text);
        m_announcer->SetSpeakText(kAnnouncement);
    }
}

void CFormStat::OnDblclkListMsg(QTreeWidgetItem* item)
{
    if (!item)
        return;
    MessageBox(this, item->text(0), QStringLiteral("信息查看"));
}

QMenu* CFormStat::MakeContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(QStringLiteral("信息"), parent);
    menu->setObjectName(QStringLiteral("258"));
    QAction* current = menu->addAction(QStringLiteral("删除当前"), this, &CFormStat::OnDeleteCurrent);
    current->setObjectName(QStringLiteral("32804"));
    current->setEnabled(!m_listMsg->selectedItems().isEmpty());
    QAction* all = menu->addAction(QStringLiteral("全部清空"), this, &CFormStat::OnClearAll);
    all->setObjectName(QStringLiteral("32805"));
    return menu;
}

void CFormStat::ShowContextMenu(const QPoint& pos)
{
    QMenu* menu = MakeContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_listMsg->viewport()->mapToGlobal(pos));
}

void CFormStat::OnDeleteCurrent()
{
    const QList<QTreeWidgetItem*> selected = m_listMsg->selectedItems();
    if (!selected.isEmpty())
        delete selected.front();
}

void CFormStat::OnClearAll()
{
    m_listMsg->clear();
}

void CFormStat::OnTimer()
{
    const CLobbixApp* app = AfxGetLobbixApp();
    if (app && app->m_bReminderDlgOpen)
        return;
    // Rows older than the list keeps would be dropped again at once.
    const std::vector<CReminderItem> due =
        m_reminders->TakeDue(WorkstationNow(m_setup.now), static_cast<size_t>(kMaxMessageRows));
    if (due.empty())
        return;
    for (const CReminderItem& item : due)
        AppendRow(QStringLiteral("%1:%2").arg(item.m_strNo, item.m_strText));
    m_announcer->SetSpeakText(kAnnouncement);
}

void CFormStat::OnDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_timer->stop();
    m_announcer->SetExit();
    m_reminders->Release();
}
