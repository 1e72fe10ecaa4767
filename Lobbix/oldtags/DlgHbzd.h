#pragma once
// "合并账单": merges the open bill of one hand tag into the open bill of
// another (OldTagBillEdits::MergeTagBills).
//
// No menu, key or board action opens it; a caller constructs it on the
// stack and runs it modally.

#include <Varnik/PressSeries.h>

#include <QDialog>
#include <QString>

class QLineEdit;

class CDlgHbzd : public QDialog {
    Q_OBJECT
public:
    explicit CDlgHbzd(QWidget* parent = nullptr);

    QString m_strTag1; // 1036 "合并牌号1": the bill that stays
    QString m_strTag2; // 1037 "合并牌号2": the bill merged in

public slots:
    void OnOK();

private:
    // The log line of a merge that stands.
    void Merged(const QString& tag1, const QString& tag2);
    QLineEdit* m_edit1 = nullptr;
    QLineEdit* m_edit2 = nullptr;
    PressSeries m_presses{QStringLiteral("oldmerge")};
    // The tags of the merge whose outcome is not known.
    QString m_strPressedTag1;
    QString m_strPressedTag2;
};
