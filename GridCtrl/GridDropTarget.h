#pragma once
// The grid's drop target: registered once for the grid's viewport, it turns
// the drag events arriving there into the grid's OnDragEnter, OnDragOver,
// OnDragLeave and OnDrop, and answers the drop effect the grid chooses.

#include <GridCtrl/GridDefs.h>

#include <QObject>

class CGridCtrl;

class CGridDropTarget : public QObject {
    Q_OBJECT
public:
    CGridDropTarget() = default;
    ~CGridDropTarget() override;

    // Registers for grid; false when already registered, while another
    // registration runs, or without a grid.
    bool Register(CGridCtrl* pGridCtrl);
    void Revoke();
    bool IsRegistered() const { return m_bRegistered; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CGridCtrl* m_pGridCtrl = nullptr;
    bool m_bRegistered = false;
};
