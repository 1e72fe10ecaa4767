/*
 * Binds the one-number dialog to technicians::StopService, under template number 241.
 */
#include "DlgJstz.h"

CDlgJstz::CDlgJstz(QWidget* parent)
    : CTechnicianNumberDialog(parent, 241, QStringLiteral("技师停钟"), &technicians::StopService)
{
}
