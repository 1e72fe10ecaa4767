#pragma once
// A long read of a page (an export's rows, an analysis's figures) off the
// UI thread, through a connection of its own, so the window keeps
// answering and never shares a connection with the work.

#include <platform/LongTask.h>

#include <QString>

#include <functional>
#include <memory>

class CADODatabase;
class CGlobal;
class QWidget;

// A connection of its own to the database of `global`, opened on the
// calling thread, which then owns it; null when none can be opened (no
// connection text, or the server refuses) or without `global`.
std::unique_ptr<CADODatabase> OpenOwnConnection(CGlobal* global);

// Runs `read` as a long task (platform/LongTask.h) over `owner` showing
// `label`, handing it a connection of its own to the database of `global`.
// When none can be opened (no connection text, or the server refuses) it
// gets `global`'s own connection, which nothing else reads through while
// the task's dialog stands over the window; null without `global`.
platform::LongTaskOutcome ReadOffUiThread(QWidget* owner, const QString& label, CGlobal* global,
                                          const std::function<void(CADODatabase* db, platform::LongTask& task)>& read);
