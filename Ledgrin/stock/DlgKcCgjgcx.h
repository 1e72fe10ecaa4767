#pragma once
// 价格查询: the stock-in rows (class 0: purchases, purchase returns and
// what other writers stored there) of one item with their quantities and
// purchase prices, beside the item's present settlement price.

#include <QDialog>

class CGlobal;
class QTreeWidget;

class CDlgKcCgjgcx : public QDialog {
    Q_OBJECT
public:
    // Fills the list of item m_nItemIndex from `global`'s database when it
    // is first shown (or when Fill is called).
    explicit CDlgKcCgjgcx(CGlobal* global, QWidget* parent = nullptr);

    // Reads the list through a read connection of its own, off the window's
    // thread, and shows it once read; a read that fails says so in the list.
    void Fill();
    QTreeWidget* List() const { return m_list; }

    int m_nItemIndex = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CGlobal* m_global;
    bool m_filled = false;
    QTreeWidget* m_list = nullptr;
};
