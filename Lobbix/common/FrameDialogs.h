#pragma once
// The one seam through which the main frame opens dialogs: openers by dialog
// class name. A command whose dialog has no opener is disabled, so a screen
// that is built later plugs in by registering its opener in
// InstallStandardFrameDialogs (app/StandardDialogs.cpp), which the shell runs
// on the standard registry before the frame shows its menus.

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

class QWidget;

// What the frame hands a dialog and reads back from it.
struct FrameDialogCall {
    // Null for the menu's dialogs, which run modally with no parent. The
    // automatic night audit passes the frame and sets `modeless`: the opener
    // creates the dialog unseen with the frame as parent, starts its audit
    // and returns; the dialog goes once the audit has ended, and
    // `auditEnded` is called then, on the frame's thread, with what the
    // audit would have told the desk (empty: nothing) and whether it posted
    // all that was due.
    QWidget* parent = nullptr;
    bool modeless = false;
    std::function<void(const QStringList& told, bool completed)> auditEnded;
    // Members set before the dialog runs, read back after OK:
    //   CDlgCxZdkr  {mode: 0 in-house guests, 1 guest history}
    //   CDlgYdYdset {view choice m_nYdlb, slot length m_nYdsc}
    //   CDlgJzset   {rounding mode m_nJzwscl}
    std::vector<int> values;
};

class FrameDialogs {
public:
    // Runs the dialog and returns its result (IDOK, IDCANCEL, ...).
    using Opener = std::function<int(FrameDialogCall& call)>;

    // Replaces any opener of the same name.
    void Register(const QString& dialog, Opener opener);
    bool IsAvailable(const QString& dialog) const;
    // The dialog's result, or 0 when it has no opener.
    int Open(const QString& dialog, FrameDialogCall& call) const;
    int Open(const QString& dialog) const;

    // Every dialog name the frame can ask for.
    static QStringList AllNames();
    // The registry the frame uses unless it is given another one; empty
    // until the shell installs the standard openers.
    static FrameDialogs& Standard();

private:
    std::map<QString, Opener> m_openers;
};
