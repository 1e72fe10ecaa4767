#pragma once
// The technicians as the earlier tables know them (tbl_Department_Manage,
// tbl_Employee_Manage, tbl_zhongfang_mange, tbl_Guest_ConsumeList,
// tbl_jishi_mange), without widgets: the department tree, the checked-in
// employees of a department in waiting order, and the service lines of a
// business day. Reads only.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class CADODatabase;

// One tile of the technician overview.
struct CTechnicianTile {
    virtual ~CTechnicianTile() = default;
    QString m_strNumber; // stryuangongid
    int m_nState = 0;    // istate: 0 waiting, 1 serving, 3 checking; others have no picture
};

namespace oldtech {

// Id and name of the departments under `parent` (-1: the top), in key order.
std::vector<std::pair<int, QString>> Departments(CADODatabase& main, int parent);

// One department with the department it is under (nUpperDepID, -1 at the top).
struct Department {
    int id = 0;
    QString name;
    int upper = -1;
};
// Every department in key order, read at once: a tree is built from it, not
// with one read a node.
std::vector<Department> AllDepartments(CADODatabase& main);
// Id and name of the departments of `all` under `parent`, in key order, as
// Departments reads them.
std::vector<std::pair<int, QString>> Departments(const std::vector<Department>& all, int parent);

// The checked-in employees of the department, the longest waiting first.
std::vector<CTechnicianTile> Tiles(CADODatabase& main, int department);

// The rows of "技师上钟明细" for the business day starting on `date` at the
// shift start, all technicians or the one numbered `technician`. Each row:
// 技师编号, 上钟项目, 上钟位置, 客人手牌, 上钟时间, 钟数. False when the
// number names no technician ("没有该技师的纪录").
bool ServiceDetails(CADODatabase& main, const QDate& date, const QString& shiftStart, const QString& technician,
                    std::vector<QStringList>& rows);

} // namespace oldtech
