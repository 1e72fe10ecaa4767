#include "FormBq.h"

#include "ArchiveText.h"
#include "Reminders.h"

#include "common/AppContext.h"

#include <Varnik/Global.h>

#include <platform/DateTime.h>

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

QRect Dlu(int x, int y, int w, int h)
{
    return QRect(x * 3 / 2, y * 3 / 2, w * 3 / 2, h * 3 / 2);
}

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

CFormBq::CFormBq(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("228"));

    auto* frame = new QGroupBox(this);
    frame->setGeometry(Dlu(6, 5, 92, 320));
    auto* insertTime = new QPushButton(QStringLiteral("插入时间"), this);
    insertTime->setObjectName(QStringLiteral("1191"));
    insertTime->setGeometry(Dlu(9, 9, 51, 14));
    m_editNote = new QPlainTextEdit(this);
    m_editNote->setObjectName(QStringLiteral("1192"));
    m_editNote->setGeometry(Dlu(9, 27, 86, 267));
    auto* save = new QPushButton(QStringLiteral("保存"), this);
    save->setObjectName(QStringLiteral("1193"));
    save->setGeometry(Dlu(9, 300, 51, 14));
    connect(insertTime, &QPushButton::clicked, this, &CFormBq::OnInsertTime);
    connect(save, &QPushButton::clicked, this, &CFormBq::OnSave);
    setMinimumSize(Dlu(0, 0, 104, 325).size());

    OnInitDialog();
}

QString CFormBq::NotesPath()
{
    return QDir(PanelAppDir()).filePath(QStringLiteral("mybq.dat"));
}

bool CFormBq::UpdateData(bool save)
{
    if (save) {
        // The edit holds bare line feeds; the file has always had "\r\n".
        QString text = m_editNote->toPlainText();
        text.replace(kCrLf, QStringLiteral("\n"));
        text.replace(QLatin1Char('\n'), kCrLf);
        m_strNote = text;
    } else {
        QString text = m_strNote;
        text.replace(kCrLf, QStringLiteral("\n"));
        m_editNote->setPlainText(text);
    }
    return true;
}

void CFormBq::OnInitDialog()
{
    QFile file(NotesPath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    panels::ArchiveReader reader(file.readAll());
    QString note;
    if (reader.ReadText(note))
        m_strNote = note;
    UpdateData(false);
}

void CFormBq::OnInsertTime()
{
    UpdateData(true);
    QDateTime now = QDateTime::currentDateTime();
    g_memberGlobal.GetServerDate(now);
    m_strNote += kCrLf + platform::FormatDateTime(now) + kCrLf;
    UpdateData(false);
}

void CFormBq::OnSave()
{
    UpdateData(true);
    QByteArray bytes;
    panels::WriteArchiveText(bytes, m_strNote);
    panels::WriteFileAtomically(NotesPath(), bytes);
}
