#pragma once
// 库存设置: the consumption items of one type with their code, prices and
// stock, and the five stock moves of the back office (采购入库, 采购退货,
// 商品出库, 商品回库, 商品报废) with the purchase history of an item. A move
// takes its figures in a small entry dialog and posts through
// stock::PostStockMove on the main database, stamped with the member
// database's server clock, through the page's press series: after a move
// whose outcome is not known the next one looks it up first. The list is
// not refilled after a move: 库存 shows the new stock at the next fill. No
// period, no print, no export. The systems, types and items are read off
// the window's thread (varnik::OpeningRows), each list filled once read.

#include <Varnik/PressSeries.h>
#include <stock/StockMoves.h>

#include <QString>
#include <QWidget>

#include <functional>

class CADODatabase;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CDlgJcKcsz : public QWidget {
    Q_OBJECT
public:
    // `wholeQuantities`: KCXSW is 0, 库存 shows without decimals.
    explicit CDlgJcKcsz(bool wholeQuantities, QWidget* parent = nullptr);

    QTreeWidget* List() const { return m_list; }
    QComboBox* SystemCombo() const { return m_cmbSystem; }
    QComboBox* TypeCombo() const { return m_cmbType; }
    QLineEdit* JpEdit() const { return m_editJp; }
    QPushButton* Button(int id) const;

    QString m_strJp; // 1031 简拼

public slots:
    void OnSystemChanged();
    void OnTypeChanged();
    void OnJpChanged();
    void OnQuery();
    void OnPurchaseIn();
    void OnPurchaseReturn();
    void OnGoodsOut();
    void OnScrap();
    void OnGoodsBack();
    void OnPriceQuery();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Refills 消费类型 for the system chosen; `filled` runs once its types
    // are in (at once without a system).
    void FillTypes(std::function<void()> filled);
    // Refills the list for the type and 简拼 chosen, once read.
    void FillList();
    // The selected row's item; 0 (told already) when no row is selected.
    int SelectedItem();
    void RunMove(stock::StockOperation operation);

    bool m_bWholeQuantities;
    QComboBox* m_cmbSystem = nullptr;
    QComboBox* m_cmbType = nullptr;
    QLineEdit* m_editJp = nullptr;
    QTreeWidget* m_list = nullptr;
    std::vector<QPushButton*> m_buttons;
    PressSeries m_presses{QStringLiteral("stockmove")};
};
