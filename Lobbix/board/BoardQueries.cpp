/*
 * Reads what the board shows for one venue kind: the tiles, the filter entries, counts, the
 * statistics text and the lines of a number's open bill. The queries share the database pointer
 * and venue kind given at construction, and each call reads afresh, with nothing cached between
 * calls. A query that fails is not reported: lists come back empty or with what was already in
 * them, and counts come back as 0. ArrangeTiles needs no database; it turns the types of the
 * loaded tiles, in their order, into positions.
 */
#include "BoardQueries.h"

#include <common/Codes.h>
#include <common/Numbering.h>

#include <Tablor/ADORecordset.h>
#include <platform/Money.h>

#include <map>

// The pointer is stored without a check or a connection attempt, so the database must outlive the
// queries made through this object.
BoardQueries::BoardQueries(CADODatabase* database, int venueKind)
    : m_database(database)
    , m_venueKind(venueKind)
{
}

// Placeholders are added in the order in which TileParams adds its values, so the two must change
// together. With type 3 and state -1 the condition is "nxtlbIndex=? and nlxbh=?" and the values
// are the venue kind and 3. Only -1 means no filter, because 0 is a real state.
QString BoardQueries::TileSql(int typeFilter, int stateFilter)
{
    QString sql = QStringLiteral("SELECT * FROM tbl_base_bhsz where nxtlbIndex=?");
    if (typeFilter != -1)
        sql += QStringLiteral(" and nlxbh=?");
    if (stateFilter != -1)
        sql += QStringLiteral(" and nbhzt=?");
    // Sorting by type first keeps tiles of one type together, which ArrangeTiles relies on when it
    // starts a new block at each change of type.
    sql += QStringLiteral(" order by nlxbh,strbhname");
    return sql;
}

QVariantList BoardQueries::TileParams(int venueKind, int typeFilter, int stateFilter)
{
    QVariantList params{venueKind};
    if (typeFilter != -1)
        params << typeFilter;
    if (stateFilter != -1)
        params << stateFilter;
    return params;
}

std::vector<std::unique_ptr<CRoomTileItem>> BoardQueries::LoadTiles(int typeFilter, int stateFilter)
{
    std::vector<std::unique_ptr<CRoomTileItem>> tiles;
    CADORecordset rs(m_database);
    if (!rs.Open(TileSql(typeFilter, stateFilter), TileParams(m_venueKind, typeFilter, stateFilter)))
        return tiles;
    // A count that is not positive reserves nothing; a negative one would turn into a huge
    // unsigned size.
    tiles.reserve(rs.GetRecordCount() > 0 ? rs.GetRecordCount() : 0);
    for (; !rs.IsEOF(); rs.MoveNext())
        tiles.push_back(std::make_unique<CRoomTileItem>(rs.FieldInt(QStringLiteral("nbhIndex")),
                                                        rs.FieldString(QStringLiteral("strbhname")),
                                                        rs.FieldInt(QStringLiteral("nbhzt")),
                                                        rs.FieldInt(QStringLiteral("nlxbh"))));
    return tiles;
}

std::vector<BoardFilterEntry> BoardQueries::TypeFilterEntries()
{
    // This entry is there before the read, so the combo can still offer all types when the query
    // fails. Its -1 is the value TileSql takes as no filter.
    std::vector<BoardFilterEntry> entries{{QStringLiteral("全部类型"), -1}};
    CADORecordset rs(m_database);
    if (!rs.Open(QStringLiteral("select * from tbl_base_leixing where nxtlbIndex=? order by nlxbh"), {m_venueKind}))
        return entries;
    for (; !rs.IsEOF(); rs.MoveNext())
        entries.push_back({rs.FieldString(QStringLiteral("strlxname")), rs.FieldInt(QStringLiteral("nlxbh"))});
    return entries;
}

// The values are compared with nbhzt as they stand, so they must stay equal to the state numbers
// in the table.
std::vector<BoardFilterEntry> BoardQueries::StateFilterEntries()
{
    return {{QStringLiteral("全部"), -1}, {QStringLiteral("可用"), 0}, {QStringLiteral("使用"), 1},
            {QStringLiteral("故障"), 2}};
}

namespace {

// The first column of the first row as a count; 0 when there is no row.
int ReadCount(CADODatabase* database, const QString& sql, const QVariantList& params)
{
    CADORecordset rs(database);
    if (!rs.Open(sql, params) || rs.IsEOF())
        return 0;
    return rs.FieldInt(0);
}

} // namespace

int BoardQueries::CountVacantOfType(int nlxbh)
{
    // Here the type comes before the venue kind in the condition, so the values follow that order,
    // unlike in the other counts.
    return ReadCount(m_database,
                     QStringLiteral("SELECT count(*) as mycount FROM tbl_base_bhsz where nlxbh=? and nbhzt=0 "
                                    "and nxtlbIndex=?"),
                     {nlxbh, m_venueKind});
}

int BoardQueries::CountInState(int nbhzt)
{
    return ReadCount(m_database,
                     QStringLiteral("Select count(*) as iCount from tbl_base_bhsz where nxtlbIndex=? and nbhzt=?"),
                     {m_venueKind, nbhzt});
}

// The start is included and the end is not, so a guest registered exactly at the boundary of two
// adjoining periods is counted once, in the later one.
int BoardQueries::CountGuests(const QDateTime& from, const QDateTime& to)
{
    return ReadCount(m_database,
                     QStringLiteral("SELECT count(*) as mycount FROM tbl_jz_kdbhsyb where dtkssj>=? and dtkssj<? "
                                    "and nxtlbIndex=?"),
                     {from, to, m_venueKind});
}

QString BoardQueries::BuildStatistics(const QDateTime& now, const QString& shiftStart)
{
    const lobbix::Period day = lobbix::BusinessDayAt(now, shiftStart);
    QString text = QString::asprintf("今日来宾：%d\r\n", CountGuests(day.start, day.end));
    text += QStringLiteral("可用：\r\n");

    // Every count from one grouped read of the numbers: the vacant ones of
    // each type and those in each state. A group of numbers without a type
    // counts for no type (count(nlxbh) is 0 there), one without a state
    // for nothing.
    std::map<int, int> vacantOfType;
    std::map<int, int> inState;
    CADORecordset rs(m_database);
    if (rs.Open(QStringLiteral("select nlxbh, count(nlxbh), nbhzt, count(*) from tbl_base_bhsz where nxtlbIndex=? "
                               "and nbhzt is not null group by nlxbh, nbhzt"),
                {m_venueKind}))
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const int state = rs.FieldInt(2);
            const int count = rs.FieldInt(3);
            // A state comes back once for each type, so the groups are added up. Three vacant
            // numbers of type 1 and two of type 2 give 5 for the vacant state, and 3 and 2 by
            // type.
            inState[state] += count;
            if (state == lobbix::Value(lobbix::NumberState::Vacant) && rs.FieldInt(1) > 0)
                vacantOfType[rs.FieldInt(0)] += count;
        }
    // Looks a key up without adding it, and gives 0 for a type or state that no group had.
    const auto countOf = [](const std::map<int, int>& counts, int key) {
        const auto it = counts.find(key);
        return it == counts.end() ? 0 : it->second;
    };

    // The recordset is opened again for the types, which is possible because the counts were
    // already copied into the maps. The lines follow the type table: a type with nothing vacant
    // shows 0, and a vacant number whose type is not listed there appears in no line.
    if (rs.Open(QStringLiteral("Select * from tbl_base_leixing where nxtlbIndex=? order by nlxbh"), {m_venueKind}))
        for (; !rs.IsEOF(); rs.MoveNext())
            text += QStringLiteral("  %1%2;\r\n")
                        .arg(rs.FieldString(QStringLiteral("strlxname")))
                        .arg(countOf(vacantOfType, rs.FieldInt(QStringLiteral("nlxbh"))));

    using lobbix::NumberState;
    text += QStringLiteral("使用：") + QStringLiteral("%1;\r\n").arg(countOf(inState, Value(NumberState::Occupied)));
    text += QStringLiteral("维修：") + QStringLiteral("%1;\r\n").arg(countOf(inState, Value(NumberState::Repair)));
    text += QStringLiteral("脏房：") + QStringLiteral("%1;\r\n").arg(countOf(inState, Value(NumberState::Dirty)));
    return text;
}

// Goes from the number to its bill, from the bill to its lines and from each line to its requests.
// A number that is not in use gives an empty list, as a failed read does. Every row has the same
// nine cells in a fixed order, with the requests last.
std::vector<QStringList> BoardQueries::BillLines(int nbhIndex)
{
    std::vector<QStringList> rows;
    QString billNumber;
    {
        CADORecordset number(m_database);
        // Requiring state 1 keeps a bill number still standing in the row of a number no longer in
        // use from being followed.
        if (!number.Open(QStringLiteral("SELECT * FROM tbl_base_bhsz where nbhIndex=? and nbhzt=1 and nxtlbIndex=?"),
                         {nbhIndex, m_venueKind}) ||
            number.IsEOF())
            return rows;
        billNumber = number.FieldString(QStringLiteral("strkdh"));
    }

    CADORecordset lines(m_database);
    // Lines are chosen by the bill alone, so those of other numbers on the same bill come too,
    // which is why each row carries its strbhname.
    if (!lines.Open(QStringLiteral("select * from tbl_jz_bkxfb where strkdh=? order by strbhname,dtjlsj"),
                    {billNumber}))
        return rows;
    for (; !lines.IsEOF(); lines.MoveNext()) {
        QString requests;
        // A recordset of its own is needed because `lines` is still being walked. If this read
        // fails, the line is kept with an empty requests cell.
        CADORecordset wishes(m_database);
        if (wishes.Open(QStringLiteral("select * from tbl_dy_ddkwb where nxfjlsy=? order by nddkwsy"),
                        {lines.FieldInt(QStringLiteral("nxfjlsy"))}))
            for (; !wishes.IsEOF(); wishes.MoveNext())
                requests += wishes.FieldString(QStringLiteral("strxfkw"));
        rows.push_back({lines.FieldString(QStringLiteral("strxfxmname")),
                        money::Format(lines.FieldFloat(QStringLiteral("fjg"))),
                        money::Format(lines.FieldFloat(QStringLiteral("fsm"))),
                        lines.FieldODT(QStringLiteral("dtjlsj")).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                        lines.FieldString(QStringLiteral("strbhname")),
                        lines.FieldInt(QStringLiteral("nzs")) != 0 ? QStringLiteral("赠送") : QStringLiteral("购买"),
                        lines.FieldString(QStringLiteral("strdlzh")),
                        money::Format(lines.FieldFloat(QStringLiteral("fxfzkl"))), requests});
    }
    return rows;
}

// Position i belongs to type i, so the caller must pass the types in tile order. With a width of
// 200 a row holds tiles at x 5, 65 and 125; the next would end at 185 + 53 = 238 and moves down.
// Types 1, 1, 2 give (5,5), (65,5) and (5,90).
std::vector<QPoint> BoardQueries::ArrangeTiles(const std::vector<int>& types, int clientWidth)
{
    std::vector<QPoint> positions;
    positions.reserve(types.size());
    int x = 5;
    int y = 5;
    int previousType = 0;
    for (const int type : types) {
        // The 0 stands for no tile so far, which keeps the first tile from opening a new block
        // below an empty one.
        if (type != previousType && previousType != 0) {
            y += 85;
            x = 5;
        }
        previousType = type;
        if (x + 53 > clientWidth) {
            // A wrap inside a type moves down 70, less than the 85 between types, so the blocks
            // stay visibly apart.
            y += 70;
            x = 5;
        }
        positions.emplace_back(x, y);
        x += 60;
    }
    return positions;
}
