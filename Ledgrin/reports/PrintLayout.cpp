/*
 * Holds the columns of a print layout and keeps them in a small binary file. The file is
 * little-endian: three 32-bit integers (reserved, orientation, column count), then for each column
 * a 32-bit print flag, the caption with its length in front, and a 32-bit float width. Load and
 * Save must keep the same order and stream settings. Columns are created by AddColumn before Load,
 * which overwrites existing ones by position and adds none.
 */
#include <reports/PrintLayout.h>

#include <platform/Gbk.h>
#include <platform/ProgramFiles.h>

#include <QDataStream>
#include <QFile>

#include <cmath>

namespace {

// The archive form of a text: a length in the shortest of three widths,
// then the bytes.
void WriteArchiveString(QDataStream& out, const QString& text)
{
    const QByteArray bytes = platform::ToGbk(text);
    const quint32 length = static_cast<quint32>(bytes.size());
    // The length counts GBK bytes, not characters: 账单号 gives 6. 255 already needs the second form,
    // FF FF 00, and 300 is written FF 2C 01. The two-byte form ends at 0xFFFD because 0xFFFE marks
    // wide text and 0xFFFF announces a four-byte length.
    if (length < 0xFF) {
        out << static_cast<quint8>(length);
    } else if (length < 0xFFFE) {
        out << static_cast<quint8>(0xFF) << static_cast<quint16>(length);
    } else {
        out << static_cast<quint8>(0xFF) << static_cast<quint16>(0xFFFF) << length;
    }
    out.writeRawData(bytes.constData(), bytes.size());
}

// Sets wide but never clears it, so the caller starts with false. The bytes FF FE FF 03 give wide
// text of length 3, which is 6 bytes.
bool ReadArchiveLength(QDataStream& in, quint32& length, bool& wide)
{
    quint8 first = 0;
    in >> first;
    if (first < 0xFF) {
        length = first;
        return in.status() == QDataStream::Ok;
    }
    quint16 second = 0;
    in >> second;
    if (second == 0xFFFE) {
        // A string of 16-bit characters: its real length follows in the same scheme.
        wide = true;
        return ReadArchiveLength(in, length, wide);
    }
    if (second < 0xFFFF) {
        length = second;
        return in.status() == QDataStream::Ok;
    }
    in >> length;
    return in.status() == QDataStream::Ok;
}

bool ReadArchiveString(QDataStream& in, qint64 remaining, QString& text)
{
    quint32 length = 0;
    bool wide = false;
    if (!ReadArchiveLength(in, length, wide))
        return false;
    // Computed in 64 bits, so doubling a large length cannot overflow.
    const qint64 bytes = wide ? qint64(length) * 2 : qint64(length);
    // Checked before the buffer is allocated, so a damaged length cannot ask for gigabytes. The
    // remaining size was measured ahead of the length prefix; a text too long by just those bytes
    // passes here and fails at the read below.
    if (bytes > remaining)
        return false;
    QByteArray data(static_cast<int>(bytes), Qt::Uninitialized);
    if (in.readRawData(data.data(), data.size()) != data.size())
        return false;
    if (wide)
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), static_cast<int>(length));
    else
        text = platform::FromGbk(data);
    return true;
}

} // namespace

void CPrintLayout::AddColumn(const QString& caption, float width)
{
    m_arrColumns.push_back(std::make_unique<CPrintColumn>(caption, width));
}

bool CPrintLayout::Load(const QString& path)
{
    const std::optional<QByteArray> bytes = platform::ReadProgramFile(path, platform::kProgramDataFileLimit);
    if (!bytes)
        return false;
    const qint64 size = bytes->size();
    QDataStream in(*bytes);
    in.setByteOrder(QDataStream::LittleEndian);
    // Must match Save: QDataStream otherwise streams a float as eight bytes, and each field after
    // the first width would be read from the wrong place.
    in.setFloatingPointPrecision(QDataStream::SinglePrecision);

    qint32 reserved = 0, orient = 0, count = 0;
    in >> reserved >> orient >> count;
    if (in.status() != QDataStream::Ok || count < 0)
        return false;
    // Read into copies first: a damaged file changes nothing.
    struct Record {
        int print;
        QString caption;
        float width;
    };
    std::vector<Record> records;
    // The shorter side decides. A file of 20 columns fills a layout of 18 and its last two are
    // ignored; a file of 10 leaves columns 10 to 17 as they were.
    const int used = std::min<int>(count, GetCount());
    for (int i = 0; i < used; ++i) {
        Record record{};
        qint32 print = 0;
        in >> print;
        if (in.status() != QDataStream::Ok)
            return false;
        if (!ReadArchiveString(in, size - in.device()->pos(), record.caption))
            return false;
        in >> record.width;
        if (in.status() != QDataStream::Ok || !std::isfinite(record.width))
            return false;
        record.print = print;
        records.push_back(record);
    }
    // Reached only when all needed records were read in full, so nothing below can fail halfway.
    m_nReserved = reserved;
    m_nOrient = orient;
    for (int i = 0; i < used; ++i) {
        CPrintColumn& column = *m_arrColumns[static_cast<size_t>(i)];
        column.m_bPrint = records[static_cast<size_t>(i)].print;
        column.m_strCaption = records[static_cast<size_t>(i)].caption;
        column.m_fWidth = records[static_cast<size_t>(i)].width;
    }
    return true;
}

bool CPrintLayout::Save(const QString& path) const
{
    // Whole or not at all, never through a link or into a file another
    // user put in the program folder.
    return platform::SaveFileAtomically(
        path,
        [this](QFile& file) {
            QDataStream out(&file);
            out.setByteOrder(QDataStream::LittleEndian);
            out.setFloatingPointPrecision(QDataStream::SinglePrecision);
            out << qint32(m_nReserved) << qint32(m_nOrient) << qint32(GetCount());
            for (const auto& column : m_arrColumns) {
                out << qint32(column->m_bPrint);
                WriteArchiveString(out, column->m_strCaption);
                out << column->m_fWidth;
            }
            // A failed write makes the callback return false, which tells the saving function not
            // to count the file as written.
            return out.status() == QDataStream::Ok;
        },
        platform::PermissionsToKeep(path));
}

// Copies by position, captions included, and leaves surplus columns alone. The column objects are
// assigned, not replaced, so pointers to them stay valid.
void CPrintLayout::CopyFrom(const CPrintLayout& other)
{
    m_nReserved = other.m_nReserved;
    m_nOrient = other.m_nOrient;
    const int used = std::min(GetCount(), other.GetCount());
    for (int i = 0; i < used; ++i)
        *m_arrColumns[static_cast<size_t>(i)] = *other.m_arrColumns[static_cast<size_t>(i)];
}

// Layout 2 gives pset2.dat in the program folder; two pages with the same number would share one
// file.
QString PrintLayoutPath(const QString& programFolder, int layoutNo)
{
    return QStringLiteral("%1/pset%2.dat").arg(programFolder).arg(layoutNo);
}
