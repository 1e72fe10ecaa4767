#pragma once
// "口味设置": the tastes and special requests of an order line, chosen
// from the venue's phrases or typed. The choice starts empty, so it
// replaces the line's earlier tastes.

#include <QDialog>
#include <QStringList>

class CCoolHeaderCtrl;
class CDragDropListCtrl;
class QLineEdit;

class CDlgXftskw : public QDialog {
    Q_OBJECT
public:
    explicit CDlgXftskw(QWidget* parent = nullptr);

    QString m_strOther;      // 1222 "其它"
    QStringList m_arTastes;  // the result, top to bottom

    CDragDropListCtrl* Phrases() const { return m_listPhrases; }
    CDragDropListCtrl* Chosen() const { return m_listChosen; }

public slots:
    // Lists the phrases of tbl_base_kwsd once read off the window's
    // thread; the choice starts empty.
    void OnInitDialog();
    // A double-click on a phrase appends it to the choice.
    void OnDblclkPhrases();
    // A double-click on a chosen taste removes it.
    void OnDblclkChosen();
    // ">>": the typed text, as it is, joins the choice.
    void OnAddOther();
    // "确认": the choice becomes m_arTastes; IDOK.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    CDragDropListCtrl* m_listPhrases = nullptr;
    CDragDropListCtrl* m_listChosen = nullptr;
    QLineEdit* m_editOther = nullptr;
    bool m_initialised = false;
};
