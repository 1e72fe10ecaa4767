#pragma once
// What 会员查询 and 生日短信 share: a filter combo of the page's own, a list
// of members with a check box per row (name, number, a third column of the
// page's, mobile number), 全选 / 全不选, export of every row to Excel, and
// 发送短信: the text typed into "发送内容" goes to the mobile numbers of the
// checked rows in batches of 800, one gateway session per batch, each
// member at the one mobile number its 手机 field holds (MobileNumber); the
// members whose field holds none are left out and named in one box after. The list
// shows the members newest key first, as rows inserted at the top of a list
// read in key order show them. What 查询 shows is the members as they stood
// at that moment: the first page at once, the rest of the same result read
// behind it (varnik::QueryResult) and shown as the list is scrolled to its
// end. After 全选 the members of that result not shown yet count as
// checked, and 发送短信 reaches them, never members read later; when the
// result could not be read whole, it asks first whether to send to the
// members read alone. The export writes every member of that result, those
// not shown yet included.

#include <customers/CustomerContext.h>
#include <customers/MemberQueries.h>

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QPushButton;

namespace platform {
class ResultList;
class RowListView;
}

namespace customers {

class CMemberSmsPage : public QWidget {
    Q_OBJECT
public:
    // The rows a page of the list holds.
    static constexpr int kPageRows = 200;

    // `comboId`/`comboLabel`: the page's filter; `thirdColumn`: the title of
    // list column 2, `exportThird` its caption in the export.
    CMemberSmsPage(const CustomerContext& context, int dialogId, int comboId, const QString& comboLabel,
                   const QString& thirdColumn, const QString& exportThird, QWidget* parent);

    platform::RowListView* List() const { return m_List; }
    QComboBox* Combo() const { return m_combo; }
    // Every list row as its texts, top to bottom.
    std::vector<QStringList> ListTexts() const;
    void SetRowChecked(int row, bool checked);
    // The mobile numbers of the checked rows, top to bottom (empty ones left
    // out); after 全选 those of the members of the query not shown yet
    // follow.
    QStringList CheckedNumbers();
    // Gives each of those numbers to `take`, in that order.
    void ForEachCheckedNumber(const std::function<void(const QString&)>& take);
    // Gives `take` the name and 手机 field of each checked member that has
    // one, in that order.
    void ForEachCheckedMember(const std::function<void(const QString& name, const QString& field)>& take);
    // Gives `take` every member row of the last 查询 with whether it is
    // checked: the rows listed, then (with `unfetched`) those of its result
    // not shown yet, checked after 全选. Waits for the result to be read
    // whole first; a result whose read failed gives the rows it read.
    void ForEachRow(const std::function<void(const QStringList& cells, bool checked)>& take, bool unfetched = true);
    // Appends the next page of the last 查询's result, waiting for it while
    // it is read; false when none is left.
    bool FetchMore();
    // Waits until the last 查询's result has been read whole (or its read
    // failed).
    void WaitForQueryRead() const;
    // The question of 发送短信 after 全选 on a result whose read failed: the
    // text goes only to the `numbers` mobile numbers of the members read.
    static QString PartReadSendQuestion(qint64 numbers);

public slots:
    void OnQuery();
    void OnExport();
    void OnSelectAll();
    void OnSelectNone();
    void OnSendSms();

protected:
    // What the list reads: its members and the texts of each one's row.
    struct MemberList {
        MemberSelection members;
        MemberCells cells;
    };
    // The list for the combo's choice now, taken on the window's thread;
    // it is read off it, so it holds values, never the page. None: no
    // member is listed.
    virtual std::optional<MemberList> ListToRead() = 0;
    void keyPressEvent(QKeyEvent* event) override;

    CustomerContext m_context;
    QComboBox* m_combo = nullptr;
    platform::RowListView* m_List = nullptr;

private:
    QString m_exportThird;
    platform::ResultList* m_rows = nullptr; // the last 查询's result in the list
    bool m_allChecked = false;
};

} // namespace customers
