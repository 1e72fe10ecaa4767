/*
 * Supplies what the room dialogs share: application lookups, ready-made controls, input checks and
 * the messages after a posting that did not go through. The combo helpers put their fixed entries
 * in at once and leave the database rows to FillComboWhenRead. The guest kind helpers rely on one
 * numbering, the button ids given when the radios are made. ShowPostingFailure picks the wording
 * and passes it to ShowPostingRefusal, which shows it.
 */
#include "RoomDialogs.h"

#include <board/BoardQueries.h>
#include <common/AppContext.h>
#include <common/LobbixApp.h>

#include <money/MemberMoneyPosting.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/OpeningReadControls.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>

namespace roomdialogs {

CLobbixApp* App()
{
    return AfxGetLobbixApp();
}

int VenueKind()
{
    return CurrentVenueKind();
}

bool HasRight(int right)
{
    return CurrentAccountHasRight(right);
}

QDateTime ServerTime()
{
    // Without an application object the workstation's clock stands in, so callers get a time
    // either way.
    const CLobbixApp* app = App();
    return app ? app->ServerNow() : platform::WorkstationNow();
}

QString RoomTypeName(int rateMode)
{
    CLobbixApp* app = App();
    return app ? app->GetRoomTypeName(rateMode) : QString();
}

QButtonGroup* MakeGuestKindRadios(QWidget* parent, QHBoxLayout* row)
{
    // The position in this table is the guest kind and becomes the button id; the number beside
    // each caption only names the widget. Reordering the rows would change what a stored kind
    // means, and the loop below counts on six of them.
    const std::pair<int, const char*> radios[] = {{1247, "散客"}, {1129, "团队"}, {1267, "协议"},
                                                  {1268, "常住"}, {1265, "签单"}, {1266, "自用"}};
    auto* group = new QButtonGroup(parent);
    for (int kind = 0; kind < 6; ++kind) {
        auto* radio = new QRadioButton(QString::fromUtf8(radios[kind].second), parent);
        radio->setObjectName(QString::number(radios[kind].first));
        group->addButton(radio, kind);
        row->addWidget(radio);
    }
    row->addStretch(1);
    return group;
}

void CheckGuestKind(QButtonGroup* group, int kind)
{
    // An id without a button gives null, which leads to the clearing below.
    if (QAbstractButton* radio = group->button(kind)) {
        radio->setChecked(true);
        return;
    }
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while all are cleared and then restored.
    group->setExclusive(false);
    for (QAbstractButton* radio : group->buttons())
        radio->setChecked(false);
    group->setExclusive(true);
}

int CheckedGuestKind(const QButtonGroup* group)
{
    const int kind = group->checkedId();
    // With nothing checked Qt reports -1, which is read as 5, 自用. A kind such as 9 therefore
    // clears the radios in CheckGuestKind and comes back from here as 5.
    return kind < 0 ? 5 : kind;
}

void FillRateModes(QComboBox* combo, std::function<void()> filled)
{
    combo->clear();
    // The two fixed modes use negative data, and the room types that follow carry their nlxbh.
    // Those types arrive with the read, so choosing one belongs in `filled`.
    combo->addItem(QStringLiteral("24小时房"), -2);
    combo->addItem(QStringLiteral("钟点房"), -1);
    platform::FillComboWhenRead(
        combo,
        varnik::OpeningRows(&g_mainGlobal, QStringLiteral("select * from tbl_base_leixing where nxtlbIndex=? order by nlxbh"),
                            {VenueKind()}, {QStringLiteral("strlxname")}, QStringLiteral("nlxbh")),
        std::move(filled));
}

void FillTypeFilter(QComboBox* combo)
{
    // Here -1 stands for all types, whereas in FillRateModes it is 钟点房; the data of the two combos
    // must not be mixed.
    combo->clear();
    // 全部类型 needs no read: it is there and chosen meanwhile.
    combo->addItem(QStringLiteral("全部类型"), -1);
    combo->setCurrentIndex(0);
    platform::FillComboWhenRead(
        combo, std::make_shared<varnik::OpeningResult>(
                   &g_mainGlobal, [venueKind = VenueKind()](CADODatabase& db, varnik::ResultRows& rows) {
                       // The venue kind is captured by value when the read is set up, and the
                       // query uses the database passed in. The rows start from the second entry,
                       // as the combo's first line is already there.
                       const std::vector<BoardFilterEntry> entries = BoardQueries(&db, venueKind).TypeFilterEntries();
                       for (auto entry = std::next(entries.begin()); entry < entries.end(); ++entry)
                           rows.Add({{entry->text}, entry->data});
                   }));
}

QLineEdit* ReadOnlyEdit(QWidget* parent, int id)
{
    QLineEdit* edit = platform::NumberedEdit(parent, id);
    edit->setReadOnly(true);
    return edit;
}

QDateTimeEdit* MakeTimeShow(QWidget* parent, int id)
{
    QDateTimeEdit* edit = platform::NumberedDateTime(parent, id);
    edit->setCalendarPopup(false);
    // Disabled rather than read-only, so it takes no focus and serves purely as a display.
    edit->setEnabled(false);
    return edit;
}

// Both bounds are allowed values, and `value` is written only on success. With bounds 1 and 10,
// "11" brings the range message, while "2.5", an empty field or a number too large for int brings
// the first one.
bool ReadCount(QWidget* owner, QLineEdit* edit, int minimum, int maximum, int& value)
{
    bool ok = false;
    const int number = edit->text().trimmed().toInt(&ok);
    if (!ok) {
        MessageBox(owner, QStringLiteral("请输入一个整数。"), kPrompt, MB_OK);
    } else if (number < minimum || number > maximum) {
        MessageBox(owner, QStringLiteral("请输入一个在 %1 和 %2 之间的整数。").arg(minimum).arg(maximum), kPrompt, MB_OK);
        ok = false;
    }
    if (!ok) {
        // Puts the user back on the rejected text, selected so that typing replaces it.
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    value = number;
    return true;
}

bool IsKillFocus(const QEvent* event)
{
    // The cast is unchecked: pass only focus events. Switching to another window or opening a
    // popup such as a context menu does not count as leaving the field.
    const auto* focus = static_cast<const QFocusEvent*>(event);
    return focus->reason() != Qt::ActiveWindowFocusReason && focus->reason() != Qt::PopupFocusReason;
}

void ShowPostingFailure(QWidget* owner, const QString& message, bool memberSidePending)
{
    // "Nothing posted" only of a posting known to have kept nothing: not of
    // one whose member side is held, nor of one whose answer was lost.
    const bool fateUnknown = message.startsWith(tablor::ConnectionLostOutcomeUnknownText())
                             || message.startsWith(PreviousOutcomeUnknownText());
    // The message is shown without the "nothing posted" heading. An empty one with a pending
    // member side becomes 保存没有完成, followed by the sentence about the card that ShowPostingRefusal
    // adds.
    if (memberSidePending || fateUnknown) {
        ShowPostingRefusal(owner, message.isEmpty() ? QStringLiteral("保存没有完成") : message, memberSidePending);
        return;
    }
    // Reached only when neither doubt applies, so the text can say that nothing was booked, with
    // the reason on a new line if there is one.
    QString text = QStringLiteral("保存失败，没有记账");
    if (!message.isEmpty())
        text += QStringLiteral("：\n") + message;
    ShowPostingRefusal(owner, text, memberSidePending);
}

void ShowPostingRefusal(QWidget* owner, const QString& text, bool memberSidePending)
{
    MessageBox(owner, memberSidePending ? text + QStringLiteral("\n会员卡的扣款将在下次保存时完成或退回") : text,
               kPrompt, MB_OK);
}

} // namespace roomdialogs
