/*
 * Loads the workstation's note from its file, shows it in a text box and writes it back on
 * request. m_strNote holds the note with "\r\n" breaks, the edit holds it with "\n", and
 * UpdateData converts between them. Both button handlers first collect the edit's text, then work
 * on m_strNote. Two flags guard the stored text: m_bNoteCut stops a shortened display from
 * replacing the note, and m_bFileKept stops a save over a file that was not read.
 */
#include "FormBq.h"

#include "ArchiveText.h"
#include "Reminders.h"

#include <common/AppContext.h>

#include <Varnik/Global.h>

#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/ProgramFiles.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/PlainText.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kPrompt = QStringLiteral("提示");

} // namespace

CFormBq::CFormBq(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("228"));

    // The notes fill the board's left tab whatever its size.
    auto* frame = new QGroupBox(this);
    QPushButton* insertTime = platform::NumberedButton(frame, 1191, QStringLiteral("插入时间"));
    m_editNote = new QPlainTextEdit(frame);
    m_editNote->setObjectName(QStringLiteral("1192"));
    QPushButton* save = platform::NumberedButton(frame, 1193, QStringLiteral("保存"));
    connect(insertTime, &QPushButton::clicked, this, &CFormBq::OnInsertTime);
    connect(save, &QPushButton::clicked, this, &CFormBq::OnSave);

    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(4, 4, 4, 4);
    frameLayout->addWidget(insertTime, 0, Qt::AlignLeft);
    frameLayout->addWidget(m_editNote, 1);
    frameLayout->addWidget(save, 0, Qt::AlignLeft);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);

    // Runs after the edit exists, because loading writes the note into it.
    OnInitDialog();
}

QString CFormBq::NotesPath()
{
    return QDir(PanelAppDir()).filePath(QStringLiteral("mybq.dat"));
}

bool CFormBq::UpdateData(bool save)
{
    if (save) {
        if (m_bNoteCut)
            return true; // the edit shows a part; the note stays whole
        // The edit holds bare line feeds; the file has always had "\r\n".
        QString text = m_editNote->toPlainText();
        // Pairs are reduced to "\n" first, so that the next step cannot double a carriage return:
        // without this, "a\r\nb" would become "a\r\r\nb".
        text.replace(kCrLf, QStringLiteral("\n"));
        text.replace(QLatin1Char('\n'), kCrLf);
        m_strNote = text;
    } else {
        QString text = m_strNote;
        text.replace(kCrLf, QStringLiteral("\n"));
        // Laying out a line of millions of characters freezes the start.
        const QString shown = platform::DisplayText(text, platform::kWindowTextLineLength, 0);
        // Any difference between the shown text and the note counts as cut. The flag is worked out
        // afresh each time, so a shorter note makes the edit writable again.
        m_bNoteCut = shown != text;
        m_editNote->setReadOnly(m_bNoteCut);
        m_editNote->setPlainText(shown);
    }
    return true;
}

void CFormBq::OnInitDialog()
{
    const QString path = NotesPath();
    const QFileInfo info(path);
    const std::optional<QByteArray> bytes = platform::ReadProgramFile(path, platform::kProgramDataFileLimit);
    // A file that does not exist leaves m_bFileKept false, so the first save can create it. The
    // link test is needed as well because exists() is false for a link whose target is missing.
    if (!bytes) {
        // Refused or unreadable: a save would write the notes over it.
        m_bFileKept = info.exists() || info.isSymLink();
        return;
    }
    panels::ArchiveReader reader(*bytes);
    QString note;
    if (reader.ReadText(note))
        m_strNote = note;
    UpdateData(false);
}

void CFormBq::OnInsertTime()
{
    // Collects what was typed since the last exchange; otherwise the refresh at the end would
    // overwrite it.
    UpdateData(true);
    QDateTime now = platform::WorkstationNow();
    g_memberGlobal.GetServerDate(now);
    // The time gets a line of its own at the end of the note: "a" becomes "a", the time, then an
    // empty line to type on. Only m_strNote and the edit change here; the file waits for OnSave.
    m_strNote += kCrLf + platform::FormatDateTime(now) + kCrLf;
    UpdateData(false);
}

void CFormBq::OnSave()
{
    UpdateData(true);
    QByteArray bytes;
    panels::WriteArchiveText(bytes, m_strNote);
    // The flag is set only while loading, so every save is refused until the panel is built again
    // and can read the file.
    if (m_bFileKept) {
        MessageBox(this,
                   QStringLiteral("便签文件%1在启动时没有读入，便签无法保存。请检查该文件后重新启动程序").arg(NotesPath()),
                   kPrompt);
        return;
    }
    if (!panels::WriteFileAtomically(NotesPath(), bytes))
        MessageBox(this, QStringLiteral("便签无法写入文件%1，没有保存，请检查程序目录").arg(NotesPath()), kPrompt);
}
