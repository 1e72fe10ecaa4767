/*
 * Supplies the department tree, the tiles of technicians and the list of services done on a
 * statistics day. Departments can be read level by level from the database, or once with
 * AllDepartments and then filtered in memory. ServiceDetails takes its time range from
 * oldtags::StatisticsDayOf, so its days match those of the other statistics, and completes each
 * consumption line with small look-ups for employee, tag and count.
 */
#include "OldTechnicianQueries.h"

#include "OldTagQueries.h"

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/DateTime.h>

namespace oldtech {

namespace {

// Gives an empty text when the employee has no row, so the service line is still listed.
QString EmployeeNumber(CADODatabase& main, int employee)
{
    CADORecordset rs(&main);
    rs.Open(QStringLiteral("Select stryuangongid from tbl_Employee_Manage where nEmployeeID=?"), {employee});
    return rs.IsEOF() ? QString() : rs.FieldString(0);
}

double ServiceCount(CADODatabase& main, const QString& lineId, double lineCount)
{
    CADORecordset rs(&main);
    rs.Open(QStringLiteral("Select fshuliang from tbl_jishi_mange where strG_CL_ID=?"), {lineId});
    // A missing row and a stored count of 0 or less are treated alike: the consumption line's own
    // count is used. With fshuliang 0 and fCount 2 the result is 2.
    const double count = rs.IsEOF() ? 0 : rs.FieldFloat(0);
    return count > 0 ? count : lineCount;
}

} // namespace

std::vector<std::pair<int, QString>> Departments(CADODatabase& main, int parent)
{
    std::vector<std::pair<int, QString>> departments;
    CADORecordset rs(&main);
    rs.Open(QStringLiteral("SELECT * FROM tbl_Department_Manage where nUpperDepID=? order by nDepID"), {parent});
    for (; !rs.IsEOF(); rs.MoveNext())
        departments.emplace_back(rs.FieldInt(QStringLiteral("nDepID")), rs.FieldString(QStringLiteral("strDepName")));
    return departments;
}

std::vector<Department> AllDepartments(CADODatabase& main)
{
    std::vector<Department> departments;
    CADORecordset rs(&main);
    rs.Open(QStringLiteral("SELECT nDepID,strDepName,nUpperDepID FROM tbl_Department_Manage order by nDepID"));
    // Fields are read by position, so the select list, these indexes and the member order of
    // Department must change together.
    for (; !rs.IsEOF(); rs.MoveNext())
        departments.push_back({rs.FieldInt(0), rs.FieldString(1), rs.FieldInt(2)});
    return departments;
}

std::vector<std::pair<int, QString>> Departments(const std::vector<Department>& all, int parent)
{
    std::vector<std::pair<int, QString>> departments;
    // Returns direct children alone, in the order of `all`. With the list from AllDepartments that
    // is nDepID order, the same as the database version gives.
    for (const Department& department : all)
        if (department.upper == parent)
            departments.emplace_back(department.id, department.name);
    return departments;
}

std::vector<CTechnicianTile> Tiles(CADODatabase& main, int department)
{
    std::vector<CTechnicianTile> tiles;
    // Without a real department the answer is an empty list and no query is run.
    if (department <= 0)
        return tiles;
    CADORecordset rs(&main);
    // The join leaves out employees without a row in tbl_zhongfang_mange, and ibaodao=1 narrows
    // the rest. The earliest timedaizhong comes first, with the employee id settling ties so that
    // tiles do not swap places between reads.
    rs.Open(QStringLiteral("select e.stryuangongid, z.istate from tbl_Employee_Manage e, tbl_zhongfang_mange z "
                           "where e.nEmployeeID=z.nEmployeeID and e.nDepID=? and z.ibaodao=1 "
                           "order by z.timedaizhong, e.nEmployeeID"),
            {department});
    for (; !rs.IsEOF(); rs.MoveNext()) {
        CTechnicianTile tile;
        tile.m_strNumber = rs.FieldString(0);
        tile.m_nState = rs.FieldInt(1);
        tiles.push_back(tile);
    }
    return tiles;
}

bool ServiceDetails(CADODatabase& main, const QDate& date, const QString& shiftStart, const QString& technician,
                    std::vector<QStringList>& rows)
{
    // Cleared before the technician is looked up, so a false return leaves no rows of an earlier
    // call behind.
    rows.clear();
    const oldtags::StatisticsDay day = oldtags::StatisticsDayOf(date, shiftStart);
    CADORecordset rs(&main);
    if (technician.isEmpty()) {
        // Sorting by employee first keeps each technician's lines together, in time order within
        // the group. Lines with no employee are left out.
        rs.Open(QStringLiteral("Select * from tbl_Guest_ConsumeList where dtRecordTime>? and dtRecordTime<=? and "
                               "nEmployeeID>0 order by nEmployeeID,dtRecordTime,strG_CL_ID"),
                {day.after, day.upTo});
    } else {
        int employee = 0;
        {
            CADORecordset found(&main);
            found.Open(QStringLiteral("Select nEmployeeID from tbl_Employee_Manage where stryuangongid=? order by nEmployeeID"),
                       {technician});
            employee = found.IsEOF() ? 0 : found.FieldInt(0);
        }
        // False means that the technician number is unknown; a known technician without services
        // gives true and empty rows.
        if (employee <= 0)
            return false;
        rs.Open(QStringLiteral("Select * from tbl_Guest_ConsumeList where dtRecordTime>? and dtRecordTime<=? and "
                               "nEmployeeID=? order by dtRecordTime,strG_CL_ID"),
                {day.after, day.upTo, employee});
    }
    // The order of the six texts is the column order the caller receives. Each row runs three
    // further queries while rs is still open, so 100 lines cost 300 look-ups.
    for (; !rs.IsEOF(); rs.MoveNext())
        rows.push_back({EmployeeNumber(main, rs.FieldInt(QStringLiteral("nEmployeeID"))),
                        rs.FieldString(QStringLiteral("strCommodityName")),
                        rs.FieldString(QStringLiteral("strnumbername")),
                        oldtags::TagName(main, rs.FieldInt(QStringLiteral("ishoupaiid"))),
                        platform::FormatDateTime(rs.FieldODT(QStringLiteral("dtRecordTime"))),
                        QString::asprintf("%.02f", ServiceCount(main, rs.FieldString(QStringLiteral("strG_CL_ID")),
                                                                rs.FieldFloat(QStringLiteral("fCount"))))});
    return true;
}

} // namespace oldtech
