#pragma once
// What 会员查询 and 生日短信 share: a filter combo of the page's own, a list
// of members with a check box per row (name, number, a third column of the
// page's, mobile number), 全选 / 全不选, export of every row to Excel, and
// 发送短信: the text typed into "发送内容" goes to the mobile numbers of the
// checked rows in batches of 800, one gateway session per batch. The list
// shows the members newest key first, as rows inserted at the top of a list
// read in key order show them. A list of a million members is read a page
// at a time: the first page on 查询, the next ones as the list is scrolled
// to its end; after 全选 the members not fetched yet count as checked, and
// the export writes them too, read on from the last page listed.

#include <customers/CustomerContext.h>

#include <pages/PagedRows.h>

#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class CADORecordset;
class QComboBox;
class QPushButton;
class QTreeWidget;

namespace customers {

class CMemberSmsPage : public QWidget {
    Q_OBJECT
public:
    // `comboId`/`comboLabel`: the page's filter; `thirdColumn`: the title of
    // list column 2, `exportThird` its caption in the export.
    CMemberSmsPage(const CustomerContext& context, int dialogId, int comboId, const QString& comboLabel,
                   const QString& thirdColumn, const QString& exportThird, QWidget* parent);

    QTreeWidget* List() const { return m_List; }
    QComboBox* Combo() const { return m_combo; }
    // Every list row as its texts, top to bottom.
    std::vector<QStringList> ListTexts() const;
    void SetRowChecked(int row, bool checked);
    // The mobile numbers of the checked rows, top to bottom (empty ones left
    // out); after 全选 those of the members not fetched yet follow.
    QStringList CheckedNumbers();
    // Gives each of those numbers to `take`, in that order.
    void ForEachCheckedNumber(const std::function<void(const QString&)>& take);
    // Gives `take` every row of the last 查询 with whether it is checked:
    // the rows listed, then (with `unfetched`) those not fetched yet,
    // checked after 全选.
    void ForEachRow(const std::function<void(const QStringList& cells, bool checked)>& take, bool unfetched = true);
    // Appends the next page of the last 查询; false when none is left.
    bool FetchMore();

public slots:
    void OnQuery();
    void OnExport();
    void OnSelectAll();
    void OnSelectNone();
    void OnSendSms();

protected:
    // The page's members for the combo's choice, newest key first.
    virtual CKeysetPager MakePager() = 0;
    // The four column texts of the member at `rs`; empty when the page does
    // not list that member.
    virtual QStringList RowOf(CADORecordset& rs) = 0;
    void keyPressEvent(QKeyEvent* event) override;

    CustomerContext m_context;
    QComboBox* m_combo = nullptr;
    QTreeWidget* m_List = nullptr;

private:
    void AppendRows(CADORecordset& rs);

    QString m_exportThird;
    CKeysetPager m_pager;
    bool m_allChecked = false;
};

} // namespace customers
