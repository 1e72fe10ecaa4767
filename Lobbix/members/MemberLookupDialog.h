#pragma once
// The card input every member dialog that serves one member shares: a
// number read by the serial card reader, read from an SLE4442 IC card
// ("读卡"/"读取") or typed by an operator holding right 69. The member is
// looked up by that number (exact match) and, once loaded, the number
// edit and the read button are closed and further card reads are ignored
// until the dialog ends: a dialog serves one member.
//
// A typed number loads as soon as it is a member's number that no longer
// number begins with; Enter in the edit loads the exact number typed. So a
// number that begins another member's number can be typed to its end.
//
// A subclass builds its controls, hands the number edit, the read button
// and its commit button to AttachCardInput, runs StartCardInput from its
// OnInitDialog and implements LoadMember.

#include "MemberPostings.h"

#include <QDialog>
#include <QString>

#include <memory>

class CComCtrlEx;
class CIc4442Card;
class QLineEdit;
class QPushButton;

class CMemberLookupDialog : public QDialog {
    Q_OBJECT
public:
    ~CMemberLookupDialog() override;

    bool MemberLoaded() const { return m_bLoaded; }
    // The IC card object (null unless the venue uses IC cards) and the
    // serial reader (null unless it uses the reader).
    CIc4442Card* IcCard() const { return m_pIcCard.get(); }
    CComCtrlEx* CardReader() const { return m_cardReader.get(); }

public slots:
    // WM_CARDNO_READ: the serial reader's number, unless a member is loaded.
    void OnCardRead();
    // The IC read button: "读卡失败" when the card cannot be read, "非法卡"
    // when it is another system's; else its number is looked up.
    void OnReadCard();
    // Looks the number in the edit up; a found member is loaded (and the
    // card input closed by SetLoaded). Nothing happens for an unknown number.
    virtual void LoadMember() = 0;

protected:
    explicit CMemberLookupDialog(QWidget* parent);

    void AttachCardInput(QLineEdit* numberEdit, QPushButton* readButton);
    // Opens the serial reader or the IC reader by the installation's medium
    // and shows the read button only for IC cards.
    void StartCardInput();
    // The number edit and the read button open only while no member is loaded.
    void SetLoaded(bool loaded);
    // The IC card to check at a commit (empty without IC cards).
    members::MemberIcCard Ic() const;
    // The key of the event being committed: made at the first attempt and
    // kept until PostingDone, so a second press after a failure finishes
    // the first attempt instead of posting again.
    QString PostingKey(const QString& kind);
    void PostingDone() { m_strPostingKey.clear(); }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TakeNumber(const QString& number);
    void OnNumberEdited();

    QLineEdit* m_numberEdit = nullptr;
    QPushButton* m_readButton = nullptr;
    std::unique_ptr<CComCtrlEx> m_cardReader;
    std::unique_ptr<CIc4442Card> m_pIcCard;
    bool m_bLoaded = false;
    QString m_strPostingKey;
};
