/*
 * Supplies number, title and CheckIn action to the shared base dialog.
 */
#include "DlgJsbd.h"

CDlgJsbd::CDlgJsbd(QWidget* parent)
    : CTechnicianNumberDialog(parent, 238, QStringLiteral("技师报到"), &technicians::CheckIn)
{
}
