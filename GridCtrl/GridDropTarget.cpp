/*
 * Filters the events of the grid's viewport and hands the drag events to the grid, whose answers
 * become Qt drop actions. Register installs the filter and Revoke, which the destructor also runs,
 * removes it; m_bRegistered keeps the two paired. The grid is held by a plain pointer, so it must
 * still exist when Revoke runs on a registered target.
 */
#include <GridCtrl/GridDropTarget.h>
#include <GridCtrl/GridCtrl.h>

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

namespace {

// One registration at a time for the whole program.
bool g_registering = false;

Qt::DropAction ActionOf(DWORD effect)
{
    switch (effect) {
    case DROPEFFECT_COPY: return Qt::CopyAction;
    case DROPEFFECT_MOVE: return Qt::MoveAction;
    default: return Qt::IgnoreAction;
    }
}

} // namespace

CGridDropTarget::~CGridDropTarget()
{
    Revoke();
}

bool CGridDropTarget::Register(CGridCtrl* pGridCtrl)
{
    if (m_bRegistered || g_registering || !pGridCtrl)
        return false;
    // Set around the viewport calls, so that a Register call arising inside them returns false.
    g_registering = true;
    m_pGridCtrl = pGridCtrl;
    pGridCtrl->viewport()->setAcceptDrops(true);
    pGridCtrl->viewport()->installEventFilter(this);
    m_bRegistered = true;
    g_registering = false;
    return true;
}

void CGridDropTarget::Revoke()
{
    // Without a registration there is no filter to remove, so a second Revoke changes nothing.
    if (m_bRegistered && m_pGridCtrl)
        m_pGridCtrl->viewport()->removeEventFilter(this);
    m_bRegistered = false;
}

bool CGridDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_pGridCtrl || watched != m_pGridCtrl->viewport())
        return false;
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        const DWORD effect = m_pGridCtrl->OnDragEnter(drag->mimeData(), drag->modifiers(), drag->position().toPoint());
        // The target is kept while the drag moves on to other cells.
        drag->setDropAction(ActionOf(effect));
        // Qt sends no moves to a widget that refuses the enter, so even DROPEFFECT_NONE is
        // accepted here and each DragMove decides for its own position.
        drag->accept();
        return true;
    }
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const DWORD effect = m_pGridCtrl->OnDragOver(drag->mimeData(), drag->modifiers(), drag->position().toPoint());
        if (effect == DROPEFFECT_NONE) {
            drag->ignore();
        } else {
            drag->setDropAction(ActionOf(effect));
            drag->accept();
        }
        return true;
    }
    case QEvent::DragLeave:
        m_pGridCtrl->OnDragLeave();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Ctrl at the moment of release chooses copy over move; the effect the last DragMove
        // returned is not consulted.
        const DWORD effect = (drop->modifiers() & Qt::ControlModifier) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
        if (m_pGridCtrl->OnDrop(drop->mimeData(), effect, drop->position().toPoint())) {
            drop->setDropAction(ActionOf(effect));
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    default: return false;
    }
}
