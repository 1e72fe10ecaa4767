/*
 * Adds one operation log row through the caller's connection, without opening or ending a
 * transaction itself.
 */
#include "RoomOperationLog.h"

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/DateTime.h>
#include <platform/Gbk.h>

namespace roomlog {

namespace {
constexpr int kLogTextBytes = 2056; // tbl_system_logm.strsj
}

void Write(CADODatabase& db, int account, const QDateTime& now, const QString& text)
{
    CADORecordset rs(&db);
    // The cut counts GBK bytes: 2056 bytes hold 1028 Chinese characters.
    rs.Execute(QStringLiteral("insert into tbl_system_logm (nzhindex,Datecz,strsj) values (?,?,?)"),
               {account, platform::FormatDateTime(now), platform::CutGbk(text, kLogTextBytes)});
}

} // namespace roomlog
