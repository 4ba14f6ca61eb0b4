// The real boxes: the message boxes and the YES/NO dialog, found while open.
#include "fake_serial_port.h"
#include "form_controls.h"
#include "patience.h"
#include "settings/input_checks.h"
#include "ui/dialog_clr_kwh.h"
#include "ui/main_form.h"
#include "ui/qt_message_presenter.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

using kv::Dialog_Clr_kWh;
using kvtest::control;

namespace {

// Runs `inspect` on the modal widget once it is open; it answers the box there.
void whileOpen(std::function<void(QWidget*)> inspect) {
    // The timer lives on the heap because this function returns before the box is opened. It stops
    // and deletes itself at the first tick that finds a modal widget.
    auto* poll = new QTimer;
    poll->setInterval(10);
    // `inspect` is captured by value since the parameter is gone by the time the timer fires. What
    // the caller's own lambda captures by reference must outlive the wait for the box.
    QObject::connect(poll, &QTimer::timeout, [poll, inspect] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopping comes before the inspection: a check that waits runs the event loop again,
            // and a timer still ticking would inspect the same box a second time.
            poll->stop();
            poll->deleteLater();
            inspect(modal);
            if (modal->isVisible()) // a failed check must not leave the test waiting
                modal->close();
        }
    });
    poll->start();
}

} // namespace

class TestMessageBoxes : public QObject {
    Q_OBJECT
  private slots:
    void errorBox();
    void questionBox_data();
    void questionBox();
    void dialogLayout();
    void dialogAnswers_data();
    void dialogAnswers();
    void noAnswerCarriesOver();
    void refusedEntryLeavesThePressedButtonReleased_data();
    void refusedEntryLeavesThePressedButtonReleased();
};

void TestMessageBoxes::errorBox() {
    QWidget owner;
    owner.show();
    bool seen = false;
    whileOpen([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        // Set before the remaining checks, so the test stops waiting even when one of them fails;
        // a failed check leaves only this lambda, not the test function.
        seen = true;
        QCOMPARE(box->windowTitle(), QStringLiteral("Error"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->text(), QStringLiteral("Comm Port Error！"));
        QCOMPARE(box->informativeText(), QStringLiteral("/dev/ttyS2: no such device."));
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->parentWidget(), &owner);
        box->button(QMessageBox::Ok)->click();
    });
    // The presenter is a temporary and is destroyed at the end of this statement, so the box has
    // to stay open without it.
    kv::QtMessagePresenter().error(&owner, QStringLiteral("Comm Port Error！"),
                                   QStringLiteral("/dev/ttyS2: no such device."));
    // The call returned with the box on show, modal to the input.
    QVERIFY(!seen);
    QVERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
    QTRY_VERIFY_WITH_TIMEOUT(seen, kvtest::kPatienceMs);
    // `seen` turns true before OK is clicked, so a second wait makes sure the box is gone before
    // `owner` is destroyed.
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), kvtest::kPatienceMs);
}

// The button travels as an int, which needs no metatype of its own, and is cast back to a
// StandardButton where it is pressed.
void TestMessageBoxes::questionBox_data() {
    QTest::addColumn<int>("press");
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("no") << int(QMessageBox::No) << false;
}

void TestMessageBoxes::questionBox() {
    QFETCH(int, press);
    QFETCH(bool, answer);
    QWidget owner;
    owner.show();
    const QString text = QStringLiteral("Continue ?");
    whileOpen([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Hint！"));
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QCOMPARE(box->text(), text);
        QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        box->button(QMessageBox::StandardButton(press))->click();
    });
    // An optional keeps "no answer yet" apart from "answered no". It must still be empty when
    // question() returns, since the answer comes later through the callback.
    std::optional<bool> got;
    kv::QtMessagePresenter().question(&owner, QStringLiteral("Hint！"), text,
                                      [&](bool yes) { got = yes; });
    QVERIFY(!got);
    QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), kvtest::kPatienceMs);
    QCOMPARE(*got, answer);
}

void TestMessageBoxes::dialogLayout() {
    Dialog_Clr_kWh dialog;
    QCOMPARE(dialog.windowTitle(), QString());
    // Equal minimum and maximum sizes fix the dialog at 287 × 122, so it cannot be resized.
    QCOMPARE(dialog.minimumSize(), QSize(287, 122));
    QCOMPARE(dialog.maximumSize(), QSize(287, 122));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!dialog.Confirm_OK);
    QCOMPARE(dialog.OKButton->text(), QStringLiteral("YES"));
    QCOMPARE(dialog.CancelButton->text(), QStringLiteral("NO"));
    // Neither button is a default, so Enter must not mean YES wherever the focus is. The "Tab then
    // Enter" row checks that it answers NO once the focus has moved.
    for (const QPushButton* b : {dialog.OKButton, dialog.CancelButton})
        QVERIFY(!b->isDefault() && !b->autoDefault());
    QVERIFY(dialog.Label1->wordWrap());
    QCOMPARE(dialog.Label1->alignment(), Qt::AlignCenter);
    QVERIFY(dialog.Label1->font().bold());
    QCOMPARE(dialog.Label1->font().pointSize(), 14);
    QCOMPARE(dialog.Label1->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

// `how` is a keyword matched by the chain in dialogAnswers. "close" has no branch of its own and
// lands in the final else, as a misspelt keyword would.
void TestMessageBoxes::dialogAnswers_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("answer");
    QTest::newRow("Enter at once") << "enter" << true;
    QTest::newRow("Space at once") << "space" << true;
    QTest::newRow("YES pressed") << "yes" << true;
    QTest::newRow("NO pressed") << "no" << false;
    QTest::newRow("Tab then Enter") << "tab-enter" << false;
    QTest::newRow("close box") << "close" << false;
    QTest::newRow("Escape, then close box") << "escape" << false;
}

void TestMessageBoxes::dialogAnswers() {
    QFETCH(QString, how);
    QFETCH(bool, answer);
    QWidget owner;
    owner.show();
    bool stillOpenAfterEscape = false;
    whileOpen([&](QWidget* modal) {
        auto* dialog = qobject_cast<Dialog_Clr_kWh*>(modal);
        QVERIFY(dialog);
        QCOMPARE(dialog->Label1->text(), QStringLiteral("Clear all total kWh？"));
        QCOMPARE(dialog->parentWidget(), &owner);
        // Key clicks go to the focus widget, so the dialog must first have put the focus on YES.
        // This also checks that YES is where the focus starts.
        QTRY_COMPARE(QApplication::focusWidget(), dialog->OKButton);
        if (how == QLatin1String("enter")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else if (how == QLatin1String("space")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        } else if (how == QLatin1String("yes")) {
            dialog->OKButton->click();
        } else if (how == QLatin1String("no")) {
            dialog->CancelButton->click();
        } else if (how == QLatin1String("tab-enter")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTRY_COMPARE(QApplication::focusWidget(), dialog->CancelButton);
            // Key_Enter is the keypad's key and Key_Return, used above, the main one; between them
            // the rows exercise both.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            // Escape alone must leave the dialog open. The state is noted here and checked after
            // the answer has come, where a failure ends the test itself; close() then supplies the
            // answer NO.
            stillOpenAfterEscape = dialog->isVisible();
            dialog->close();
        } else {
            dialog->close();
        }
    });
    std::optional<bool> got;
    kv::QtMessagePresenter().confirm(&owner, QStringLiteral("Clear all total kWh？"),
                                     [&](bool yes) { got = yes; });
    QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), kvtest::kPatienceMs);
    QCOMPARE(*got, answer);
    if (how == QLatin1String("escape")) QVERIFY(stillOpenAfterEscape);
}

void TestMessageBoxes::noAnswerCarriesOver() {
    QWidget owner;
    owner.show();
    // One presenter serves both questions, so an answer kept in it from the first would show up in
    // the second.
    kv::QtMessagePresenter presenter;
    std::optional<bool> first, second;
    whileOpen([](QWidget* modal) { qobject_cast<Dialog_Clr_kWh*>(modal)->OKButton->click(); });
    presenter.confirm(&owner, QStringLiteral("Clear Group1 Data？"),
                      [&](bool yes) { first = yes; });
    QTRY_VERIFY_WITH_TIMEOUT(first.has_value(), kvtest::kPatienceMs);
    QVERIFY(*first);
    // The first dialog must be gone before the next whileOpen starts, or its timer could find the
    // old dialog and answer that instead.
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), kvtest::kPatienceMs);
    whileOpen([](QWidget* modal) {
        auto* dialog = qobject_cast<Dialog_Clr_kWh*>(modal);
        QVERIFY(!dialog->Confirm_OK); // a new load starts with no answer
        dialog->close();
    });
    presenter.confirm(&owner, QStringLiteral("Clear Group2 Data？"),
                      [&](bool yes) { second = yes; });
    QTRY_VERIFY_WITH_TIMEOUT(second.has_value(), kvtest::kPatienceMs);
    // YES the first time and a plain close the second must give true, then false.
    QVERIFY(!*second);
}

// A press on a button takes the focus from a box whose check refuses the
// entry: the error box opens before the press reaches the button, and its
// release goes to the error box. The button must not stay drawn pressed, and
// the refused press raises nothing.
void TestMessageBoxes::refusedEntryLeavesThePressedButtonReleased_data() {
    // `typed` is the entry to be refused, `message` the text the error box must show, and `valid`
    // an entry that lets the same button work afterwards.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("valid");
    QTest::newRow("CT ratio") << "Combo_CT_Ratio"
                              << "Cmd_CT_Ratio"
                              << "0" << kv::kCtRatioRangeMessage << "5";
    // 251 is one above the upper limit named in the message. Here the button under test is On_Line
    // itself, so the form starts off line.
    QTest::newRow("meter address, then On Line")
        << "Combo_Modbus_add_sel"
        << "On_Line"
        << "251" << QStringLiteral("Address Range : 1~250！") << "15";
}

void TestMessageBoxes::refusedEntryLeavesThePressedButtonReleased() {
    QFETCH(QString, box);
    QFETCH(QString, button);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, valid);
    kvtest::VirtualClock clock;
    kvtest::VirtualPump pump{clock};
    kvtest::FakeSerialPort port{clock};
    kv::QtMessagePresenter messages;
    QTemporaryDir dir;
    kv::MainForm f({port, clock, pump, messages, {}, dir.path()});
    f.show();
    // Focus moves only within the active window, so the clicks below have to wait for activation.
    QVERIFY(QTest::qWaitForWindowActive(&f));
    // Going on line enables Cmd_CT_Ratio. The On_Line row skips this, as it would use up the very
    // press being tested.
    if (button != QLatin1String("On_Line")) control<QPushButton>(f, "On_Line")->click();
    control<QTabWidget>(f, "SSTab1")->setCurrentIndex(0);
    auto* input = f.findChild<QComboBox*>(box);
    auto* press = f.findChild<QPushButton*>(button);
    QVERIFY(input && press && press->isEnabled());
    QTest::mouseClick(input->lineEdit(), Qt::LeftButton);
    QTRY_VERIFY(input->hasFocus());
    // Selecting the old text makes the typed characters replace it instead of adding to it.
    input->lineEdit()->selectAll();
    QTest::keyClicks(input, typed);
    // The state and the click counter are taken after the setup, so going on line above is not
    // mistaken for an effect of the refused press.
    const bool onLineBefore = f.isOnLine();
    QSignalSpy clicks(press, &QPushButton::clicked);

    QString shown;
    whileOpen([&](QWidget* modal) {
        auto* error = qobject_cast<QMessageBox*>(modal);
        QVERIFY(error);
        shown = error->text();
        // The operator lets go of the mouse over the box's OK.
        QTest::mouseClick(error->button(QMessageBox::Ok), Qt::LeftButton);
    });
    // Only a press is sent to the button, since the release goes to the error box. The inspection
    // is set up beforehand because the press is what opens that box.
    QTest::mousePress(press, Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(shown, message, kvtest::kPatienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), kvtest::kPatienceMs);
    QVERIFY(!press->isDown());
    QCOMPARE(clicks.size(), 0);
    QCOMPARE(f.isOnLine(), onLineBefore);
    QVERIFY(!f.pendingFlags().Flag_CT_Ratio);

    // The next press is an ordinary one again.
    input->setEditText(valid);
    QTest::mouseClick(press, Qt::LeftButton);
    QCOMPARE(clicks.size(), 1);
    QVERIFY(!press->isDown());
    // Each row proves its press by its own effect: On_Line switches the line state, and
    // Cmd_CT_Ratio raises Flag_CT_Ratio.
    QVERIFY(f.isOnLine() != onLineBefore || f.pendingFlags().Flag_CT_Ratio);
}

QTEST_MAIN(TestMessageBoxes)
#include "tst_message_boxes.moc"
