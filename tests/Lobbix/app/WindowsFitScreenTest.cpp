// Every window of the front desk fits a 1024 x 768 screen: the main frame
// and each dialog, built on the sample venue, opens no larger than the
// screen leaves it, with every control inside it at the size it needs and
// every text whole. The list of windows names every dialog class there is.
// None of their labels reads a text as markup. With names of two million
// characters in the databases, each opens showing them cut.

#include "../FrontDeskInstallation.h"

#include <OutsideText.h>
#include <ScreenFit.h>
#include <TestSupport.h>

#include <app/MainFrm.h>
#include <common/Codes.h>
#include <app/AboutDlg.h>
#include <app/DlgCgpw.h>
#include <app/DlgLogin.h>
#include <app/DlgXtSZ.h>
#include <billedits/DlgCfGhdj.h>
#include <billedits/DlgCfcxdj.h>
#include <billedits/DlgCffczd.h>
#include <billedits/DlgCfghdjset.h>
#include <billedits/DlgCfhbzd.h>
#include <billedits/DlgCfjsset.h>
#include <bills/DlgCxPrintReport.h>
#include <bills/DlgCxZdkr.h>
#include <bills/DlgCzYjgl.h>
#include <bills/DlgFdd.h>
#include <bills/DlgFddKf.h>
#include <bills/DlgFddcl.h>
#include <bills/DlgFddxgsj.h>
#include <bills/DlgGkZdcx.h>
#include <bills/DlgGuaZhangZhangDan.h>
#include <bills/DlgKfrbb.h>
#include <bills/DlgShouyinChaXun.h>
#include <bills/DlgYgzdJeiZhang.h>
#include <consumption/DlgCsLbdj.h>
#include <consumption/DlgCsLbjz.h>
#include <consumption/DlgCzcpgl.h>
#include <consumption/DlgLrbh.h>
#include <consumption/DlgSelEmploye.h>
#include <consumption/DlgSrxs.h>
#include <consumption/DlgTcXmset.h>
#include <consumption/DlgTcgl.h>
#include <consumption/DlgWupinpeichang.h>
#include <consumption/DlgXfCopy.h>
#include <consumption/DlgXfdjlrjg.h>
#include <consumption/DlgXfdjlrthsl.h>
#include <consumption/DlgXftskw.h>
#include <consumption/DlgXfxglx.h>
#include <consumption/DlgXiaofeidengji.h>
#include <consumption/ItemPickers.h>
#include <members/DlgHqjflr.h>
#include <members/DlgHyCkxf.h>
#include <members/DlgHyCscz.h>
#include <members/DlgHySrkh.h>
#include <members/DlgHyYkcz.h>
#include <members/DlgHycxCkcz.h>
#include <members/DlgHycxCkxf.h>
#include <members/DlgHycxYkxf.h>
#include <members/DlgHycxykcz.h>
#include <members/DlgHyyejf.h>
#include <members/DlgHyykxfX.h>
#include <members/DlgMemXiaofei.h>
#include <members/DlgMemberXncz.h>
#include <members/DlgMemberczje.h>
#include <members/DlgMemberxnczjl.h>
#include <members/DlgMemcz.h>
#include <members/DlgMemmage.h>
#include <members/DlgSrkl.h>
#include <members/Dlghyjb.h>
#include <members/Dlghytkjfhq.h>
#include <oldtags/DlgBxcx.h>
#include <oldtags/DlgChaoshikeren.h>
#include <oldtags/DlgChaxunXiaoFeijilu.h>
#include <oldtags/DlgCzgzjz.h>
#include <oldtags/DlgFenchaizd.h>
#include <oldtags/DlgGKbzcx.h>
#include <oldtags/DlgGenghuanMenpiao.h>
#include <oldtags/DlgGenghuansp.h>
#include <oldtags/DlgGkjzRep.h>
#include <oldtags/DlgGukejiezhang.h>
#include <oldtags/DlgHbzd.h>
#include <oldtags/DlgHuiyuanguazhangdan.h>
#include <oldtags/DlgJscx.h>
#include <oldtags/DlgJssz.h>
#include <oldtags/DlgJsszmx.h>
#include <oldtags/DlgLbdj.h>
#include <oldtags/DlgRkTj.h>
#include <oldtags/DlgShuruspbh.h>
#include <oldtags/DlgSpState.h>
#include <oldtags/DlgSpwzcx.h>
#include <oldtags/DlgXftj.h>
#include <oldtags/DlgXylbdj.h>
#include <oldtags/DlgYgzdjz.h>
#include <panels/DlgSjtx.h>
#include <reservations/DlgBaseXydw.h>
#include <reservations/DlgBaseXydwjg.h>
#include <reservations/DlgBaseXydwxx.h>
#include <reservations/DlgBkyd.h>
#include <reservations/DlgKflryd.h>
#include <reservations/DlgXydwXfbb.h>
#include <reservations/DlgXydwxfxm.h>
#include <reservations/DlgXzxydw.h>
#include <reservations/DlgYdTxyd.h>
#include <reservations/DlgYdYdinfo.h>
#include <reservations/DlgYdYdset.h>
#include <rooms/DlgBkxf.h>
#include <rooms/DlgFjMssz.h>
#include <rooms/DlgFtglWxyy.h>
#include <rooms/DlgGhbh.h>
#include <rooms/DlgKfCzl.h>
#include <rooms/DlgKfFfyj.h>
#include <rooms/DlgKfFtb.h>
#include <rooms/DlgKfKrtjbb.h>
#include <rooms/DlgKfMulbjz.h>
#include <rooms/DlgKfXgdjxx.h>
#include <rooms/DlgKfbkyqldqd.h>
#include <rooms/DlgKfcxPrintReport.h>
#include <rooms/DlgKfftfx.h>
#include <rooms/DlgKfftgl.h>
#include <rooms/DlgKfnewLbdj.h>
#include <rooms/DlgKfnewsGhdj.h>
#include <rooms/DlgKfysyj.h>
#include <rooms/DlgQjfj.h>
#include <rooms/DlgShYjsh.h>
#include <rooms/DlgZdkrSrbb.h>
#include <tags/DlgCfjzSzzkl.h>
#include <tags/DlgCflbdj.h>
#include <tags/DlgCflbjz.h>
#include <tags/DlgHyjzsr.h>
#include <tags/DlgJzset.h>
#include <technicians/DlgGhjs.h>
#include <technicians/DlgJsbd.h>
#include <technicians/DlgJsbz.h>
#include <technicians/DlgJsgl.h>
#include <technicians/DlgJsszQd.h>
#include <technicians/DlgJstz.h>

#include <platform/ModalRunner.h>
#include <platform/PlainText.h>
#include <platform/Profile.h>

#include <QCoreApplication>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

// One row of the list: a class name and a way to build that class. The tests that open windows
// call the factory anew for each one, so every window is constructed against the installation of
// the running test and not against one left by an earlier test.
struct Window {
    // Must be spelled exactly like the class. One test compares it with the names found in the
    // sources, another with the name Qt reports for the built object, and the failure messages
    // print it.
    const char* name;
    // Construction is put off until a test calls this, after its installation has been made. The
    // caller owns the result, and deleting it through QWidget works for every dialog because
    // QObject's destructor is virtual.
    std::function<std::unique_ptr<QWidget>()> make;
};

// A new dialog needs its header included above and a row here; the tests that loop over this list
// then cover it without further change. A row whose class has been removed no longer compiles, so
// stale rows cannot linger. The three rows that pass nullptr build classes whose constructors are
// given their parent explicitly; here they stand alone like the others.
const std::vector<Window>& Windows()
{
    // Filled on the first call and kept until the program ends, so the returned reference stays
    // valid. Filling it stores the factories without running them, so no window exists yet and no
    // database is needed.
    static const std::vector<Window> windows{
    {"CMainFrame", [] { return std::unique_ptr<QWidget>(new CMainFrame()); }},
    {"CAboutDlg", [] { return std::unique_ptr<QWidget>(new CAboutDlg()); }},
    {"CDlgCgpw", [] { return std::unique_ptr<QWidget>(new CDlgCgpw()); }},
    {"CDlgLogin", [] { return std::unique_ptr<QWidget>(new CDlgLogin()); }},
    {"CDlgXtSZ", [] { return std::unique_ptr<QWidget>(new CDlgXtSZ()); }},
    {"CDlgCfGhdj", [] { return std::unique_ptr<QWidget>(new CDlgCfGhdj()); }},
    {"CDlgCfcxdj", [] { return std::unique_ptr<QWidget>(new CDlgCfcxdj()); }},
    {"CDlgCffczd", [] { return std::unique_ptr<QWidget>(new CDlgCffczd()); }},
    {"CDlgCfghdjset", [] { return std::unique_ptr<QWidget>(new CDlgCfghdjset()); }},
    {"CDlgCfhbzd", [] { return std::unique_ptr<QWidget>(new CDlgCfhbzd()); }},
    {"CDlgCfjsset", [] { return std::unique_ptr<QWidget>(new CDlgCfjsset()); }},
    {"CDlgCxPrintReport", [] { return std::unique_ptr<QWidget>(new CDlgCxPrintReport()); }},
    {"CDlgCxZdkr", [] { return std::unique_ptr<QWidget>(new CDlgCxZdkr()); }},
    {"CDlgCzYjgl", [] { return std::unique_ptr<QWidget>(new CDlgCzYjgl()); }},
    {"CDlgFdd", [] { return std::unique_ptr<QWidget>(new CDlgFdd()); }},
    {"CDlgFddKf", [] { return std::unique_ptr<QWidget>(new CDlgFddKf()); }},
    {"CDlgFddcl", [] { return std::unique_ptr<QWidget>(new CDlgFddcl()); }},
    {"CDlgFddxgsj", [] { return std::unique_ptr<QWidget>(new CDlgFddxgsj()); }},
    {"CDlgGkZdcx", [] { return std::unique_ptr<QWidget>(new CDlgGkZdcx()); }},
    {"CDlgGuaZhangZhangDan", [] { return std::unique_ptr<QWidget>(new CDlgGuaZhangZhangDan()); }},
    {"CDlgKfrbb", [] { return std::unique_ptr<QWidget>(new CDlgKfrbb()); }},
    {"CDlgShouyinChaXun", [] { return std::unique_ptr<QWidget>(new CDlgShouyinChaXun()); }},
    {"CDlgYgzdJeiZhang", [] { return std::unique_ptr<QWidget>(new CDlgYgzdJeiZhang()); }},
    {"CDlgCsLbdj", [] { return std::unique_ptr<QWidget>(new CDlgCsLbdj()); }},
    {"CDlgCsLbjz", [] { return std::unique_ptr<QWidget>(new CDlgCsLbjz()); }},
    {"CDlgCzcpgl", [] { return std::unique_ptr<QWidget>(new CDlgCzcpgl()); }},
    {"CDlgLrbh", [] { return std::unique_ptr<QWidget>(new CDlgLrbh()); }},
    {"CDlgSelEmploye", [] { return std::unique_ptr<QWidget>(new CDlgSelEmploye()); }},
    {"CDlgSrxs", [] { return std::unique_ptr<QWidget>(new CDlgSrxs()); }},
    {"CDlgTcXmset", [] { return std::unique_ptr<QWidget>(new CDlgTcXmset()); }},
    {"CDlgTcgl", [] { return std::unique_ptr<QWidget>(new CDlgTcgl()); }},
    {"CDlgWupinpeichang", [] { return std::unique_ptr<QWidget>(new CDlgWupinpeichang()); }},
    {"CDlgXfCopy", [] { return std::unique_ptr<QWidget>(new CDlgXfCopy()); }},
    {"CDlgXfdjlrjg", [] { return std::unique_ptr<QWidget>(new CDlgXfdjlrjg()); }},
    {"CDlgXfdjlrthsl", [] { return std::unique_ptr<QWidget>(new CDlgXfdjlrthsl()); }},
    {"CDlgXftskw", [] { return std::unique_ptr<QWidget>(new CDlgXftskw()); }},
    {"CDlgXfxglx", [] { return std::unique_ptr<QWidget>(new CDlgXfxglx()); }},
    {"CDlgXiaofeidengji", [] { return std::unique_ptr<QWidget>(new CDlgXiaofeidengji()); }},
    {"CDlgZjxfbh", [] { return std::unique_ptr<QWidget>(new CDlgZjxfbh(nullptr)); }},
    {"CFormZjxfLb", [] { return std::unique_ptr<QWidget>(new CFormZjxfLb(nullptr)); }},
    {"CFormZjxfQd", [] { return std::unique_ptr<QWidget>(new CFormZjxfQd(nullptr)); }},
    {"CDlgHqjflr", [] { return std::unique_ptr<QWidget>(new CDlgHqjflr()); }},
    {"CDlgHyCkxf", [] { return std::unique_ptr<QWidget>(new CDlgHyCkxf()); }},
    {"CDlgHyCscz", [] { return std::unique_ptr<QWidget>(new CDlgHyCscz()); }},
    {"CDlgHySrkh", [] { return std::unique_ptr<QWidget>(new CDlgHySrkh()); }},
    {"CDlgHyYkcz", [] { return std::unique_ptr<QWidget>(new CDlgHyYkcz()); }},
    {"CDlgHycxCkcz", [] { return std::unique_ptr<QWidget>(new CDlgHycxCkcz()); }},
    {"CDlgHycxCkxf", [] { return std::unique_ptr<QWidget>(new CDlgHycxCkxf()); }},
    {"CDlgHycxYkxf", [] { return std::unique_ptr<QWidget>(new CDlgHycxYkxf()); }},
    {"CDlgHycxykcz", [] { return std::unique_ptr<QWidget>(new CDlgHycxykcz()); }},
    {"CDlgHyyejf", [] { return std::unique_ptr<QWidget>(new CDlgHyyejf()); }},
    {"CDlgHyykxfX", [] { return std::unique_ptr<QWidget>(new CDlgHyykxfX()); }},
    {"CDlgMemXiaofei", [] { return std::unique_ptr<QWidget>(new CDlgMemXiaofei()); }},
    {"CDlgMemberXncz", [] { return std::unique_ptr<QWidget>(new CDlgMemberXncz()); }},
    {"CDlgMemberczje", [] { return std::unique_ptr<QWidget>(new CDlgMemberczje()); }},
    {"CDlgMemberxnczjl", [] { return std::unique_ptr<QWidget>(new CDlgMemberxnczjl()); }},
    {"CDlgMemcz", [] { return std::unique_ptr<QWidget>(new CDlgMemcz()); }},
    {"CDlgMemmage", [] { return std::unique_ptr<QWidget>(new CDlgMemmage()); }},
    {"CDlgSrkl", [] { return std::unique_ptr<QWidget>(new CDlgSrkl()); }},
    {"CDlghyjb", [] { return std::unique_ptr<QWidget>(new CDlghyjb()); }},
    {"CDlghytkjfhq", [] { return std::unique_ptr<QWidget>(new CDlghytkjfhq()); }},
    {"CDlgBxcx", [] { return std::unique_ptr<QWidget>(new CDlgBxcx()); }},
    {"CDlgChaoshikeren", [] { return std::unique_ptr<QWidget>(new CDlgChaoshikeren()); }},
    {"CDlgChaxunXiaoFeijilu", [] { return std::unique_ptr<QWidget>(new CDlgChaxunXiaoFeijilu()); }},
    {"CDlgCzgzjz", [] { return std::unique_ptr<QWidget>(new CDlgCzgzjz()); }},
    {"CDlgFenchaizd", [] { return std::unique_ptr<QWidget>(new CDlgFenchaizd()); }},
    {"CDlgGKbzcx", [] { return std::unique_ptr<QWidget>(new CDlgGKbzcx()); }},
    {"CDlgGenghuanMenpiao", [] { return std::unique_ptr<QWidget>(new CDlgGenghuanMenpiao()); }},
    {"CDlgGenghuansp", [] { return std::unique_ptr<QWidget>(new CDlgGenghuansp()); }},
    {"CDlgGkjzRep", [] { return std::unique_ptr<QWidget>(new CDlgGkjzRep()); }},
    {"CDlgGukejiezhang", [] { return std::unique_ptr<QWidget>(new CDlgGukejiezhang()); }},
    {"CDlgHbzd", [] { return std::unique_ptr<QWidget>(new CDlgHbzd()); }},
    {"CDlgHuiyuanguazhangdan", [] { return std::unique_ptr<QWidget>(new CDlgHuiyuanguazhangdan()); }},
    {"CDlgJscx", [] { return std::unique_ptr<QWidget>(new CDlgJscx()); }},
    {"CDlgJssz", [] { return std::unique_ptr<QWidget>(new CDlgJssz()); }},
    {"CDlgJsszmx", [] { return std::unique_ptr<QWidget>(new CDlgJsszmx()); }},
    {"CDlgLbdj", [] { return std::unique_ptr<QWidget>(new CDlgLbdj()); }},
    {"CDlgRkTj", [] { return std::unique_ptr<QWidget>(new CDlgRkTj()); }},
    {"CDlgShuruspbh", [] { return std::unique_ptr<QWidget>(new CDlgShuruspbh()); }},
    {"CDlgSpState", [] { return std::unique_ptr<QWidget>(new CDlgSpState()); }},
    {"CDlgSpwzcx", [] { return std::unique_ptr<QWidget>(new CDlgSpwzcx()); }},
    {"CDlgXftj", [] { return std::unique_ptr<QWidget>(new CDlgXftj()); }},
    {"CDlgXylbdj", [] { return std::unique_ptr<QWidget>(new CDlgXylbdj()); }},
    {"CDlgXyghdj", [] { return std::unique_ptr<QWidget>(new CDlgXyghdj()); }},
    {"CDlgXylbjz", [] { return std::unique_ptr<QWidget>(new CDlgXylbjz()); }},
    {"CDlgYgzdjz", [] { return std::unique_ptr<QWidget>(new CDlgYgzdjz()); }},
    {"CDlgSjtx", [] { return std::unique_ptr<QWidget>(new CDlgSjtx()); }},
    {"CDlgBaseXydw", [] { return std::unique_ptr<QWidget>(new CDlgBaseXydw()); }},
    {"CDlgBaseXydwjg", [] { return std::unique_ptr<QWidget>(new CDlgBaseXydwjg()); }},
    {"CDlgBaseXydwxx", [] { return std::unique_ptr<QWidget>(new CDlgBaseXydwxx()); }},
    {"CDlgBkyd", [] { return std::unique_ptr<QWidget>(new CDlgBkyd()); }},
    {"CDlgKflryd", [] { return std::unique_ptr<QWidget>(new CDlgKflryd()); }},
    {"CDlgXydwXfbb", [] { return std::unique_ptr<QWidget>(new CDlgXydwXfbb()); }},
    {"CDlgXydwxfxm", [] { return std::unique_ptr<QWidget>(new CDlgXydwxfxm()); }},
    {"CDlgXzxydw", [] { return std::unique_ptr<QWidget>(new CDlgXzxydw()); }},
    {"CDlgYdTxyd", [] { return std::unique_ptr<QWidget>(new CDlgYdTxyd()); }},
    {"CDlgYdYdinfo", [] { return std::unique_ptr<QWidget>(new CDlgYdYdinfo()); }},
    {"CDlgYdYdset", [] { return std::unique_ptr<QWidget>(new CDlgYdYdset()); }},
    {"CDlgBkxf", [] { return std::unique_ptr<QWidget>(new CDlgBkxf()); }},
    {"CDlgFjMssz", [] { return std::unique_ptr<QWidget>(new CDlgFjMssz()); }},
    {"CDlgFtglWxyy", [] { return std::unique_ptr<QWidget>(new CDlgFtglWxyy()); }},
    {"CDlgGhbh", [] { return std::unique_ptr<QWidget>(new CDlgGhbh()); }},
    {"CDlgKfCzl", [] { return std::unique_ptr<QWidget>(new CDlgKfCzl()); }},
    {"CDlgKfFfyj", [] { return std::unique_ptr<QWidget>(new CDlgKfFfyj()); }},
    {"CDlgKfFtb", [] { return std::unique_ptr<QWidget>(new CDlgKfFtb()); }},
    {"CDlgKfKrtjbb", [] { return std::unique_ptr<QWidget>(new CDlgKfKrtjbb()); }},
    {"CDlgKfMulbjz", [] { return std::unique_ptr<QWidget>(new CDlgKfMulbjz()); }},
    {"CDlgKfXgdjxx", [] { return std::unique_ptr<QWidget>(new CDlgKfXgdjxx()); }},
    {"CDlgKfbkyqldqd", [] { return std::unique_ptr<QWidget>(new CDlgKfbkyqldqd()); }},
    {"CDlgKfcxPrintReport", [] { return std::unique_ptr<QWidget>(new CDlgKfcxPrintReport()); }},
    {"CDlgKfftfx", [] { return std::unique_ptr<QWidget>(new CDlgKfftfx()); }},
    {"CDlgKfftgl", [] { return std::unique_ptr<QWidget>(new CDlgKfftgl()); }},
    {"CDlgKfnewLbdj", [] { return std::unique_ptr<QWidget>(new CDlgKfnewLbdj()); }},
    {"CDlgKfnewsGhdj", [] { return std::unique_ptr<QWidget>(new CDlgKfnewsGhdj()); }},
    {"CDlgKfysyj", [] { return std::unique_ptr<QWidget>(new CDlgKfysyj()); }},
    {"CDlgQjfj", [] { return std::unique_ptr<QWidget>(new CDlgQjfj()); }},
    {"CDlgShYjsh", [] { return std::unique_ptr<QWidget>(new CDlgShYjsh()); }},
    {"CDlgZdkrSrbb", [] { return std::unique_ptr<QWidget>(new CDlgZdkrSrbb()); }},
    {"CDlgCfjzSzzkl", [] { return std::unique_ptr<QWidget>(new CDlgCfjzSzzkl()); }},
    {"CDlgCflbdj", [] { return std::unique_ptr<QWidget>(new CDlgCflbdj()); }},
    {"CDlgCflbjz", [] { return std::unique_ptr<QWidget>(new CDlgCflbjz()); }},
    {"CDlgHyjzsr", [] { return std::unique_ptr<QWidget>(new CDlgHyjzsr()); }},
    {"CDlgJzset", [] { return std::unique_ptr<QWidget>(new CDlgJzset()); }},
    {"CDlgGhjs", [] { return std::unique_ptr<QWidget>(new CDlgGhjs()); }},
    {"CDlgJsbd", [] { return std::unique_ptr<QWidget>(new CDlgJsbd()); }},
    {"CDlgJsbz", [] { return std::unique_ptr<QWidget>(new CDlgJsbz()); }},
    {"CDlgJsgl", [] { return std::unique_ptr<QWidget>(new CDlgJsgl()); }},
    {"CDlgJsszQd", [] { return std::unique_ptr<QWidget>(new CDlgJsszQd()); }},
    {"CDlgJstz", [] { return std::unique_ptr<QWidget>(new CDlgJstz()); }},
    };
    return windows;
}

// Dialog classes that are opened only as one of their subclasses.
const QStringList& DialogBases()
{
    // A name in this list is excused from having a row in Windows(), and so from being measured.
    // It belongs here only if the class is never opened itself; a concrete dialog put here would
    // drop out of the checks unnoticed.
    static const QStringList bases{QStringLiteral("CMemberHistoryQuery"), QStringLiteral("CMemberLookupDialog"),
                                   QStringLiteral("CTechnicianNumberDialog")};
    return bases;
}

// A dialog added to the front desk is measured as soon as it exists: the
// list above names every dialog and main window class of its sources.
TEST(FrontDeskWindowsFit, TheListNamesEveryWindow)
{
    // The class names come from the source tree at run time, so this test needs the sources
    // present on the machine that runs it, but no installation and no window.
    const QString sources = testsupport::SourceDir() + QStringLiteral("/Lobbix");
    // Dialogs and main windows are searched for separately and joined into one list. A class that
    // derives from neither is not asked for here, though it may still have a row in the list.
    const QStringList windows = testsupport::ClassesDerivedFrom(sources, QStringLiteral("QDialog"))
                                + testsupport::ClassesDerivedFrom(sources, QStringLiteral("QMainWindow"));
    // Guards against a scan that finds nothing, for instance in a wrong folder: with no names the
    // loop below would run zero times and the test would pass without checking anything. ASSERT
    // stops the test at this point.
    ASSERT_GE(windows.size(), 100);
    for (const QString& name : windows) {
        if (DialogBases().contains(name))
            continue;
        // The comparison is by content and is case-sensitive, so a row that differs in one
        // letter's case counts as missing. The test goes on after a miss, and one run therefore
        // reports every class that still needs a row.
        const bool listed = std::any_of(Windows().begin(), Windows().end(),
                                        [&](const Window& w) { return name == QLatin1String(w.name); });
        EXPECT_TRUE(listed) << name.toStdString() << " is not in the list of windows";
    }
}

// Names from the databases reach labels everywhere: no label of a window,
// Qt's own included, takes its text as markup.
TEST(FrontDeskWindowLabels, NoLabelReadsTextAsMarkup)
{
    // Declared before everything that uses it. C++ destroys locals in reverse order, so the
    // installation outlives the scripts and each window built on it.
    FrontDeskInstallation desk;
    // An installation that cannot be made skips the test instead of failing it. GTEST_SKIP returns
    // from the test body, so nothing below runs on a half-made desk. The empty braces ask for the
    // default setup.
    if (!desk.Make({}))
        GTEST_SKIP();
    // Stays in scope for the whole loop so that it covers each window's constructor. What it has
    // collected can be read back afterwards, as two of the later tests do.
    platform::MessageBoxScript boxes;
    for (const Window& window : Windows()) {
        std::unique_ptr<QWidget> widget = window.make();
        // The helper answers with a description of the offending labels, and an empty text means
        // there are none. The window is examined as its constructor leaves it, without being
        // shown.
        const QString labels = testsupport::LabelsReadingMarkup(*widget);
        EXPECT_TRUE(labels.isEmpty()) << window.name << ": " << labels.toStdString();
    }
}

// Every name-like column holds a name of two million characters, written
// straight into SQLite as another tool may: each window opens, is laid out
// and painted as with short names (the sizes and the painting of a whole
// name took seconds), showing no text longer than its display length, and
// the data keeps the names whole.
TEST(FrontDeskWindowTexts, EveryWindowShowsLongNamesCut)
{
    FrontDeskInstallation desk;
    if (!desk.Make({}))
        GTEST_SKIP();
    // Has to come after Make, which provides the two databases, and before the first window is
    // built, since windows read names as they open. It is an ASSERT because with short names left
    // in place the checks below would prove nothing.
    ASSERT_TRUE(testsupport::WriteLongNames(*desk.Db(), *desk.MemberDb()));
    platform::MessageBoxScript boxes;
    // Both scripts are declared after the installation and before the loop, so they cover every
    // window and are gone before the databases are.
    platform::ModalScript modals;
    // Shared by all windows: each pass hands its address to the helper and nothing resets it, so
    // it is a total. Windows showing 3, 0 and 5 long names would leave 8.
    int shownCut = 0; // the long names the windows show
    for (const Window& window : Windows()) {
        // Owned by this pass of the loop, so each window is destroyed before the next one is built
        // and at most one of them is open at a time.
        std::unique_ptr<QWidget> widget = window.make();
        widget->show();
        // As the desk sees it once open: what it reads as it opens shown.
        testsupport::AwaitOpeningReads(widget);
        // Handles the events still queued once the reads are in, such as layout requests and
        // repaints, so that the window has settled before it is painted and its texts are
        // collected.
        QCoreApplication::processEvents();
        // Renders the whole window into a pixmap that is thrown away. What matters is the side
        // effect: Qt must lay out and paint every visible child now, with the long names in place,
        // even where no real screen would trigger a paint.
        widget->grab();
        // Returns a description of the texts that exceed their display length, empty if there are
        // none, and counts the long names it meets through the pointer.
        const QString texts = testsupport::TextsShownLong(*widget, &shownCut);
        EXPECT_TRUE(texts.isEmpty()) << window.name << ": " << texts.toStdString();
    }
    // Keeps the loop above from passing for the wrong reason. If the long names never reached a
    // window, no text would be too long and every check would succeed; a total of at least 20
    // shows that they did arrive and were cut.
    EXPECT_GE(shownCut, 20);
    // Message boxes raised along the way must cut names too. The limit allows for several lines:
    // with a line length of 80 it would be 1600 characters, far below a single whole name. The
    // failure message prints just the first 200 characters, because the offending text may itself
    // run to millions.
    for (const QString& box : boxes.Texts())
        EXPECT_LE(box.size(), 20 * platform::kDisplayLineLength) << box.left(200).toStdString();
    // Run after all windows have closed, so a window that wrote its shortened text back would be
    // caught. The two-argument arg() replaces every %1 with the column and every %2 with the
    // table: column c of table t gives "select length(c) from t where rowid=(select min(rowid)
    // from t)", which measures the first row of each table. SQLite's length() counts characters
    // for text, and the member flag picks the database to ask.
    for (const testsupport::NameColumn& name : testsupport::NameColumns())
        EXPECT_GE(desk.Count(QStringLiteral("select length(%1) from %2 where rowid=(select min(rowid) from %2)")
                                 .arg(QLatin1String(name.column), QLatin1String(name.table)),
                             {}, name.member ? desk.MemberDb() : desk.Db()),
                  2'000'000)
            << name.table << "." << name.column;
}

// Carries no state of its own; it exists to pass the kind of venue to the test. Each kind runs as
// a separate test with its own installation, so one kind's failure or skip leaves the others
// unaffected.
class FrontDeskWindowsOfAKind : public ::testing::TestWithParam<lobbix::VenueKind> {};

TEST_P(FrontDeskWindowsOfAKind, EveryWindowFitsTheSmallestScreen)
{
    testsupport::InstallationSetup setup;
    // Set before Make is called, because the setup is what the installation is built from. The
    // other fields keep their defaults, so the runs differ in the kind alone. The field is a plain
    // number, hence the cast.
    setup.venueKind = static_cast<int>(GetParam());
    FrontDeskInstallation desk;
    if (!desk.Make(setup))
        GTEST_SKIP();
    platform::MessageBoxScript boxes;
    platform::ModalScript modals;
    for (const Window& window : Windows()) {
        std::unique_ptr<QWidget> widget = window.make();
        // Ties the row's name to the class its factory really builds. The test on the sources
        // looks at names alone, so a copied row with a new name but the old class would pass there
        // and fail here. A class without Q_OBJECT fails as well, since Qt then reports the name of
        // its nearest base that has it. STREQ compares characters, where EQ would compare
        // pointers.
        EXPECT_STREQ(widget->metaObject()->className(), window.name);
        // Gathers everything wrong with the window into one text, empty when it fits. The loop
        // continues after a failure, so one run lists every window that does not fit for this
        // kind.
        const QString problems = testsupport::SmallestScreenProblems(*widget);
        EXPECT_TRUE(problems.isEmpty()) << window.name << ": " << problems.toStdString();
    }
}

// Guest rooms, hand-tags and the shop: the kinds whose windows differ.
INSTANTIATE_TEST_SUITE_P(VenueKinds, FrontDeskWindowsOfAKind,
                         ::testing::Values(lobbix::VenueKind::GuestRooms, lobbix::VenueKind::HandTags,
                                           lobbix::VenueKind::Shop),
                         [](const ::testing::TestParamInfo<lobbix::VenueKind>& kind) -> std::string {
                             // The returned text becomes the end of the test's name, as in
                             // EveryWindowFitsTheSmallestScreen/HandTags. GoogleTest requires
                             // these names to be unique and free of spaces. A fourth kind added to
                             // the values needs its own case, since the default would name it Shop
                             // a second time.
                             switch (kind.param) {
                             case lobbix::VenueKind::GuestRooms:
                                 return "GuestRooms";
                             case lobbix::VenueKind::HandTags:
                                 return "HandTags";
                             default:
                                 return "Shop";
                             }
                         });

// The print previews of the front desk's forms open over the dialog that
// asks for them, and fit the same screen.
TEST(FrontDeskWindowsFit, EveryPreviewFitsTheSmallestScreen)
{
    FrontDeskInstallation desk;
    if (!desk.Make({}))
        GTEST_SKIP();
    platform::MessageBoxScript boxes;
    // Writes preview=1 under [SYSTEM] into an ini file in this installation's own folder. It must
    // follow Make, which sets up that folder, and precede the OnPrint calls below, which are
    // expected to open a preview.
    WritePrivateProfileString(QStringLiteral("SYSTEM"), QStringLiteral("preview"), QStringLiteral("1"),
                              desk.Folder() + QStringLiteral("/kflbdjprint.ini"));
    // Each opens its dialog's preview and measures it while the dialog is there.
    const std::vector<std::pair<const char*, std::function<QString()>>> previews{
        {"CDlgKfFtb", [] {
             // The dialog is a local of the lambda, so it is still alive while its preview is
             // measured, and the inner lambda can refer to it by reference. The result is a
             // QString returned by value and outlives the dialog.
             CDlgKfFtb dlg;
             return testsupport::PreviewFitProblem([&] { dlg.OnPrint(); });
         }},
        {"CDlgKfrbb", [] {
             CDlgKfrbb dlg;
             // Comes before OnPrint so that the dialog has finished its opening reads when the
             // preview is made from it.
             testsupport::AwaitOpeningReads(&dlg);
             return testsupport::PreviewFitProblem([&] { dlg.OnPrint(); });
         }},
        {"CDlgKfcxPrintReport", [] {
             CDlgKfcxPrintReport dlg;
             testsupport::AwaitOpeningReads(&dlg);
             return testsupport::PreviewFitProblem([&] { dlg.OnPrint(); });
         }},
    };
    // The dialogs are built here, one at a time, not when the table above was filled. Each is
    // destroyed before the next entry runs.
    for (const auto& [name, problemOf] : previews) {
        const QString problem = problemOf();
        EXPECT_TRUE(problem.isEmpty()) << name << ": " << problem.toStdString();
    }
    // No message box may have appeared in place of a preview or beside it. Calling front() is fine
    // when the list is empty, because GoogleTest evaluates the streamed message only if the
    // expectation fails, and then there is at least one box.
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
}

} // namespace
