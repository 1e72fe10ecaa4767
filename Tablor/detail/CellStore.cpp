/*
 * Holds result cells as a kind and a 64-bit slot, and supplies the block memory and date
 * arithmetic this needs. A value passes through Encode or a typed Add method, which put its
 * number, its place in the text buffer or its index in m_apart into the slot; Value and Bytes
 * follow the kind back. Replaced or removed cells leave their text and apart bytes behind until
 * Clear, because other slots refer to those buffers by position. Large blocks are mapped and pass
 * through a spare list shared by the whole process under a mutex.
 */
#include <Tablor/MemoryUse.h>
#include <Tablor/detail/CellStore.h>

#include <atomic>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace tablor {

namespace {

// A text slot: the offset in the text buffer above, the length in the low bits.
constexpr int kLengthBits = 24;
// The length takes 24 bits, up to 16,777,215, and the offset the other 40. A whole text block of
// 1,048,576 bytes therefore fits the length field.
constexpr quint64 kMaxSlotLength = (quint64(1) << kLengthBits) - 1;
constexpr quint64 kMaxSlotOffset = (quint64(1) << (64 - kLengthBits)) - 1;
constexpr qint64 kSecondsPerDay = 86400;

// Division rounding down, where C++ rounds toward zero. FloorDiv(-1, 86400) is -1, which leaves
// second 86399 of the day before; plain division would give day 0 and a negative time.
qint64 FloorDiv(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// Reads exactly `count` characters without looking for an end, so the caller checks the length
// first. On false, `value` may hold the digits read so far.
bool Digits(const char* text, int count, int& value)
{
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Blocks from this size on are mapped whole instead of taken from the heap.
constexpr size_t kMappedBlockBytes = 256 * 1024;
// Mapped blocks kept for the next result once their result is gone: a list
// or report read again and again reuses the same pages instead of having
// fresh ones faulted in each time. They stay resident (marking them free to
// reclaim would fault them in again at the next write), so their total is
// kept small.
constexpr size_t kSpareLimitBytes = 32 * 1024 * 1024;

// Counts mapped blocks in use; those waiting in g_spare are left out.
std::atomic<qint64> g_mappedBytes{0};

std::mutex g_spareMutex;
std::vector<std::pair<size_t, void*>> g_spare; // size, block
size_t g_spareBytes = 0;

// Only a block of exactly this size will do, because its later FreeBlock passes the size on to the
// accounting and to munmap. The search starts with the block kept last. A reused block still has
// its old contents.
void* TakeSpare(size_t bytes)
{
    std::lock_guard lock(g_spareMutex);
    for (auto it = g_spare.rbegin(); it != g_spare.rend(); ++it) {
        if (it->first == bytes) {
            void* block = it->second;
            // A reverse iterator's base() lies one element further on, so the next one's base is
            // the element found.
            g_spare.erase(std::next(it).base());
            g_spareBytes -= bytes;
            return block;
        }
    }
    return nullptr;
}

bool KeepSpare(void* block, size_t bytes)
{
    std::lock_guard lock(g_spareMutex);
    // A refusal leaves the block with the caller, who must unmap it.
    if (g_spareBytes + bytes > kSpareLimitBytes)
        return false;
    g_spare.emplace_back(bytes, block);
    g_spareBytes += bytes;
    return true;
}

// The Julian day of a date of the proleptic Gregorian calendar (year 1
// on, as QDate counts them), in whole-number arithmetic: a read of many
// rows reads as many dates.
qint64 JulianDay(int year, int month, int day)
{
    // Years are counted from March, so that a leap day comes last and doesn't shift the months
    // before it; January and February belong to the year before.
    const qint64 y = year - (month <= 2 ? 1 : 0);
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yearOfEra = y - era * 400;
    // Five months from March on have 153 days, and the division spreads them as 31, 30, 31, 30,
    // 31. For 1 May, (153 * 2 + 2) / 5 = 61, the days of March and April.
    const qint64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // A 400-year era has 146097 days. 2000-03-01 is day 0 of era 5: 5 * 146097 + 1721120 =
    // 2451605.
    return era * 146097 + dayOfEra + 1721120; // the Julian day of 0000-03-01
}

// The date of a Julian day, as JulianDay counts them.
void CivilDate(qint64 julian, int& year, int& month, int& day)
{
    const qint64 z = julian - 1721120;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 dayOfEra = z - era * 146097;
    // The corrections take the leap days out before dividing by 365. On the last day of an era,
    // 146096 - 100 + 4 - 1 = 145999 gives year 399, where the uncorrected division would give 400.
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Reverses the 153-day formula of JulianDay: 0 is March and 11 is February, which the next
    // lines turn back into calendar months and years.
    const qint64 shifted = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * shifted + 2) / 5 + 1);
    month = int(shifted < 10 ? shifted + 3 : shifted - 9);
    year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must be 1 to 12, as it indexes the table.
int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

} // namespace

qint64 MappedResultBytes()
{
    return g_mappedBytes.load();
}

// The size decides between heap and mapping, so FreeBlock must be given the same `bytes`. The
// contents are not cleared for the caller. Throws std::bad_alloc when there is no memory.
void* AllocateBlock(size_t bytes)
{
    if (bytes >= kMappedBlockBytes) {
        void* block = TakeSpare(bytes);
        if (!block) {
            block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
            if (block == MAP_FAILED)
                throw std::bad_alloc();
        }
        g_mappedBytes += qint64(bytes);
        return block;
    }
    // malloc(0) may return null, which would look like a failure here.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void FreeBlock(void* block, size_t bytes)
{
    if (!block)
        return;
    if (bytes < kMappedBlockBytes) {
        std::free(block);
        return;
    }
    // Taken off the count whether the block is then kept as a spare or unmapped.
    g_mappedBytes -= qint64(bytes);
    if (!KeepSpare(block, bytes))
        munmap(block, bytes);
}

qint64 DateTimeSeconds(const QDate& date, const QTime& time)
{
    // Drops the milliseconds; values that have some go through DateTimeMilliseconds instead.
    // 1970-01-01 00:00:00 is 2440588 * 86400 = 210866803200.
    return date.toJulianDay() * kSecondsPerDay + time.msecsSinceStartOfDay() / 1000;
}

QDateTime LocalDateTime(qint64 seconds)
{
    // Rounding down keeps the rest within 0 to 86399 for negative counts too; a rest of 45296
    // becomes 12:34:56.
    const qint64 day = FloorDiv(seconds, kSecondsPerDay);
    const int second = int(seconds - day * kSecondsPerDay);
    return QDateTime(QDate::fromJulianDay(day), QTime(second / 3600, (second / 60) % 60, second % 60));
}

qint64 DateTimeMilliseconds(const QDate& date, const QTime& time)
{
    return date.toJulianDay() * kSecondsPerDay * 1000 + time.msecsSinceStartOfDay();
}

QDateTime LocalDateTimeMilliseconds(qint64 milliseconds)
{
    const qint64 day = FloorDiv(milliseconds, kSecondsPerDay * 1000);
    const int rest = int(milliseconds - day * kSecondsPerDay * 1000);
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(rest));
}

bool ParseStoredDateTime(std::string_view text, qint64& seconds)
{
    // The length is checked first because all positions below are read without further bounds
    // checks. `seconds` is written only on success.
    if (text.size() != 19)
        return false;
    const char* c = text.data();
    int year, month, day, hour, minute, second;
    if (!Digits(c, 4, year) || c[4] != '-' || !Digits(c + 5, 2, month) || c[7] != '-' || !Digits(c + 8, 2, day)
        || c[10] != ' ' || !Digits(c + 11, 2, hour) || c[13] != ':' || !Digits(c + 14, 2, minute) || c[16] != ':'
        || !Digits(c + 17, 2, second))
        return false;
    // Year 0 is none: QDate goes from 1 BC to AD 1.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23
        || minute > 59 || second > 59)
        return false;
    // "2000-03-01 00:00:01" gives 2451605 * 86400 + 1 = 211818672001, the same count
    // DateTimeSeconds makes.
    seconds = JulianDay(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
    return true;
}

QString FormatStoredDateTime(qint64 seconds)
{
    const qint64 julian = FloorDiv(seconds, kSecondsPerDay);
    const int second = int(seconds - julian * kSecondsPerDay);
    int year = 0, month = 0, day = 0;
    CivilDate(julian, year, month, day);
    // Before AD 1 QDate counts the years its own way.
    if (year < 1 || year > 9999)
        return LocalDateTime(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Has no terminator, so the length is passed to fromLatin1.
    char text[19];
    // Writes digits from the right and pads with zeros: month 3 in width 2 becomes "03". The year
    // check above keeps the year within its four places.
    auto put = [&text](int at, int value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            text[at + i] = char('0' + value % 10);
            value /= 10;
        }
    };
    put(0, year, 4);
    text[4] = '-';
    put(5, month, 2);
    text[7] = '-';
    put(8, day, 2);
    text[10] = ' ';
    put(11, second / 3600, 2);
    text[13] = ':';
    put(14, (second / 60) % 60, 2);
    text[16] = ':';
    put(17, second % 60, 2);
    return QString::fromLatin1(text, 19);
}

void CellStore::Reserve(qint64 rows, qint64 textBytes)
{
    m_slots.Reserve(size_t(rows) * size_t(m_width));
    m_kinds.Reserve(size_t(rows) * size_t(m_width));
    m_text.Reserve(size_t(textBytes));
}

// May move the last block of each array, so views obtained from Bytes must not be used afterwards.
void CellStore::Squeeze()
{
    m_slots.Squeeze();
    m_kinds.Squeeze();
    m_text.Squeeze();
    m_apart.shrink_to_fit();
}

void CellStore::Clear()
{
    m_slots.Clear();
    m_kinds.Clear();
    m_text.Clear();
    m_apart.clear();
}

void CellStore::AddDouble(double value)
{
    quint64 slot = 0;
    // Copies the bits; a conversion to an integer would turn 1.5 into 1.
    std::memcpy(&slot, &value, sizeof slot);
    Push(CellKind::Double, slot);
}

// Returns the index that the slot keeps. Entries are never removed singly, since that would shift
// the indexes in other slots.
quint64 CellStore::StoreApart(const QByteArray& bytes)
{
    m_apart.push_back(bytes);
    return quint64(m_apart.size() - 1);
}

quint64 CellStore::StoreText(std::string_view utf8, CellKind& kind)
{
    // A text over one block cannot lie side by side in the buffer. The second test leaves room for
    // the rest of a block that AppendRange may skip, so the offset still fits its 40 bits.
    if (utf8.size() > decltype(m_text)::kBlock || m_text.Size() + decltype(m_text)::kBlock > kMaxSlotOffset) {
        kind = CellKind::LongText;
        return StoreApart(QByteArray(utf8.data(), qsizetype(utf8.size())));
    }
    kind = CellKind::Text;
    // Length 0 marks an empty text, which takes no room in the buffer.
    if (utf8.empty())
        return 0;
    const quint64 offset = m_text.AppendRange(utf8.data(), utf8.size());
    // Three bytes at offset 10 give (10 << 24) | 3 = 167772163.
    return (offset << kLengthBits) | quint64(utf8.size());
}

void CellStore::AddText(std::string_view utf8)
{
    CellKind kind;
    const quint64 slot = StoreText(utf8, kind);
    Push(kind, slot);
}

void CellStore::AddDateTime(const QDate& date, const QTime& time)
{
    // The kind also tells the unit of the slot, so the two must be chosen together: milliseconds
    // for PreciseDateTime, seconds for DateTime.
    if (time.msec() != 0)
        Push(CellKind::PreciseDateTime, quint64(DateTimeMilliseconds(date, time)));
    else
        Push(CellKind::DateTime, quint64(DateTimeSeconds(date, time)));
}

void CellStore::AddBinary(const QByteArray& bytes)
{
    Push(CellKind::Binary, StoreApart(bytes));
}

namespace {

// Value splits this layout again: byte 0 is the kind, the rest the text.
QByteArray ExactBytes(const ExactValue& value)
{
    return char(value.kind) + value.text.toUtf8();
}

} // namespace

void CellStore::AddExact(const ExactValue& value)
{
    Push(CellKind::Exact, StoreApart(ExactBytes(value)));
}

// Turns a value into a kind and slot without adding a cell, so Add can append the result and Set
// can overwrite with it. Texts, bytes and exact values are already stored when it returns.
void CellStore::Encode(const QVariant& value, CellKind& kind, quint64& slot)
{
    slot = 0;
    if (!value.isValid() || value.isNull()) {
        kind = CellKind::Null;
        return;
    }
    // Looked for before the type switch, which has no case for an ExactValue and would send it to
    // the text default.
    if (const ExactValue* exact = AsExactValue(value)) {
        kind = CellKind::Exact;
        slot = StoreApart(ExactBytes(*exact));
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        kind = CellKind::Boolean;
        slot = value.toBool() ? 1 : 0;
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        kind = CellKind::Integer;
        slot = quint64(value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        kind = CellKind::Double;
        std::memcpy(&slot, &number, sizeof slot);
        return;
    }
    case QMetaType::QDateTime: {
        const QDateTime moment = value.toDateTime();
        if (moment.time().msec() != 0) {
            kind = CellKind::PreciseDateTime;
            slot = quint64(DateTimeMilliseconds(moment.date(), moment.time()));
            return;
        }
        kind = CellKind::DateTime;
        slot = quint64(DateTimeSeconds(moment.date(), moment.time()));
        return;
    }
    // Kept as midnight of that day, so it reads back as a QDateTime, not a QDate.
    case QMetaType::QDate:
        kind = CellKind::DateTime;
        slot = quint64(DateTimeSeconds(value.toDate(), QTime(0, 0)));
        return;
    case QMetaType::QByteArray:
        kind = CellKind::Binary;
        slot = StoreApart(value.toByteArray());
        return;
    // Types without a case of their own are kept as the text QVariant makes of them.
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        slot = StoreText(std::string_view(utf8.constData(), size_t(utf8.size())), kind);
        return;
    }
    }
}

void CellStore::Add(const QVariant& value)
{
    CellKind kind;
    quint64 slot;
    Encode(value, kind, slot);
    Push(kind, slot);
}

void CellStore::AddEmptyRow()
{
    // Keeps the store at whole rows; Set can then fill the cells in.
    for (int c = 0; c < m_width; ++c)
        AddNull();
}

// Takes the last m_width cells off both arrays, so it belongs between rows, not in the middle of
// filling one.
void CellStore::RemoveLastRow()
{
    if (RowCount() == 0)
        return;
    m_kinds.Shrink(size_t(m_width));
    m_slots.Shrink(size_t(m_width));
}

// Doesn't check the kind: any other cell's slot would be read as the bits of a double.
double CellStore::Double(qint64 row, int column) const
{
    double value = 0.0;
    std::memcpy(&value, &m_slots[Index(row, column)], sizeof value);
    return value;
}

// The view points into the store and may dangle after cells are added or after Squeeze or Clear.
// Other kinds, Exact among them, give an empty view.
std::string_view CellStore::Bytes(qint64 row, int column) const
{
    const size_t index = Index(row, column);
    const quint64 slot = m_slots[index];
    switch (m_kinds[index]) {
    case CellKind::Text:
        // Returns before indexing, as a store with only empty texts has no text block.
        if ((slot & kMaxSlotLength) == 0)
            return {};
        // One view is enough because AppendRange never splits a text between blocks.
        return std::string_view(&m_text[size_t(slot >> kLengthBits)], size_t(slot & kMaxSlotLength));
    case CellKind::LongText:
    case CellKind::Binary: {
        const QByteArray& bytes = m_apart[size_t(slot)];
        return std::string_view(bytes.constData(), size_t(bytes.size()));
    }
    default: return {};
    }
}

QVariant CellStore::Value(qint64 row, int column) const
{
    switch (Kind(row, column)) {
    case CellKind::Null: return QVariant();
    case CellKind::Integer: return QVariant(qlonglong(Integer(row, column)));
    case CellKind::Double: return QVariant(Double(row, column));
    case CellKind::Boolean: return QVariant(Integer(row, column) != 0);
    case CellKind::Text:
    case CellKind::LongText: {
        const std::string_view bytes = Bytes(row, column);
        return QVariant(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
    }
    case CellKind::DateTime: return QVariant(LocalDateTime(Integer(row, column)));
    case CellKind::PreciseDateTime: return QVariant(LocalDateTimeMilliseconds(Integer(row, column)));
    case CellKind::Binary: return QVariant(m_apart[size_t(m_slots[Index(row, column)])]);
    case CellKind::Exact: {
        const QByteArray& bytes = m_apart[size_t(m_slots[Index(row, column)])];
        ExactValue exact;
        exact.kind = ExactValue::Kind(bytes.isEmpty() ? 0 : bytes[0]);
        exact.text = QString::fromUtf8(bytes.mid(1));
        return QVariant::fromValue(exact);
    }
    }
    return QVariant();
}

// The cell must exist already, as Index checks no bounds. The old value's text or bytes stay in
// their buffer, so repeated replacing lets the store grow.
void CellStore::Set(qint64 row, int column, const QVariant& value)
{
    CellKind kind;
    quint64 slot;
    Encode(value, kind, slot);
    const size_t index = Index(row, column);
    m_kinds[index] = kind;
    m_slots[index] = slot;
}

size_t CellStore::MemoryUsed() const
{
    // Counts capacity, not use, so room reserved or kept by Clear is included.
    size_t bytes = m_slots.CapacityBytes() + m_kinds.CapacityBytes() + m_text.CapacityBytes()
        + m_apart.capacity() * sizeof(QByteArray);
    for (const QByteArray& value : m_apart)
        bytes += size_t(value.capacity());
    return bytes;
}

} // namespace tablor
