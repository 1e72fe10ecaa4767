/*
 * Supplies number, title and CheckOut action to the shared base dialog.
 */
#include "DlgJsbz.h"

CDlgJsbz::CDlgJsbz(QWidget* parent)
    : CTechnicianNumberDialog(parent, 239, QStringLiteral("技师报走"), &technicians::CheckOut)
{
}
