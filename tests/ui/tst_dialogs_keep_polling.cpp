// Every kind of dialog, opened by a press that comes while a transaction of
// a poll pass waits for its reply, leaves the poll running: the meter's wire
// log shows passes going on while the dialog is up, and what the dialog
// decides goes out afterwards.
#include "form_controls.h"
#include "modbus/qt_serial_port.h"
#include "modbus/qt_timing.h"
#include "patience.h"
#include "settings/input_checks.h"
#include "sim_process.h"
#include "ui/commissioning/profile_apply_window.h"
#include "ui/commissioning/profile_menu.h"
#include "ui/commissioning/profile_session.h"
#include "ui/commissioning/profile_table_model.h"
#include "ui/dialog_clr_kwh.h"
#include "ui/main_form.h"
#include "ui/main_window.h"
#include "ui/qt_message_presenter.h"
#include "wire_frames.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using kvtest::control;
using kvtest::WireEntry;

namespace {

enum class Opens { ClearKwh, InputError, TrafficSave, TrendRecord, ResumeQuestion, ProfileApply };

// The main window on the real port, clock and pump against the simulated
// meter, with the real boxes.
struct Rig {
    kvtest::SimProcess sim;
    kv::QtSerialPort port;
    kv::SteadyClock clock;
    kv::QtEventPump pump;
    kv::QtMessagePresenter messages;
    QTemporaryDir programDir;
    std::unique_ptr<kv::MainWindow> window;

    bool start() {
        if (!sim.startAsPort3({})) return false;
        window = std::make_unique<kv::MainWindow>(
            kv::MainForm::Services{port, clock, pump, messages, {}, programDir.path()});
        window->show();
        return true;
    }
    kv::MainForm& form() { return window->form(); }

    std::vector<WireEntry> wire() const { return kvtest::readWireEntries(sim.wireLogPath()); }
    // Poll passes begun, by the requests of the pass's first read.
    int passStarts() const {
        int n = 0;
        for (const WireEntry& e : wire())
            if (e.fromTool() && e.bytes.size() == 8 &&
                kvtest::readRequestOf(e.bytes).functionCode == 3 &&
                kvtest::readRequestOf(e.bytes).start == 4096 &&
                kvtest::readRequestOf(e.bytes).quantity == 100)
                ++n;
        return n;
    }
    int writes() const {
        int n = 0;
        for (const WireEntry& e : wire())
            n += e.fromTool() && e.bytes.size() > 8 && static_cast<std::uint8_t>(e.bytes[1]) == 16;
        return n;
    }

    // Runs `press` from inside a transaction's wait, as an operator's click
    // lands while the link waits for a reply. True once the press has
    // returned with the dialog on show. A press that enters the dialog's own
    // event loop would never return while the dialog is up: after the
    // patience the dialog is closed from inside that loop (`whichDialog`
    // finds it) and the press counts as failed.
    bool pressDuringATransaction(const std::function<void()>& press,
                                 const std::function<QWidget*()>& whichDialog) {
        bool pressed = false, returned = false, stalled = false;
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (pressed || !form().link().Comm_Busy) return;
            pressed = true;
            watch.stop();
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, [&] {
                if (QWidget* d = whichDialog()) {
                    stalled = true;
                    d->close();
                }
            });
            guard.start(kvtest::kPatienceMs);
            press();
            returned = true;
        });
        watch.start();
        return QTest::qWaitFor([&] { return returned; }, 2 * kvtest::kPatienceMs) && !stalled;
    }
};

// The dialog the press opened, once it is on show.
QWidget* openDialog(Opens kind) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        switch (kind) {
        case Opens::ClearKwh:
            if (qobject_cast<kv::Dialog_Clr_kWh*>(w)) return w;
            break;
        case Opens::InputError:
        case Opens::ResumeQuestion:
        case Opens::ProfileApply:
            if (qobject_cast<QMessageBox*>(w)) return w;
            break;
        case Opens::TrafficSave:
        case Opens::TrendRecord:
            if (qobject_cast<QFileDialog*>(w)) return w;
            break;
        }
    }
    return nullptr;
}

} // namespace

class TestDialogsKeepPolling : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        if (kvtest::SimProcess::binary().isEmpty()) QSKIP("the simulated meter has not been built");
    }

    void passesGoOnWhileTheDialogIsUp_data() {
        QTest::addColumn<int>("opens");
        QTest::newRow("Dialog_Clr_kWh after Clr kWh") << int(Opens::ClearKwh);
        QTest::newRow("error box of an input check") << int(Opens::InputError);
        QTest::newRow("traffic monitor, Save as text…") << int(Opens::TrafficSave);
        QTest::newRow("live trend, Record…") << int(Opens::TrendRecord);
        QTest::newRow("resume question of Read and Save") << int(Opens::ResumeQuestion);
        QTest::newRow("profile apply question") << int(Opens::ProfileApply);
    }
    void passesGoOnWhileTheDialogIsUp() {
        QFETCH(int, opens);
        const auto what = static_cast<Opens>(opens);
        Rig rig;
        QVERIFY(rig.start());
        auto& form = rig.form();
        control<QPushButton>(form, "On_Line")->click();
        QVERIFY(form.isOnLine());
        QVERIFY(QTest::qWaitFor([&] { return rig.passStarts() >= 2; }, kvtest::kPatienceMs));

        std::function<void()> press;
        switch (what) {
        case Opens::ClearKwh:
            press = [&] { control<QPushButton>(form, "Command1")->click(); };
            break;
        case Opens::InputError:
            control<QLineEdit>(form, "txtPT1")->setText(QStringLiteral("x"));
            control<QLineEdit>(form, "txtPT2")->setText(QStringLiteral("1"));
            press = [&] { control<QPushButton>(form, "Comm_change_VT")->click(); };
            break;
        case Opens::TrafficSave: {
            rig.window->findChild<QAction*>(QStringLiteral("actionTrafficMonitor"))->trigger();
            auto* save = rig.window->findChild<QPushButton*>(QStringLiteral("trafficSaveText"));
            QVERIFY(save);
            press = [save] { save->click(); };
            break;
        }
        case Opens::TrendRecord: {
            rig.window->findChild<QAction*>(QStringLiteral("actionLiveTrend"))->trigger();
            auto* record = rig.window->findChild<QPushButton*>(QStringLiteral("trendRecord"));
            QVERIFY(record);
            press = [record] { record->click(); };
            break;
        }
        case Opens::ResumeQuestion: {
            // A download cut off by going off line, then on line again: the
            // next Read and Save asks whether to resume.
            control<QComboBox>(form, "Combo_LP_Start_No")->setEditText(QStringLiteral("1"));
            control<QComboBox>(form, "Combo_LP_Stop_No")->setEditText(QStringLiteral("200"));
            control<QPushButton>(form, "Command8")->click();
            QVERIFY(form.download().state().LP_Download_Armed);
            QVERIFY(QTest::qWaitFor([&] { return form.download().state().LP_Next_Interval >= 4; },
                                    kvtest::kPatienceMs));
            control<QPushButton>(form, "On_Line")->click();
            QVERIFY(!form.isOnLine());
            QVERIFY(form.download().state().stoppedWithIntervalsLeft());
            control<QPushButton>(form, "On_Line")->click();
            QVERIFY(form.isOnLine());
            const int passes = rig.passStarts();
            QVERIFY(QTest::qWaitFor([&] { return rig.passStarts() >= passes + 2; },
                                    kvtest::kPatienceMs));
            press = [&] { control<QPushButton>(form, "Command8")->click(); };
            break;
        }
        case Opens::ProfileApply: {
            auto& session = *rig.window->findChild<kv::ProfileSession*>();
            QVERIFY(QTest::qWaitFor([&] { return session.meterSettings().has_value(); },
                                    kvtest::kPatienceMs));
            const QString path = rig.programDir.filePath(QStringLiteral("meter.json"));
            QVERIFY(kv::saveMeterProfile(session, rig.window.get(), path));
            rig.window->findChild<QAction*>(QStringLiteral("actionApplyProfile"))->trigger();
            auto* apply = rig.window->findChild<kv::ProfileApplyWindow*>(
                QStringLiteral("ProfileApplyWindow"));
            QVERIFY(apply && apply->openFile(path));
            apply->model().setAllChecked(false, true);
            QVERIFY(!apply->model().checkedRefs().empty());
            press = [apply] { apply->applyButton()->click(); };
            break;
        }
        }
        const int writesBefore = rig.writes();
        QVERIFY2(rig.pressDuringATransaction(press, [what] { return openDialog(what); }),
                 "the press held the pass up until its dialog closed");
        QWidget* dialog = openDialog(what);
        QVERIFY(dialog);

        // Three passes begin on the wire while the dialog stays up.
        const int passesAtOpen = rig.passStarts();
        QVERIFY2(QTest::qWaitFor([&] { return rig.passStarts() >= passesAtOpen + 3; },
                                 kvtest::kPatienceMs),
                 qPrintable(QStringLiteral("%1 passes began behind the dialog")
                                .arg(rig.passStarts() - passesAtOpen)));
        QVERIFY(openDialog(what) == dialog);
        QVERIFY(form.isOnLine());

        switch (what) {
        case Opens::ClearKwh:
            // "YES": the clear goes out at the next pass at the latest.
            static_cast<kv::Dialog_Clr_kWh*>(dialog)->OKButton->click();
            QVERIFY(
                QTest::qWaitFor([&] { return rig.writes() > writesBefore; }, kvtest::kPatienceMs));
            break;
        case Opens::InputError:
            QCOMPARE(static_cast<QMessageBox*>(dialog)->text(), kv::kPtRatio2NotNumbersMessage);
            static_cast<QMessageBox*>(dialog)->button(QMessageBox::Ok)->click();
            break;
        case Opens::TrafficSave:
        case Opens::TrendRecord:
            static_cast<QFileDialog*>(dialog)->reject();
            break;
        case Opens::ProfileApply:
            // "No": nothing of the profile goes out.
            static_cast<QMessageBox*>(dialog)->button(QMessageBox::No)->click();
            break;
        case Opens::ResumeQuestion: {
            auto* box = static_cast<QMessageBox*>(dialog);
            QCOMPARE(box->windowTitle(), QStringLiteral("Hint！"));
            // "Yes": the download goes on where it stopped, and takes the line.
            const int next = form.download().state().LP_Next_Interval;
            box->button(QMessageBox::Yes)->click();
            QCOMPARE(form.download().state().LP_Next_Interval, next); // not from the start
            QVERIFY(form.download().state().LP_Download_Armed);
            QVERIFY(QTest::qWaitFor([&] { return form.download().state().LP_Next_Interval > next; },
                                    kvtest::kPatienceMs));
            return;
        }
        }
        QVERIFY(QTest::qWaitFor([&] { return !openDialog(what); }, kvtest::kPatienceMs));
        // Polling goes on after it; a dialog that was turned down or only
        // informed sent nothing, also in the passes after it.
        const int passesAfter = rig.passStarts();
        QVERIFY(QTest::qWaitFor([&] { return rig.passStarts() >= passesAfter + 2; },
                                kvtest::kPatienceMs));
        if (what != Opens::ClearKwh) QCOMPARE(rig.writes(), writesBefore);
    }
};

QTEST_MAIN(TestDialogsKeepPolling)
#include "tst_dialogs_keep_polling.moc"
