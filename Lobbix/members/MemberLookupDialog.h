#pragma once
// The member card dialogs (会员冲值, 会员消费, 次卡充值, 次卡消费, 月卡充值,
// 月卡消费): each serves one member, found by card, and commits one change.
//
// Card input: a number read by the serial card reader, read from an
// SLE4442 IC card ("读卡"/"读取") or typed by an operator holding right 69.
// The member is looked up by that number (exact match) and, once loaded,
// the number edit and the read button are closed and further card reads
// are ignored until the dialog ends: a dialog serves one member.
//
// A typed number loads as soon as it is a member's number that no longer
// number begins with; Enter in the edit loads the exact number typed. So a
// number that begins another member's number can be typed to its end.
//
// The form: the number and the name head a column of labelled fields, the
// read button beside the number. A dialog of the family adds its fields,
// each bound to the member it shows, then its action buttons; it takes a
// found member into its members (TakeMember) and commits through Address
// and PressChange, which posts through the dialog's press series: a change
// pressed again after a lost answer is taken once, and a change of other
// content is never answered by an earlier press. The base exchanges the
// fields (every number typed goes through the amount parser) and opens and
// closes them with the member.

#include "MemberPostings.h"

#include <Varnik/PressSeries.h>

#include <platform/AmountParser.h>

#include <QDialog>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class CComCtrlEx;
class CIc4442Card;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace members {
struct MemberCardState;
}

class CMemberLookupDialog : public QDialog {
    Q_OBJECT
public:
    ~CMemberLookupDialog() override;

    // true: the number and every field typed in from the controls, the
    // numbers through the amount parser (false, nothing taken, after a
    // refusal was shown); false: every field shown from its member.
    bool UpdateData(bool save = true);

    bool MemberLoaded() const { return m_bLoaded; }
    // The IC card object (null unless the venue uses IC cards) and the
    // serial reader (null unless it uses the reader).
    CIc4442Card* IcCard() const { return m_pIcCard.get(); }
    CComCtrlEx* CardReader() const { return m_cardReader.get(); }

    QString m_strNumber; // the number edit
    QString m_strName;   // the name edit, always disabled

public slots:
    // Dialog start (once; also run by the first show): the dialog's own
    // start, the card input by the installation's medium, the controls
    // without a member.
    void OnInitDialog();
    // WM_CARDNO_READ: the serial reader's number, unless a member is loaded.
    void OnCardRead();
    // The IC read button: "读卡失败" when the card cannot be read, "非法卡"
    // when it is another system's; else its number is looked up.
    void OnReadCard();
    // Looks the number in the edit up; a found member the dialog takes is
    // loaded and shown, and the card input closes. Nothing happens for an
    // unknown number.
    void LoadMember();
    // The controls without (false) or with (true) a loaded member: the
    // number edit and the read button open only without one, the action
    // buttons and the fields typed for the change only with one; shown
    // fields never open, fields always open stay so.
    void EnableControls(bool loaded);
    // Enter away from a button; nothing unless the dialog commits on Enter.
    virtual void OnOK() {}
    // Escape: the dialog ends, nothing written.
    virtual void OnCancel();

protected:
    // What the number edit, the name edit and the read button are.
    struct CardFields {
        int numberId;
        const char* numberLabel;
        int nameId;
        const char* nameLabel;
        int readId;
        const char* readCaption;
    };
    // The fields of the top-ups (读取) and of the uses (读卡), labelled as
    // the count cards and the month cards label them.
    static constexpr CardFields kTopUpCard{1014, "编    号", 1023, "姓    名", 1048, "读取"};
    static constexpr CardFields kUseCard{1061, "会员编号：", 1056, "会员姓名：", 1307, "读卡"};

    // When a field typed in is open.
    enum class Opens { WithMember, Always };

    // `pressKind` names the dialog's change for its press series.
    CMemberLookupDialog(QWidget* parent, int templateId, const QString& caption, const CardFields& card,
                        const QString& pressKind);

    // The name edit the base made, for a dialog that tunes it.
    QLineEdit* NameEdit() const { return m_nameEdit; }
    // The next row of the form: a field only shown, never typed in.
    QLineEdit* AddShown(const char* label, int id, QString* member);
    QLineEdit* AddShown(const char* label, int id, int* member);
    QLineEdit* AddShown(const char* label, int id, double* member);
    // The next row: a field typed in; a number is read for `field`.
    QLineEdit* AddTyped(const char* label, int id, QString* member, Opens opens);
    QLineEdit* AddTyped(const char* label, int id, int* member, const money::AmountField& field, Opens opens);
    QLineEdit* AddTyped(const char* label, int id, double* member, const money::AmountField& field, Opens opens);
    // The next row: a control the dialog reads itself, open with the member.
    void AddChoice(const char* label, QWidget* control);
    // The action button beside the last row, after the fields; open with the member.
    QPushButton* AddAction(int id, const QString& caption);
    // The action buttons in a row under the form, after the fields.
    std::vector<QPushButton*> AddActionRow(std::initializer_list<std::pair<int, QString>> buttons);

    // What the dialog fills at its start, before the card input opens.
    virtual void InitControls() {}
    // Takes `member`, found by the number typed or read, into the
    // dialog's members (number and name are the base's); false when it is
    // not to be served here: nothing taken, nothing shown.
    virtual bool TakeMember(const members::MemberCardState& member) = 0;

    // The desk at the member database's present time; false when the
    // clock could not be read (told in one box; members::TakeDesk).
    bool TakeDesk(members::MemberDesk& desk);
    // A change's input addressed to the loaded member: the desk at the
    // present time and the IC card to check. False when the clock could not
    // be read: nothing is to be posted.
    template <class Input>
    bool Address(Input& input)
    {
        if (!TakeDesk(input.desk))
            return false;
        input.memberNo = m_strNumber;
        input.ic = Ic();
        return true;
    }
    // How a change pressed through the dialog's press series ended.
    enum class Change {
        Posted,    // posted by this press: `result` holds it, its receipt follows
        Stands,    // posted by an earlier press of the same change, found now: told, no receipt printed
        NotPosted, // refused, failed, not taken or not known: told; the dialog stays
    };
    // Posts the change of `content` through the dialog's press series, `post`
    // making it under the key it is given; `result` is its own result when
    // it ran. Everything the desk must hear is told here (a shortfall the
    // change met too); `stands` is what a later press finding it tells.
    Change PressChange(const PressContent& content, const PostingThatStands& stands,
                       const std::function<members::MemberResult(const QString& key)>& post,
                       members::MemberResult& result);
    // A receipt of the loaded member at the desk's time; a voucher, for
    // the guest to sign, also names the desk's operator.
    template <class Paper>
    Paper MemberReceipt(const members::MemberDesk& desk) const
    {
        Paper paper;
        paper.number = m_strNumber;
        paper.name = m_strName;
        if constexpr (requires { paper.printTime; }) {
            paper.operatorName = desk.operatorName;
            paper.printTime = desk.now;
        } else {
            paper.time = desk.now;
        }
        return paper;
    }

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A row of the form and the member it shows; `edit` null: a choice
    // the dialog reads itself.
    struct Field {
        QWidget* control = nullptr;
        QLineEdit* edit = nullptr;
        bool typed = false;
        Opens opens = Opens::WithMember;
        QString* text = nullptr;
        int* count = nullptr;
        double* amount = nullptr;
        money::AmountField field{};
    };

    QLineEdit* AddRow(const char* label, int id, Field field);
    void AddRow(const char* label, QWidget* control);
    void PlaceReadButton();
    // The IC card to check at a commit (empty without IC cards).
    members::MemberIcCard Ic() const;
    void TakeNumber(const QString& number);
    void OnNumberEdited();
    void SetLoaded(bool loaded);

    CardFields m_card;
    QGridLayout* m_grid = nullptr;
    QVBoxLayout* m_layout = nullptr;
    int m_rows = 0;
    std::vector<Field> m_fields;
    std::vector<QPushButton*> m_actions;
    QLineEdit* m_numberEdit = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QPushButton* m_readButton = nullptr;
    std::unique_ptr<CComCtrlEx> m_cardReader;
    std::unique_ptr<CIc4442Card> m_pIcCard;
    bool m_bLoaded = false;
    bool m_initialised = false;
    PressSeries m_presses;
};
