#pragma once
// The payment fields of a settlement dialog (the room, number and
// on-account checkouts): captioned edits laid out in a grid in the dialog's
// field order, the typed amounts read through the amount parser all or
// none, the shown ones filled from the dialog's values and never read
// back, and the shared payment check's refusal told in one set of words.
//
// Leaving a typed amount for another control of the window asks the dialog
// to recompute (not when a message box or another window takes the focus,
// so a refusal is never asked again behind its own box), and a typed amount
// the window gives the focus back to has its text selected, so the next
// key replaces it.

#include <common/PaymentCheck.h>
#include <platform/AmountParser.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QGridLayout;
class QLineEdit;

class CPaymentPanel : public QWidget {
    Q_OBJECT
public:
    // `columns` caption-and-edit pairs a row.
    CPaymentPanel(QWidget* parent, int columns);

    // A row: `caption` beside `widget`, in the next cell.
    void AddRow(const QString& caption, QWidget* widget);
    // A numbered edit typed by the cashier for `field`, bound to `value`.
    QLineEdit* AddTyped(int id, const QString& caption, const money::AmountField& field, double* value);
    // A numbered edit showing `value`, computed by the dialog.
    QLineEdit* AddShown(int id, const QString& caption, const double* value);
    // `edit` showing `value`, in the next cell.
    QLineEdit* AddShown(QLineEdit* edit, const QString& caption, const double* value);
    // A numbered edit showing the text `value`, never read back.
    QLineEdit* AddShown(int id, const QString& caption, const QString* value);
    // A numbered text edit bound to `value`, kept to `gbkBytes` (0: no limit).
    QLineEdit* AddText(int id, const QString& caption, QString* value, int gbkBytes);
    // A typed amount the dialog lays out elsewhere, read and shown with the others.
    void TrackTyped(QLineEdit* edit, const money::AmountField& field, double* value);

    // Called with the typed edit the cashier left for another control.
    void SetOnLeave(std::function<void(QLineEdit*)> onLeave);

    // Edits to values. Every typed amount goes through the amount parser;
    // at the first refusal it is told (with `caption`), that edit gets the
    // focus with its text selected, no value changes and the result is false.
    bool Save(const QString& caption);
    // Values to edits: amounts as "%.02f", rates with their decimals.
    void Show();

    // Tells the cashier when `payment` breaks the shared payment check;
    // true when it did (the caller stops).
    bool Refuses(const lobbix::SettlementPayment& payment);
    // Tells the cashier the refusal `check`.
    void Tell(lobbix::PaymentCheck check);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Typed {
        QLineEdit* edit;
        money::AmountField field;
        double* value;
    };
    struct Shown {
        QLineEdit* edit;
        const double* value;
    };
    struct Text {
        QLineEdit* edit;
        QString* value;
    };

    QGridLayout* m_grid;
    int m_columns;
    int m_cells = 0;
    std::vector<Typed> m_typed;
    std::vector<Shown> m_shown;
    std::vector<Text> m_texts;
    std::vector<std::pair<QLineEdit*, const QString*>> m_shownTexts;
    std::function<void(QLineEdit*)> m_onLeave;
};
