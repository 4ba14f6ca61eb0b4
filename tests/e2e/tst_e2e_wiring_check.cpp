// The whole program's window on line with a simulated meter whose CTs are
// miswired: Tools > Wiring check shows the right finding from the passes.
#include "form_controls.h"
#include "modbus/qt_serial_port.h"
#include "modbus/qt_timing.h"
#include "patience.h"
#include "recording_presenter.h"
#include "sim_process.h"
#include "ui/commissioning/wiring_check_window.h"
#include "ui/main_window.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using kvtest::control;

namespace {

QStringList codes(const QListWidget* list) {
    QStringList out;
    for (int i = 0; list && i < list->count(); ++i)
        out << list->item(i)->data(Qt::UserRole).toString();
    return out;
}

} // namespace

class TestE2eWiringCheck : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        if (kvtest::SimProcess::binary().isEmpty() ||
            !QFileInfo::exists(kvtest::SimProcess::binary()))
            QSKIP("the simulated meter has not been built");
    }

    void windowFollowsThePasses_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("finding");
        QTest::newRow("currents A and B swapped") << "swap-currents:AB"
                                                  << "currents-swapped:AB";
        QTest::newRow("CTs turned by 120") << "rotate-currents:120"
                                           << "currents-rotated:+120";
    }
    void windowFollowsThePasses() {
        QFETCH(QString, fault);
        QFETCH(QString, finding);
        kvtest::SimProcess sim;
        QVERIFY(sim.startAsPort3({"--wiring-fault", fault, "--no-pacing"}));
        kv::QtSerialPort port;
        kv::SteadyClock clock;
        kv::QtEventPump pump;
        kvtest::RecordingPresenter messages;
        kv::MainWindow window({port, clock, pump, messages});
        window.show();

        auto* action = window.findChild<QAction*>("actionWiringCheck");
        QVERIFY(action);
        QCOMPARE(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+W")));
        QVERIFY(window.menu(kv::MainWindow::Menu::Tools)->actions().contains(action));
        action->trigger();
        auto* wiring = window.findChild<kv::WiringCheckWindow*>("WiringCheckWindow");
        QVERIFY(wiring && wiring->isVisible() && !wiring->isModal());
        auto* list = wiring->findChild<QListWidget*>("wiringFindings");

        control<QPushButton>(window.form(), "On_Line")->click();
        QVERIFY(window.form().isOnLine());
        QTRY_VERIFY_WITH_TIMEOUT(codes(list).contains(finding), kvtest::kPatienceMs);
        QCOMPARE(wiring->assessment()->values.serial, QStringLiteral("KV4870SN00012345"));
        // Only the wiring is wrong: the meter's numbers agree with each other.
        for (const kv::Finding& f : wiring->assessment()->findings)
            QVERIFY2(f.code == finding || f.code == "clock-drift", qPrintable(f.code));

        // Opened again: the same window, raised, not a second one.
        action->trigger();
        QCOMPARE(window.findChildren<kv::WiringCheckWindow*>().size(), 1);
        control<QPushButton>(window.form(), "On_Line")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.form().isOnLine(), kvtest::kPatienceMs);
    }

    // Opened between passes, the window shows the last pass at once.
    void openedLateShowsTheLastPass() {
        kvtest::SimProcess sim;
        QVERIFY(sim.startAsPort3(
            {"--wiring-fault", "missing-voltage:C", "--no-pacing", "--clock-offset", "-120"}));
        kv::QtSerialPort port;
        kv::SteadyClock clock;
        kv::QtEventPump pump;
        kvtest::RecordingPresenter messages;
        kv::MainWindow window({port, clock, pump, messages});
        int passes = 0;
        connect(&window.form(), &kv::MainForm::pollPassEnded, this,
                [&](const kv::MeterValues& r) { passes += r.complete; });
        control<QPushButton>(window.form(), "On_Line")->click();
        QTRY_VERIFY_WITH_TIMEOUT(passes >= 1, kvtest::kPatienceMs);
        // The status bar shows the drift (the meter sends whole seconds).
        auto* drift = window.findChild<QLabel*>("statusClockDrift");
        QVERIFY(drift);
        // The figure in the bar, the whole sentence in its tool tip and for screen readers.
        QVERIFY2(QRegularExpression(R"(^Clock drift \+12[01] s$)").match(drift->text()).hasMatch(),
                 qPrintable(drift->text()));
        QVERIFY2(
            QRegularExpression(R"(^Clock drift \(PC - meter\): \+12[01] s \(the PC is ahead\), )"
                               R"(beyond 60 s: use "Time Setting"$)")
                .match(drift->toolTip())
                .hasMatch(),
            qPrintable(drift->toolTip()));
        QCOMPARE(drift->accessibleDescription(), drift->toolTip());
        // The meter falls silent: the pass that gives up reads no clock, and
        // the bar keeps the last good figure, marked stale, not a new one.
        const QString good = drift->text();
        int failed = 0;
        connect(&window.form(), &kv::MainForm::pollPassEnded, this,
                [&](const kv::MeterValues& r) { failed += !r.pollBlock; });
        QVERIFY(sim.control("always\nfault silence\n"));
        QTRY_VERIFY_WITH_TIMEOUT(failed >= 1, kvtest::kPatienceMs);
        QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(good) +
                                    R"( \(stale since \d\d:\d\d:\d\d\)$)")
                     .match(drift->text())
                     .hasMatch(),
                 qPrintable(drift->text()));
        QVERIFY2(drift->toolTip().contains("(stale since"), qPrintable(drift->toolTip()));
        QVERIFY(sim.control("fault none\n"));
        if (window.form().isOnLine())
            control<QPushButton>(window.form(), "On_Line")->click(); // off line: no pass follows
        QTRY_VERIFY_WITH_TIMEOUT(!window.form().isOnLine(), kvtest::kPatienceMs);
        window.findChild<QAction*>("actionWiringCheck")->trigger();
        auto* wiring = window.findChild<kv::WiringCheckWindow*>("WiringCheckWindow");
        QVERIFY(wiring && wiring->assessment());
        QVERIFY(
            codes(wiring->findChild<QListWidget*>("wiringFindings")).contains("missing-voltage:C"));
    }
};

QTEST_MAIN(TestE2eWiringCheck)
#include "tst_e2e_wiring_check.moc"
