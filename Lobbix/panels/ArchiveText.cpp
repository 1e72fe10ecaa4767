/*
 * Writes and reads length-prefixed GBK texts and 32-bit integers in a byte buffer, and saves
 * finished bytes to a file. Writers append to the caller's buffer. The reader moves one position
 * through its data, and every read checks the bytes left before it advances; the first shortage
 * clears m_ok, which fails all later reads. Values carry no type mark, so they must be read in the
 * order they were written.
 */
#include "ArchiveText.h"

#include <platform/Gbk.h>
#include <platform/ProgramFiles.h>

#include <QFile>
#include <QtEndian>

namespace panels {

namespace {

// Lowest byte first: 0x0102 in two bytes becomes 02 01.
void AppendLittleEndian(QByteArray& out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

// The length counts GBK bytes, not characters. 254 is written as FE, 255 as FF FF 00, and 65534 as
// FF FF FF FE FF 00 00.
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

// Compares with what is left instead of adding count to the position, so a huge count cannot
// overflow. On failure out and the position stay as they were.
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

// Mirrors the three forms of WriteArchiveText. A cut inside the prefix may leave the position past
// its first byte, but m_ok is then false and nothing more is read.
bool ArchiveReader::ReadLength(quint32& length)
{
    // Read in place: a file of a million short texts must not cost a
    // million small copies.
    const auto available = [this](qsizetype count) {
        if (!m_ok || count < 0 || m_bytes.size() - m_pos < count)
            m_ok = false;
        return m_ok;
    };
    if (!available(1))
        return false;
    length = static_cast<unsigned char>(m_bytes.constData()[m_pos++]);
    if (length == 0xFF) {
        if (!available(2))
            return false;
        length = qFromLittleEndian<quint16>(m_bytes.constData() + m_pos);
        m_pos += 2;
        if (length == 0xFFFF) {
            if (!available(4))
                return false;
            length = qFromLittleEndian<quint32>(m_bytes.constData() + m_pos);
            m_pos += 4;
        }
    }
    return true;
}

bool ArchiveReader::ReadText(QString& text)
{
    quint32 length = 0;
    if (!ReadLength(length))
        return false;
    // The length comes from the data, so it is checked before any byte is touched or copied.
    if (!m_ok || m_bytes.size() - m_pos < static_cast<qsizetype>(length)) {
        m_ok = false;
        return false;
    }
    const char* bytes = m_bytes.constData() + m_pos;
    m_pos += static_cast<qsizetype>(length);
    // ASCII reads the same in GBK: no decoder for it.
    bool ascii = true;
    for (quint32 i = 0; i < length && ascii; ++i)
        ascii = static_cast<unsigned char>(bytes[i]) < 0x80;
    if (ascii)
        text = QString::fromLatin1(bytes, static_cast<qsizetype>(length));
    else
        text = platform::FromGbk(QByteArray(bytes, static_cast<qsizetype>(length)));
    return true;
}

// Applies the same bounds check as ReadText, so skipping and reading end at the same position.
bool ArchiveReader::SkipText()
{
    quint32 length = 0;
    if (!ReadLength(length))
        return false;
    if (!m_ok || m_bytes.size() - m_pos < static_cast<qsizetype>(length)) {
        m_ok = false;
        return false;
    }
    m_pos += static_cast<qsizetype>(length);
    return true;
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes)
{
    // Notes and reminders are the venue's business: owner-only, as the databases.
    return platform::SaveFileAtomically(path, bytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace panels
