// What the user enters in a form while the read that fills it is under
// way stays when the read is shown: for each kind of control, a value the
// user typed, chose, clicked or stepped to is given back after the read's
// values are set; one the user only clicked into, or changed back to what
// it showed as the read began, takes the read's, and so does one the form
// set itself.

#include <platform/OpeningReadControls.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace {

// Takes a fresh Form through one fixed sequence for each case: KeepInputDuringRead starts the
// watch on the shown widget, the case's `user` step acts on the controls, Show runs Form::ShowRead
// as the read's setter, and `expect` looks at the result. The starting values have to be set
// before the watch begins, and the input has to come before Show. ExpectRead repeats the values of
// ShowRead and leaves out the one control a case gives to the user. The last test swaps the
// lifetimes and destroys the widget before the object that watches it.
const QDateTime kStart(QDate(2026, 5, 1), QTime(10, 0));

// A form with one of each control, as a page shows it before its read.
struct Form {
    // Parent and owner of the controls below. It is declared first because their initializers take
    // its address, and as the parent it deletes them, so the raw pointers need no delete.
    QWidget widget;
    QLineEdit* edit = new QLineEdit(&widget);
    QComboBox* combo = new QComboBox(&widget);
    QComboBox* editable = new QComboBox(&widget);
    QCheckBox* check = new QCheckBox(&widget);
    // Radio buttons of one parent exclude each other, so checking one clears the rest. Three are
    // needed to tell the outcomes apart: `first` is the start, `second` the read's, `third` the
    // user's.
    QRadioButton* first = new QRadioButton(&widget);
    QRadioButton* second = new QRadioButton(&widget);
    QRadioButton* third = new QRadioButton(&widget);
    QDateTimeEdit* dateTime = new QDateTimeEdit(&widget);
    QSpinBox* spin = new QSpinBox(&widget);
    QDoubleSpinBox* amount = new QDoubleSpinBox(&widget);
    QPlainTextEdit* remark = new QPlainTextEdit(&widget);

    Form()
    {
        // Adding to an empty combo box makes index 0 current. The Down key then gives 1 and the
        // read sets 2, so start, user and read all differ.
        combo->addItems({QStringLiteral("全天"), QStringLiteral("计时"), QStringLiteral("包断")});
        editable->setEditable(true);
        editable->addItems({QStringLiteral("总店"), QStringLiteral("分店")});
        first->setChecked(true);
        // The hour has to be among the shown sections, since dateTimeStepped steps that section.
        dateTime->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        dateTime->setDateTime(kStart);
        spin->setRange(0, 99);
        amount->setRange(0, 9999);
    }

    // What the read shows: every control set as UpdateData(false) sets it
    // (the check box as it was).
    void ShowRead()
    {
        // The values from here on are repeated in ExpectRead; change both together. They also have
        // to differ from what the cases enter, or a kept value could not be told from a read one.
        edit->setText(QStringLiteral("读到的"));
        combo->setCurrentIndex(2);
        editable->setCurrentIndex(1);
        check->setChecked(false);
        second->setChecked(true);
        // Gives 2026-04-30 10:00, while the user's step gives 2026-05-01 11:00.
        dateTime->setDateTime(kStart.addDays(-1));
        spin->setValue(7);
        amount->setValue(12.5);
        remark->setPlainText(QStringLiteral("读到的备注"));
    }
};

struct InputCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char* name;
    std::function<void(Form&)> user;      // what the user does before the read ends
    std::function<void(const Form&)> expect; // what the form shows once it is shown
};

// GoogleTest finds this by argument lookup and prints the name; without it a failure would show
// the struct's raw bytes.
void PrintTo(const InputCase& c, std::ostream* out)
{
    *out << c.name;
}

class InputDuringReadTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputDuringReadTest, WhatTheUserEnteredStaysAndTheRestShowsTheRead)
{
    Form form;
    form.widget.show();
    // Begins only after the constructor has set the starting values, as these are what a control
    // is later compared with.
    const std::shared_ptr<platform::InputDuringRead> kept = platform::KeepInputDuringRead(&form.widget);
    GetParam().user(form);
    // The checks follow at once, so both the read's values and the user's have to be in place when
    // Show returns.
    kept->Show([&form] { form.ShowRead(); });
    GetParam().expect(form);
}

// `except` is compared by address, so nullptr matches no control and the whole form has to show
// the read.
void ExpectRead(const Form& form, const QWidget* except)
{
    if (except != form.edit) {
        EXPECT_EQ(form.edit->text(), QStringLiteral("读到的"));
    }
    if (except != form.combo) {
        EXPECT_EQ(form.combo->currentIndex(), 2);
    }
    // Compared by text, not index, because an editable combo box can show text that is none of its
    // items.
    if (except != form.editable) {
        EXPECT_EQ(form.editable->currentText(), QStringLiteral("分店"));
    }
    if (except != form.check) {
        EXPECT_FALSE(form.check->isChecked());
    }
    // Keyed on `third`, the button a case lets the user choose. With `second` checked, the other
    // two are off by exclusion.
    if (except != form.third) {
        EXPECT_TRUE(form.second->isChecked());
    }
    if (except != form.dateTime) {
        EXPECT_EQ(form.dateTime->dateTime(), kStart.addDays(-1));
    }
    if (except != form.spin) {
        EXPECT_EQ(form.spin->value(), 7);
    }
    if (except != form.amount) {
        EXPECT_DOUBLE_EQ(form.amount->value(), 12.5);
    }
    if (except != form.remark) {
        EXPECT_EQ(form.remark->toPlainText(), QStringLiteral("读到的备注"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Controls, InputDuringReadTest,
    ::testing::Values(
        InputCase{"nothingEntered", [](Form&) {}, [](const Form& form) { ExpectRead(form, nullptr); }},
        InputCase{"lineEditTyped",
                  [](Form& form) { QTest::keyClicks(form.edit, QStringLiteral("typed")); },
                  [](const Form& form) {
                      // QLineEdit::setText clears the modified flag, so giving the text back
                      // through it alone would fail the isModified check below.
                      EXPECT_EQ(form.edit->text(), QStringLiteral("typed"));
                      // Still the user's, for a read after this one.
                      EXPECT_TRUE(form.edit->isModified());
                      ExpectRead(form, form.edit);
                  }},
        InputCase{"lineEditTypedAndErased",
                  [](Form& form) {
                      // The edit has been modified but shows its empty starting text again, which
                      // separates "was edited" from "differs from the start".
                      QTest::keyClicks(form.edit, QStringLiteral("x"));
                      QTest::keyClick(form.edit, Qt::Key_Backspace);
                  },
                  [](const Form& form) { ExpectRead(form, nullptr); }},
        InputCase{"setByTheFormItself",
                  [](Form& form) {
                      form.edit->setText(QStringLiteral("the form's"));
                      // 3 differs from both the start, 0, and the read's 7, so a comparison with
                      // the start alone would take it for the user's.
                      form.spin->setValue(3);
                  },
                  [](const Form& form) { ExpectRead(form, nullptr); }},
        InputCase{"comboChosenWithTheKeys",
                  [](Form& form) { QTest::keyClick(form.combo, Qt::Key_Down); },
                  [](const Form& form) {
                      EXPECT_EQ(form.combo->currentIndex(), 1);
                      ExpectRead(form, form.combo);
                  }},
        InputCase{"editableComboTyped",
                  [](Form& form) {
                      // Selected first so that the keys replace the current item's text; otherwise
                      // they would be added to 总店.
                      form.editable->lineEdit()->selectAll();
                      QTest::keyClicks(form.editable->lineEdit(), QStringLiteral("East"));
                  },
                  [](const Form& form) {
                      // "East" is neither of the items, so it can only come back as text, not as
                      // an index.
                      EXPECT_EQ(form.editable->currentText(), QStringLiteral("East"));
                      ExpectRead(form, form.editable);
                  }},
        InputCase{"checkBoxClicked", [](Form& form) { form.check->click(); },
                  [](const Form& form) {
                      EXPECT_TRUE(form.check->isChecked());
                      ExpectRead(form, form.check);
                  }},
        InputCase{"checkBoxClickedOnAndOff",
                  [](Form& form) {
                      form.check->click();
                      form.check->click();
                  },
                  [](const Form& form) { ExpectRead(form, nullptr); }},
        InputCase{"radioButtonChosen", [](Form& form) { form.third->click(); },
                  [](const Form& form) {
                      // Giving `third` back also has to clear `second`, which the read has just
                      // checked.
                      EXPECT_TRUE(form.third->isChecked());
                      EXPECT_FALSE(form.second->isChecked());
                      ExpectRead(form, form.third);
                  }},
        InputCase{"dateTimeStepped",
                  [](Form& form) {
                      // Focus comes before the section, since taking the focus can select a
                      // section itself. Up then moves the hour from 10 to 11, the 3600 seconds
                      // expected below.
                      form.dateTime->setFocus();
                      form.dateTime->setCurrentSection(QDateTimeEdit::HourSection);
                      QTest::keyClick(form.dateTime, Qt::Key_Up);
                  },
                  [](const Form& form) {
                      EXPECT_EQ(form.dateTime->dateTime(), kStart.addSecs(3600));
                      ExpectRead(form, form.dateTime);
                  }},
        InputCase{"dateTimeOnlyClicked",
                  [](Form& form) { QTest::mouseClick(form.dateTime, Qt::LeftButton); },
                  [](const Form& form) { ExpectRead(form, nullptr); }},
        InputCase{"spinBoxTyped",
                  [](Form& form) {
                      form.spin->setFocus();
                      form.spin->selectAll();
                      QTest::keyClicks(form.spin, QStringLiteral("42"));
                  },
                  [](const Form& form) {
                      // No Return was pressed: a spin box with keyboard tracking, Qt's default,
                      // takes the value while it is typed.
                      EXPECT_EQ(form.spin->value(), 42);
                      ExpectRead(form, form.spin);
                  }},
        InputCase{"amountTyped",
                  [](Form& form) {
                      form.amount->setFocus();
                      form.amount->selectAll();
                      QTest::keyClicks(form.amount, QStringLiteral("8"));
                  },
                  [](const Form& form) {
                      EXPECT_DOUBLE_EQ(form.amount->value(), 8.0);
                      ExpectRead(form, form.amount);
                  }},
        InputCase{"remarkTyped",
                  [](Form& form) {
                      form.remark->setFocus();
                      QTest::keyClicks(form.remark, QStringLiteral("line"));
                      QTest::keyClick(form.remark, Qt::Key_Return);
                      QTest::keyClicks(form.remark, QStringLiteral("two"));
                  },
                  [](const Form& form) {
                      // The Return key starts a new block, which toPlainText gives back as "\n".
                      EXPECT_EQ(form.remark->toPlainText(), QStringLiteral("line\ntwo"));
                      ExpectRead(form, form.remark);
                  }},
        InputCase{"remarkSetByTheFormItself",
                  [](Form& form) { form.remark->setPlainText(QStringLiteral("the form's")); },
                  [](const Form& form) { ExpectRead(form, nullptr); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A form closed before its read ends takes its watch with it: what was
// kept for it goes without touching it.
TEST(InputDuringReadGoneTest, AFormClosedBeforeItsReadLetsItsWatchGo)
{
    auto form = std::make_unique<QWidget>();
    new QLineEdit(form.get());
    std::shared_ptr<platform::InputDuringRead> kept = platform::KeepInputDuringRead(form.get());
    // The order is the point of the test: the widget and its edit go first, and the watch is
    // released when nothing it watched exists any more.
    form.reset();
    kept.reset();
    // There is no value to compare; the test passes by getting here without a crash.
    SUCCEED();
}

} // namespace
