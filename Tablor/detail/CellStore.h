#pragma once
// The values of a result, held compactly: one 8-byte slot and one kind
// byte per cell, texts side by side in one UTF-8 buffer, binary values
// apart. A result of many rows costs little more than its values, and
// reading a number or a date needs no object of its own.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <Tablor/ExactValue.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tablor {

// Memory for the blocks of a BlockArray. Large blocks are mapped with their
// pages present at once: a result of many rows would otherwise take one
// page fault per page as it is filled, which costs more than the reading.
void* AllocateBlock(size_t bytes);
void FreeBlock(void* block, size_t bytes);

// An array of plain values in blocks of 2^Shift elements: growing never
// moves what is already held (only a first block smaller than a whole one
// is copied as it doubles), and at most the last block has room to spare.
template <class T, int Shift>
class BlockArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

public:
    static constexpr size_t kBlock = size_t(1) << Shift;

    BlockArray() = default;
    BlockArray(BlockArray&& other) noexcept { *this = std::move(other); }
    BlockArray& operator=(BlockArray&& other) noexcept
    {
        if (this != &other) {
            Release();
            m_blocks = std::move(other.m_blocks);
            m_size = std::exchange(other.m_size, 0);
            m_capacity = std::exchange(other.m_capacity, 0);
            m_hint = std::exchange(other.m_hint, 0);
            other.m_blocks.clear();
        }
        return *this;
    }
    BlockArray(const BlockArray&) = delete;
    BlockArray& operator=(const BlockArray&) = delete;
    ~BlockArray() { Release(); }

    size_t Size() const { return m_size; }
    T& operator[](size_t index) { return m_blocks[index >> Shift].data[index & (kBlock - 1)]; }
    const T& operator[](size_t index) const { return m_blocks[index >> Shift].data[index & (kBlock - 1)]; }

    void PushBack(const T& value)
    {
        if (m_size == m_capacity)
            Grow(m_size + 1);
        (*this)[m_size++] = value;
    }
    // Room for `count` elements in all, allocated as exactly as blocks allow.
    void Reserve(size_t count)
    {
        m_hint = std::max(m_hint, count);
        if (count > m_capacity)
            Grow(count);
    }
    void Shrink(size_t count) { m_size -= std::min(count, m_size); }
    // Empties the array, keeping its blocks for what comes next.
    void Clear() { m_size = 0; }
    // Appends `length` elements (at most a block) side by side, skipping to
    // the next block when they do not fit in this one; returns where they are.
    size_t AppendRange(const T* values, size_t length)
    {
        const size_t inBlock = m_size & (kBlock - 1);
        if (inBlock + length > kBlock)
            m_size += kBlock - inBlock; // the rest of this block stays unused
        if (m_size + length > m_capacity)
            Grow(m_size + length);
        const size_t at = m_size;
        std::memcpy(&(*this)[at], values, length * sizeof(T));
        m_size += length;
        return at;
    }
    // Gives back the spare room of the last block.
    void Squeeze()
    {
        while (!m_blocks.empty() && m_size <= (m_blocks.size() - 1) * kBlock) {
            FreeBlock(m_blocks.back().data, m_blocks.back().capacity * sizeof(T));
            m_capacity -= m_blocks.back().capacity;
            m_blocks.pop_back();
        }
        if (!m_blocks.empty() && m_size < m_capacity)
            Resize(m_size - (m_blocks.size() - 1) * kBlock);
    }
    size_t CapacityBytes() const { return m_capacity * sizeof(T) + m_blocks.capacity() * sizeof(Block); }

private:
    struct Block {
        T* data;
        size_t capacity;
    };

    void Release()
    {
        for (const Block& block : m_blocks)
            FreeBlock(block.data, block.capacity * sizeof(T));
        m_blocks.clear();
        m_size = m_capacity = m_hint = 0;
    }
    // Reallocates the last block with room for `capacity` elements.
    void Resize(size_t capacity)
    {
        Block& last = m_blocks.back();
        const size_t start = (m_blocks.size() - 1) * kBlock;
        const size_t used = std::min({m_size > start ? m_size - start : 0, capacity, last.capacity});
        T* fresh = static_cast<T*>(AllocateBlock(capacity * sizeof(T)));
        std::memcpy(fresh, last.data, used * sizeof(T));
        FreeBlock(last.data, last.capacity * sizeof(T));
        m_capacity += capacity - last.capacity;
        last = {fresh, capacity};
    }
    void Grow(size_t needed)
    {
        while (m_capacity < needed) {
            if (!m_blocks.empty() && m_blocks.back().capacity < kBlock) {
                // The last block is partial: double it, up to a whole block.
                const size_t wanted = needed - (m_blocks.size() - 1) * kBlock;
                Resize(std::min(kBlock, std::max(wanted, m_blocks.back().capacity * 2)));
                continue;
            }
            // A new block: as much as the announced total still needs;
            // without one, small while the array is and whole once it is not.
            size_t size = kBlock;
            if (m_hint >= needed)
                size = m_hint - m_capacity;
            else if (m_blocks.empty())
                size = std::max(needed - m_capacity, size_t(16));
            size = std::min(kBlock, std::max(size, needed - m_capacity));
            m_blocks.push_back({static_cast<T*>(AllocateBlock(size * sizeof(T))), size});
            m_capacity += size;
        }
    }

    std::vector<Block> m_blocks;
    size_t m_size = 0;
    size_t m_capacity = 0;
    size_t m_hint = 0;
};

enum class CellKind : quint8 {
    Null,
    Integer,
    Double,
    Boolean,
    Text,     // UTF-8 in the text buffer
    LongText, // UTF-8 too long for the text buffer's slot form, kept apart
    DateTime, // a wall-clock date and time to the second, without a zone
    Binary,
    // A wall-clock date and time with a fraction of a second, in
    // milliseconds; only values that carry one, so the common case stays
    // the plain count of seconds.
    PreciseDateTime,
    // An outside server's value kept as its driver gave it (ExactValue):
    // its kind in the first byte, then its text, kept apart.
    Exact,
};

// A wall-clock date and time as whole seconds counted from the start of
// Julian day 0, so dates of any year order and subtract as numbers.
qint64 DateTimeSeconds(const QDate& date, const QTime& time);
// The local QDateTime of such a count.
QDateTime LocalDateTime(qint64 seconds);
// The same count in milliseconds, and its QDateTime.
qint64 DateTimeMilliseconds(const QDate& date, const QTime& time);
QDateTime LocalDateTimeMilliseconds(qint64 milliseconds);
// Reads exactly "yyyy-MM-dd HH:mm:ss" with a real date and time; false for
// any other text.
bool ParseStoredDateTime(std::string_view text, qint64& seconds);
// "yyyy-MM-dd HH:mm:ss" of a count.
QString FormatStoredDateTime(qint64 seconds);

class CellStore {
public:
    explicit CellStore(int width = 0)
        : m_width(width)
    {
    }

    int Width() const { return m_width; }
    qint64 RowCount() const { return m_width == 0 ? 0 : qint64(m_kinds.Size()) / m_width; }
    // True when row `row` is held whole (RowCount without its division:
    // every read of a cell asks).
    bool HoldsRow(qint64 row) const { return row >= 0 && (size_t(row) + 1) * size_t(m_width) <= m_kinds.Size(); }

    // Room for `rows` rows and `textBytes` bytes of text, so filling does
    // not reallocate.
    void Reserve(qint64 rows, qint64 textBytes);
    // Gives back the room that filling left unused.
    void Squeeze();
    // No rows any more; the room they took stays for the next ones.
    void Clear();

    // Appending, cell by cell in row order.
    void AddNull() { Push(CellKind::Null, 0); }
    void AddInteger(qint64 value) { Push(CellKind::Integer, quint64(value)); }
    void AddDouble(double value);
    void AddBoolean(bool value) { Push(CellKind::Boolean, value ? 1 : 0); }
    void AddText(std::string_view utf8);
    void AddDateTime(qint64 seconds) { Push(CellKind::DateTime, quint64(seconds)); }
    // A date and time as it is, its milliseconds kept when it has some.
    void AddDateTime(const QDate& date, const QTime& time);
    void AddBinary(const QByteArray& bytes);
    void AddExact(const ExactValue& value);
    // Any value, by its type: numbers, texts, dates, bytes; NULL when invalid.
    void Add(const QVariant& value);
    // A row of NULLs at the end, and taking the last row away again.
    void AddEmptyRow();
    void RemoveLastRow();

    CellKind Kind(qint64 row, int column) const { return m_kinds[Index(row, column)]; }
    // The slot as an integer: Integer, Boolean (0 or 1) and DateTime (seconds).
    qint64 Integer(qint64 row, int column) const { return qint64(m_slots[Index(row, column)]); }
    double Double(qint64 row, int column) const;
    // The bytes of a Text, LongText or Binary cell.
    std::string_view Bytes(qint64 row, int column) const;

    // The cell as a value: qlonglong, double, bool, QString, QDateTime
    // (local), QByteArray, ExactValue, or an invalid QVariant for NULL.
    QVariant Value(qint64 row, int column) const;
    // Replaces one cell.
    void Set(qint64 row, int column, const QVariant& value);

    // Bytes held for the cells, the texts and the binary values.
    size_t MemoryUsed() const;

private:
    size_t Index(qint64 row, int column) const { return size_t(row) * size_t(m_width) + size_t(column); }
    void Push(CellKind kind, quint64 slot)
    {
        m_kinds.PushBack(kind);
        m_slots.PushBack(slot);
    }
    quint64 StoreText(std::string_view utf8, CellKind& kind);
    quint64 StoreApart(const QByteArray& bytes);
    void Encode(const QVariant& value, CellKind& kind, quint64& slot);

    int m_width = 0;
    BlockArray<quint64, 16> m_slots;  // 512 KiB blocks
    BlockArray<CellKind, 19> m_kinds; // 512 KiB blocks
    BlockArray<char, 20> m_text; // no text crosses a block
    std::vector<QByteArray> m_apart;
};

} // namespace tablor
