#pragma once
// 价格查询: the stock-in rows (class 0: purchases, purchase returns and
// what other writers stored there) of one item with their quantities and
// purchase prices, beside the item's present settlement price.

#include <QDialog>

class CADODatabase;
class QTreeWidget;

class CDlgKcCgjgcx : public QDialog {
    Q_OBJECT
public:
    // Fills the list of item m_nItemIndex from `db` when it is shown (or
    // when Fill is called).
    explicit CDlgKcCgjgcx(CADODatabase* db, QWidget* parent = nullptr);

    void Fill();
    QTreeWidget* List() const { return m_list; }

    int m_nItemIndex = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CADODatabase* m_db;
    QTreeWidget* m_list = nullptr;
};
