#pragma once
// Texts in the archive form of the workstation files (myJsb.dat, mybq.dat):
// a length, then the GBK bytes without terminator. A length below 255 is one
// byte; below 65534 the byte 0xFF and a 16-bit length; longer the byte 0xFF,
// the 16-bit value 0xFFFF and a 32-bit length. Little-endian throughout.

#include <QByteArray>
#include <QString>

namespace panels {

// Appends one text in archive form to `out`.
void WriteArchiveText(QByteArray& out, const QString& text);
// Appends a 32-bit little-endian integer.
void WriteArchiveInt32(QByteArray& out, qint32 value);

// Reads archive values from a byte buffer; every read fails once the
// buffer ends too early, and stays failed.
class ArchiveReader {
public:
    // Reads `bytes` from `start` on.
    explicit ArchiveReader(const QByteArray& bytes, qsizetype start = 0)
        : m_bytes(bytes)
        , m_pos(start)
    {
    }
    bool ReadText(QString& text);
    // Steps over one text without decoding it.
    bool SkipText();
    bool ReadInt32(qint32& value);
    bool Ok() const { return m_ok; }
    // Where the next read starts.
    qsizetype Position() const { return m_pos; }

private:
    bool ReadBytes(qsizetype count, QByteArray& out);
    // The length in front of a text.
    bool ReadLength(quint32& length);

    QByteArray m_bytes;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

// Writes `bytes` as the whole content of `path` through a temporary file
// and a rename, so a crash leaves either the old file or the new one. The
// file is readable and writable by its owner only.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace panels
