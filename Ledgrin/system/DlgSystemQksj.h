#pragma once
// 清空营业数据: deletes the business data up to and including a chosen day
// (see BusinessDataClearing.h for what goes and what stays).

#include <QDate>
#include <QWidget>

class QDateEdit;

class CDlgSystemQksj : public QWidget {
    Q_OBJECT
public:
    explicit CDlgSystemQksj(QWidget* parent = nullptr);

    QDate m_dtDate; // date picker 1101
    void UpdateData(bool save);

public slots:
    // 清空 (1102).
    void OnClear();

private:
    QDateEdit* m_editDate = nullptr;
};
