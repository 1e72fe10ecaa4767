#pragma once
// "分拆帐单": moves tags of an open bill of the earlier model, with their
// lines, to one new bill (OldTagBillEdits::MoveTagToBill). Every move of
// one dialog goes to the same new bill until the tag edit changes.
//
// No menu, key or board action opens it; a caller constructs it on the
// stack and runs it modally.

#include <Varnik/PressSeries.h>

#include <QDialog>
#include <QString>

class QLineEdit;
class QTreeWidget;

class CDlgFenchaizd : public QDialog {
    Q_OBJECT
public:
    explicit CDlgFenchaizd(QWidget* parent = nullptr);

    QString m_strTag;       // 1039 "牌号"
    QString m_strBillId;    // the bill being split
    QString m_strNewBillId; // the new bill; empty until the first move

public slots:
    void OnChangeTag();
    // ">>": the selected tag moves to the new bill.
    void OnMove();

private:
    // The tag's row moved to the new bill's list, and the log line of the move.
    void Moved(int tag);
    void LoadTags();

    QLineEdit* m_editTag = nullptr;
    QTreeWidget* m_listFrom = nullptr; // 1040
    QTreeWidget* m_listTo = nullptr;   // 1041
    PressSeries m_presses{QStringLiteral("oldsplit")};
    int m_nPressedTag = 0; // the tag of the move whose outcome is not known
};
