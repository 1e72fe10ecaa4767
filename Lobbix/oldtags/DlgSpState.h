#pragma once
// "手牌状态": shows a hand tag's state and lets the operator choose 可用
// or 故障; the choice comes back in m_nState and the caller stores it.

#include <QDialog>
#include <QString>

class QLabel;

class CDlgSpState : public QDialog {
    Q_OBJECT
public:
    explicit CDlgSpState(QWidget* parent = nullptr);

    QString m_strTagNo; // static 1030 "牌号"
    int m_nState = 0;   // TagState; static 1031 "当前状态"

    // The words of a state: 可用, 使用, else 故障.
    static QString StateText(int state);

public slots:
    void OnInitDialog();
    void OnAvailable();
    void OnFaulty();

protected:
    // Runs OnInitDialog the first time the dialog shows.
    void showEvent(QShowEvent* event) override;

private:
    bool m_initialised = false;
    QLabel* m_staticTag = nullptr;
    QLabel* m_staticState = nullptr;
};
