#pragma once
// What 会员查询 and 生日短信 share: a filter combo of the page's own, a list
// of members with a check box per row (name, number, a third column of the
// page's, mobile number), 全选 / 全不选, export of every row to Excel, and
// 发送短信: the text typed into "发送内容" goes to the mobile numbers of the
// checked rows in batches of 800, one gateway session per batch. Rows are
// inserted at the top, so the list shows the query's order reversed.

#include <customers/CustomerContext.h>

#include <QStringList>
#include <QWidget>

#include <vector>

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
    // The mobile numbers of the checked rows, top to bottom (empty ones left out).
    QStringList CheckedNumbers() const;

public slots:
    void OnQuery();
    void OnExport();
    void OnSelectAll();
    void OnSelectNone();
    void OnSendSms();

protected:
    // The page's members for the combo's choice, in query order, as the
    // four column texts.
    virtual std::vector<QStringList> QueryMembers() = 0;
    void keyPressEvent(QKeyEvent* event) override;

    CustomerContext m_context;
    QComboBox* m_combo = nullptr;
    QTreeWidget* m_List = nullptr;

private:
    QString m_exportThird;
};

} // namespace customers
