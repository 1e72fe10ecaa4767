#pragma once
// The presses of one posting button, each taken once whatever answer was
// lost, each key bound to what its press posts. Widget-free; a dialog holds
// one series per button that posts, and every such press goes through it.
//
// A press's key is made of the series and of what the press posts. The
// series is a GUID made when the dialog starts it and made anew whenever
// the fate of its press became known; what the press posts (the bill, room
// or member, the amounts, the lines) is one canonical text, hashed
// (PressContent). So the same content pressed again after a press whose
// outcome is not known is the same key, which the posting finds, and
// different content is always a different posting with a key of its own:
// a key kept from one press never answers for another.
//
// A press whose outcome is not known (the answer to its commit lost and not
// readable again) is remembered by this workstation for the series' kind,
// also after its dialog closed. Before any later press of that kind posts,
// that press is looked up where its key is kept (money/MemberMoney.h,
// LookUpKey):
//  * it cannot be read: nothing is posted, and the desk is told the earlier
//    outcome is still not known (PreviousOutcomeUnknownText);
//  * posted, and this press posts the same content: what stands is the
//    answer, and nothing is posted again;
//  * posted, and the content differs: the desk is told what stands; from
//    the same dialog (the cashier changed what was on screen) this press is
//    not taken and the desk is told so (ChangedPressNotTakenText), from a
//    dialog opened since it is posted as its own;
//  * not posted: the desk is told so (EarlierPressNotKeptText) and the
//    press posts.
// Once the fate is known the earlier key is let go and the series starts
// anew; nothing else lets it go, neither closing the dialog nor any edit.

#include <money/MemberMoney.h>

#include <common/AfterPosting.h>

#include <QString>

#include <functional>

class CADODatabase;

namespace lobbix {

// What a press posts, as one canonical text: named fields in the order the
// press adds them, each value with its length, so no value can run into the
// next (amounts and quantities in whole cents). Two contents are the same
// posting when their texts are equal.
class PressContent {
public:
    PressContent& Text(const char* name, const QString& value);
    PressContent& Amount(const char* name, double value);
    PressContent& Count(const char* name, qint64 value);

    const QString& Canonical() const { return m_text; }
    // The hash of the canonical text: 32 hexadecimal digits.
    QString Digest() const;

private:
    QString m_text;
};

// What became of a press, as the dialog tells it.
struct PressAnswer {
    enum class Step {
        Pressed,         // the posting ran; `fate` and the path's own result say how
        EarlierStands,   // an earlier press of the same content stands: nothing posted now
        ChangedNotTaken, // an earlier press stands and this press differs from it: nothing posted now
        EarlierNotKnown, // the earlier press whose outcome is not known cannot be looked up: nothing posted now
    };
    Step step = Step::Pressed;
    // What the desk is told of an earlier press before anything of this one
    // (what stands, that it was not kept, or that it is still not known);
    // empty when no earlier press waited.
    QString told;
    PressFate fate = PressFate::NotPosted; // Pressed: how this press ended
};

// The desk's text of a press not taken because an earlier press of the same
// dialog stands and this one posts other content.
QString ChangedPressNotTakenText();
// The desk's text of an earlier press whose outcome was not known, found
// not kept.
QString EarlierPressNotKeptText();

class PressSeries {
public:
    // `kind` names the button's posting ("order", "countuse"): at most 16
    // ASCII letters, the same for every dialog of that posting.
    explicit PressSeries(QString kind);

    // The key of a press that posts `content`: the kind, the series and the
    // content's digest (at most 82 characters).
    QString KeyOf(const PressContent& content) const;

    // One press of `content`: the kind's earlier press whose outcome is not
    // known is looked up first, as the header says; unless that answers,
    // `post` runs with the key of `content` and returns how the posting
    // ended (and the key it recorded, when that is another). `stands` is what a later press tells of this one when it finds
    // it posted. Never throws what `post` does not.
    PressAnswer Press(CADODatabase* main, CADODatabase* member, const PressContent& content,
                      const PostingThatStands& stands, const std::function<PressEnd(const QString& key)>& post);

    // Whether a press of the kind waits for its outcome to be looked up.
    bool OutcomeUnknown() const;

    // Test-only: forgets every press whose outcome was not known, as a new
    // start of the program does.
    static void ForgetUnknownPresses();

private:
    void Renew();

    QString m_kind;
    QString m_series;   // made anew once a press's fate is known
    QString m_instance; // this series, to tell its own presses from another dialog's
};

} // namespace lobbix
