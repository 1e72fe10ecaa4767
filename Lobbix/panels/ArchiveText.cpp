#include "ArchiveText.h"

#include <platform/Gbk.h>

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

namespace panels {

namespace {

void AppendLittleEndian(QByteArray& out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

void WriteArchiveText(QByteArray& out, const QString& text)
{
    const QByteArray bytes = platform::ToGbk(text);
    const auto length = static_cast<quint32>(bytes.size());
    if (length < 0xFF) {
        AppendLittleEndian(out, length, 1);
    } else if (length < 0xFFFE) {
        out.append(static_cast<char>(0xFF));
        AppendLittleEndian(out, length, 2);
    } else {
        out.append(static_cast<char>(0xFF));
        AppendLittleEndian(out, 0xFFFF, 2);
        AppendLittleEndian(out, length, 4);
    }
    out.append(bytes);
}

void WriteArchiveInt32(QByteArray& out, qint32 value)
{
    AppendLittleEndian(out, static_cast<quint32>(value), 4);
}

bool ArchiveReader::ReadBytes(qsizetype count, QByteArray& out)
{
    if (!m_ok || count < 0 || m_bytes.size() - m_pos < count) {
        m_ok = false;
        return false;
    }
    out = m_bytes.mid(m_pos, count);
    m_pos += count;
    return true;
}

bool ArchiveReader::ReadInt32(qint32& value)
{
    QByteArray raw;
    if (!ReadBytes(4, raw))
        return false;
    value = qFromLittleEndian<qint32>(raw.constData());
    return true;
}

bool ArchiveReader::ReadText(QString& text)
{
    QByteArray raw;
    if (!ReadBytes(1, raw))
        return false;
    quint32 length = static_cast<unsigned char>(raw.at(0));
    if (length == 0xFF) {
        if (!ReadBytes(2, raw))
            return false;
        length = qFromLittleEndian<quint16>(raw.constData());
        if (length == 0xFFFF) {
            if (!ReadBytes(4, raw))
                return false;
            length = qFromLittleEndian<quint32>(raw.constData());
        }
    }
    QByteArray bytes;
    if (!ReadBytes(static_cast<qsizetype>(length), bytes))
        return false;
    text = platform::FromGbk(bytes);
    return true;
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Notes and reminders are the venue's business: owner-only, as the databases.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace panels
