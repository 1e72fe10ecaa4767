#pragma once
// What every front-desk screen reaches: the application object and the two
// database contexts that live as long as the program.

#include <QString>

#include <optional>

class CGlobal;
class CLobbixApp;
class QWidget;

// The main database (section jdgl of global.dll).
extern CGlobal g_mainGlobal;
// The member-card database (section hygl); also the front desk's clock.
extern CGlobal g_memberGlobal;

// The application object of this run; null before one is made current.
CLobbixApp* AfxGetLobbixApp();
// Makes `app` the current application object (start-up, tests); null clears.
void SetCurrentLobbixApp(CLobbixApp* app);

// The venue kind of the current application object; 0 before there is one.
int CurrentVenueKind();
// True when the account at the desk holds `right` (the main database's
// rights of g_mainGlobal.m_nzhindex).
bool CurrentAccountHasRight(int right);

// The login name of the account at the desk, read for a print that shows
// it (收银员, 操作员): part of the print's read, so when it cannot be read, or
// the account is gone (CGlobal::OperatorGoneText), the print fails with one
// box over `owner` (PrintReadFailedText, "错误") and nullopt comes back:
// nothing is to be printed or counted.
std::optional<QString> PrintOperatorName(QWidget* owner);
// The box of a print whose read failed: "打印失败：读取数据时出错。" and `reason`.
QString PrintReadFailedText(const QString& reason);
// The box of a query whose read failed: "查询失败：读取数据时出错。" and `reason`.
QString QueryReadFailedText(const QString& reason);
