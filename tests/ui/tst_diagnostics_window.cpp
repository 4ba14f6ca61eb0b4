// The status bar and the diagnostics windows on the real main window, with
// the real serial port against the simulated meter where the line matters.
#include "diagnostics/frame_export.h"
#include "diagnostics/frame_meaning.h"
#include "diagnostics/link_recorder.h"
#include "diagnostics/status_texts.h"
#include "fake_serial_port.h"
#include "form_controls.h"
#include "main_form_rig.h"
#include "modbus/crc.h"
#include "modbus/frames.h"
#include "modbus/modbus_link.h"
#include "modbus/qt_serial_port.h"
#include "modbus/qt_timing.h"
#include "patience.h"
#include "recording_presenter.h"
#include "sim_process.h"
#include "ui/diagnostics/diagnostics_hub.h"
#include "ui/diagnostics/diagnostics_status_bar.h"
#include "ui/diagnostics/link_statistics_window.h"
#include "ui/diagnostics/message_history_window.h"
#include "ui/diagnostics/traffic_model.h"
#include "ui/diagnostics/traffic_monitor_window.h"
#include "ui/diagnostics/traffic_view.h"
#include "ui/lockable_combo_box.h"
#include "ui/main_window.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <random>

using kvtest::control;

namespace {

// What a screen reader reads of a widget.
QString spoken(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

QStringList boxTexts(kv::MainForm& f) {
    QStringList out;
    for (int i = 0; i < 4; ++i)
        out << control<QLineEdit>(f, "txt_V_N", i)->text();
    for (int i = 0; i < 25; ++i)
        out << control<QLineEdit>(f, "txt_kWh", i)->text();
    out << control<QLineEdit>(f, "txtFrequency")->text()
        << control<QLineEdit>(f, "txt_PTRatio")->text();
    return out;
}

// The main window over the real port 3, clock and pump, the meter simulated.
struct LiveWindow {
    kvtest::SimProcess sim;
    kv::QtSerialPort port;
    kv::SteadyClock clock;
    kv::QtEventPump pump;
    kvtest::RecordingPresenter messages;
    QTemporaryDir programDir;
    std::unique_ptr<kv::MainWindow> window;
    int passes = 0;
    // What the status bar said at each new message and each change of the
    // stale mark, taken as it happened: the waits of a pass run nested, so a
    // test looks in only between passes.
    QStringList heard, staleNotes;
    QStringList boxesAtRemoval;

    bool start(const QStringList& simArgs = {}) {
        if (!sim.startAsPort3(simArgs)) return false;
        window = std::make_unique<kv::MainWindow>(
            kv::MainForm::Services{port, clock, pump, messages, {}, programDir.path()});
        QObject::connect(&form(), &kv::MainForm::pollPassEnded, &form(), [this] { ++passes; });
        QObject::connect(&hub(), &kv::DiagnosticsHub::messageAdded, &hub(), [this] {
            heard << spoken(bar().messageLabel());
            if (heard.last().contains(QStringLiteral("was removed")))
                boxesAtRemoval = boxTexts(form());
        });
        QObject::connect(&hub(), &kv::DiagnosticsHub::staleChanged, &hub(),
                         [this] { staleNotes << spoken(bar().staleLabel()); });
        return true;
    }
    kv::MainForm& form() { return window->form(); }
    kv::DiagnosticsStatusBar& bar() { return *window->findChild<kv::DiagnosticsStatusBar*>(); }
    kv::DiagnosticsHub& hub() { return *window->findChild<kv::DiagnosticsHub*>(); }
    bool goOnLine() {
        control<QPushButton>(form(), "On_Line")->click();
        return form().isOnLine();
    }
    bool waitPasses(int n, int timeoutMs = kvtest::kPatienceMs) {
        const int target = passes + n;
        return QTest::qWaitFor([&] { return passes >= target; }, timeoutMs);
    }
};

// The main window over the fake port, for what needs no line.
struct QuietWindow {
    kvtest::VirtualClock clock;
    kvtest::VirtualPump pump{clock};
    kvtest::FakeSerialPort port{clock};
    kvtest::RecordingPresenter messages;
    kv::MainWindow window{{port, clock, pump, messages}};
    kv::DiagnosticsStatusBar& bar() { return *window.findChild<kv::DiagnosticsStatusBar*>(); }
    kv::DiagnosticsHub& hub() { return *window.findChild<kv::DiagnosticsHub*>(); }
};

} // namespace

class TestDiagnosticsWindow : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        if (kvtest::SimProcess::binary().isEmpty()) QSKIP("the simulated meter has not been built");
    }

    // The pass shows the interval lists' hint in Text6 and clears it again;
    // the status bar keeps it with its time, the history with its kind, and
    // the link part names the device, its settings and the state.
    void lastMessageSurvivesThePassClear() {
        LiveWindow w;
        QVERIFY(w.start());
        QVERIFY(w.goOnLine());
        QVERIFY(w.waitPasses(2));
        QCOMPARE(control<QLineEdit>(w.form(), "Text6")->text(), QString());
        const QString message = spoken(w.bar().messageLabel());
        QVERIFY2(message.contains(QStringLiteral("download · Wait!!")), qPrintable(message));
        QVERIFY(QTime::fromString(message.left(8), QStringLiteral("hh:mm:ss")).isValid());
        bool inHistory = false;
        for (int i = 0; i < w.hub().history().size(); ++i)
            inHistory |= w.hub().history().at(i).kind == kv::MessageKind::Download &&
                         w.hub().history().at(i).text.startsWith(QStringLiteral("Wait!!"));
        QVERIFY(inHistory);
        w.bar().refresh();
        QCOMPARE(spoken(w.bar().linkLabel()),
                 w.sim.linkPath() +
                     QStringLiteral(" · 19200 baud · 1 stop bit · address 15 · On Line"));
        const QString counters = spoken(w.bar().countersLabel());
        QVERIFY2(counters.startsWith(QStringLiteral("passes ")) &&
                     counters.contains(QStringLiteral("last good reply")) &&
                     counters.endsWith(QStringLiteral(" 0 errors in the last minute")),
                 qPrintable(counters));
        QCOMPARE(spoken(w.bar().staleLabel()), QString());
        // The window grew by the bars only; the form kept its designed size.
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        QCOMPARE(w.form().size(), QSize(777, 549));
        QCOMPARE(w.window->width(), 777);
    }

    // A missing reply marks the shown values stale at once and a good pass
    // clears the mark; the boxes keep their texts meanwhile.
    void staleFromTheFailedReadUntilAGoodPass() {
        LiveWindow w;
        QVERIFY(w.start());
        QVERIFY(w.goOnLine());
        QVERIFY(w.waitPasses(2));
        QVERIFY(w.sim.control("once\nfault silence\n"));
        QTRY_COMPARE_WITH_TIMEOUT(w.staleNotes.size(), 2, kvtest::kPatienceMs);
        const QString note = w.staleNotes[0];
        QVERIFY2(note.startsWith(QStringLiteral("stale since ")), qPrintable(note));
        const QTime since = QTime::fromString(note.mid(12), QStringLiteral("hh:mm:ss"));
        QVERIFY(qAbs(since.secsTo(QTime::currentTime())) <= 5);
        QCOMPARE(w.staleNotes[1], QString()); // the retry's good pass
        QVERIFY(w.form().isOnLine());
        QVERIFY(!boxTexts(w.form()).contains(QString()));
    }

    // The adapter goes away (the pty closes): the status bar says so at once,
    // the values are stale, the boxes keep their texts, and the designed
    // attempts run on (the tool is still on line, trying).
    void removedAdapterIsReportedAtOnce() {
        LiveWindow w;
        QVERIFY(w.start());
        QVERIFY(w.goOnLine());
        QVERIFY(w.waitPasses(2));
        QVERIFY(w.sim.control("once\nfault vanish 30000\n"));
        const QString removed =
            QStringLiteral("The adapter on %1 was removed").arg(w.sim.linkPath());
        QTRY_VERIFY_WITH_TIMEOUT(w.heard.size() >= 2, kvtest::kPatienceMs);
        QVERIFY2(w.heard[w.heard.size() - 2].endsWith(QStringLiteral("port · ") + removed),
                 qPrintable(w.heard.join(u'|')));
        // The designed attempts ran on to their give-up; nothing was written
        // into the boxes meanwhile, and the values are still marked stale.
        QVERIFY2(
            w.heard.last().endsWith(QStringLiteral("link · Communication Error! Retry 5 times!")),
            qPrintable(w.heard.last()));
        QCOMPARE(boxTexts(w.form()), w.boxesAtRemoval);
        QVERIFY(spoken(w.bar().staleLabel()).startsWith(QStringLiteral("stale since ")));
        QVERIFY(!w.form().isOnLine());
        int timeOuts = 0;
        const kv::FrameRing& ring = w.hub().recorder().ring();
        for (std::uint64_t s = ring.beginSeq(); s < ring.endSeq(); ++s)
            timeOuts += ring.bySeq(s).event == kv::FrameEvent::TimeOut;
        QCOMPARE(timeOuts, 5);
    }

    // The link gave up and the operator went on line again: the last message
    // no longer says "Communication Error! Retry 5 times!" once passes are good.
    void saysWhenTheLinkIsBack() {
        LiveWindow w;
        QVERIFY(w.start({"--no-pacing"}));
        QVERIFY(w.goOnLine());
        QVERIFY(w.waitPasses(1));
        QVERIFY(w.sim.control("fault silence\n"));
        QTRY_VERIFY_WITH_TIMEOUT(!w.form().isOnLine(), kvtest::kPatienceMs);
        QVERIFY2(
            w.heard.last().endsWith(QStringLiteral("link · Communication Error! Retry 5 times!")),
            qPrintable(w.heard.last()));
        QVERIFY(w.sim.control("fault none\n"));
        QVERIFY(w.goOnLine());
        QVERIFY(w.waitPasses(2));
        const QRegularExpression back(
            QStringLiteral("link · On line again at \\d\\d:\\d\\d:\\d\\d \\(off line since "
                           "\\d\\d:\\d\\d:\\d\\d\\)$"));
        QVERIFY2(back.match(w.heard.last()).hasMatch(), qPrintable(w.heard.join(u'|')));
        // Said once, not after every good pass.
        QVERIFY(w.waitPasses(2));
        QCOMPARE(w.heard.filter(QStringLiteral("On line again")).size(), 1);
    }

    // The statistics window: a row per poll read with its counts and times,
    // the same pass count as the status bar, and a reset that starts anew.
    void statisticsByReadAndReset() {
        LiveWindow w;
        QVERIFY(w.start({"--no-pacing"}));
        QVERIFY(w.goOnLine());
        QVERIFY(w.waitPasses(2));
        control<QPushButton>(w.form(), "On_Line")->click();
        w.window->findChild<QAction*>(QStringLiteral("actionLinkStatistics"))->trigger();
        auto* win =
            w.window->findChild<kv::LinkStatisticsWindow*>(QStringLiteral("LinkStatisticsWindow"));
        QVERIFY(win);
        win->refresh();
        QAbstractItemModel& m = *win->model();
        QCOMPARE(m.rowCount(), 9);
        const auto cell = [&](int row, int column) {
            return m.data(m.index(row, column), Qt::DisplayRole).toString();
        };
        QCOMPARE(cell(0, 0), QStringLiteral("read holding 4096 ×100"));
        QCOMPARE(cell(8, 0), QStringLiteral("read holding 17554 ×2"));
        QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Transactions"));
        QCOMPARE(m.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Attempts"));
        for (int row = 0; row < 9; ++row) {
            // every transaction took one attempt, answered well
            QCOMPARE(cell(row, 1), cell(row, 2));
            QCOMPARE(cell(row, 2), cell(row, 3));
            QVERIFY(cell(row, 1).toInt() >= 2);
            QCOMPARE(cell(row, 4), QStringLiteral("0"));
            QCOMPARE(cell(row, 5), QStringLiteral("0"));
            QVERIFY(cell(row, 11).toDouble() > 0);
            QVERIFY(cell(row, 11).toDouble() <= cell(row, 12).toDouble());
            QVERIFY(cell(row, 12).toDouble() <= cell(row, 13).toDouble());
            QVERIFY(cell(row, 13).toDouble() <= cell(row, 14).toDouble());
        }
        const int passes = w.hub().recorder().statistics().passes();
        QCOMPARE(passes, w.passes);
        QVERIFY2(win->summary()->text().startsWith(
                     QStringLiteral("%1 passes · pass period on line min ").arg(passes)),
                 qPrintable(win->summary()->text()));
        w.bar().refresh();
        QVERIFY(
            spoken(w.bar().countersLabel()).startsWith(QStringLiteral("passes %1 ·").arg(passes)));
        win->findChild<QPushButton*>(QStringLiteral("statisticsReset"))->click();
        QCOMPARE(m.rowCount(), 0);
        QVERIFY(win->summary()->text().startsWith(QStringLiteral("0 passes · pass period –")));
    }

    // Boxes reach the status bar and the history with their kind.
    void boxesAreHeardWithTheirKind_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("heard");
        QTest::newRow("no address")
            << QString() << QString() << QStringLiteral("input check · No Address！");
        QTest::newRow("no device") << QStringLiteral("15") << QStringLiteral("/nonexistent/tty")
                                   << QStringLiteral("port · Comm Port Error！ /nonexistent/tty");
    }
    void boxesAreHeardWithTheirKind() {
        QFETCH(QString, address);
        QFETCH(QString, device);
        QFETCH(QString, heard);
        qputenv("KV4870_COM3", device.toLocal8Bit());
        kv::QtSerialPort port;
        kv::SteadyClock clock;
        kv::QtEventPump pump;
        kvtest::RecordingPresenter messages;
        kv::MainWindow window({port, clock, pump, messages});
        control<kv::LockableComboBox>(window.form(), "Combo_CommPort")->setCurrentIndex(2);
        control<kv::LockableComboBox>(window.form(), "Combo_Modbus_add_sel")->setEditText(address);
        control<QPushButton>(window.form(), "On_Line")->click();
        QCOMPARE(messages.shown.size(), std::size_t(1)); // the box itself, once
        auto* bar = window.findChild<kv::DiagnosticsStatusBar*>();
        QVERIFY2(spoken(bar->messageLabel()).contains(heard),
                 qPrintable(spoken(bar->messageLabel())));
        auto* hub = window.findChild<kv::DiagnosticsHub*>();
        QCOMPARE(hub->history().size(), 1);
    }

    // After a download: the file's full path, the intervals, and a button that
    // opens its folder.
    void downloadShowsTheFileAndOpensItsFolder() {
        QuietWindow w;
        QUrl opened;
        w.bar().setUrlOpener([&](const QUrl& url) {
            opened = url;
            return true;
        });
        QVERIFY(w.bar().openFolderButton()->isHidden());
        emit w.window.form().lpDownloadFinished(QStringLiteral("/data/LP Data/KV_G1.csv"), 1, 240);
        QCOMPARE(spoken(w.bar().downloadLabel()),
                 QStringLiteral("Saved 240 intervals (1 to 240) to /data/LP Data/KV_G1.csv"));
        QVERIFY(!w.bar().openFolderButton()->isHidden());
        w.bar().openFolderButton()->click();
        QCOMPARE(opened, QUrl::fromLocalFile(QStringLiteral("/data/LP Data")));
    }

    // Others put their widgets into the status bar through the window.
    void statusBarTakesMoreWidgets() {
        QuietWindow w;
        auto* extra = new QLabel(QStringLiteral("drift +2 s"));
        w.window.addStatusWidget(extra);
        // A passing note shows in the message part.
        w.window.statusBar()->showMessage(QStringLiteral("Settings saved"), 10000);
        QVERIFY(spoken(w.bar().messageLabel()).endsWith(QStringLiteral(" · Settings saved")));
        // The note stays in the message part when the bar drops it: cleared,
        // or at the end of its own time-out.
        w.window.statusBar()->clearMessage();
        QVERIFY(w.window.statusBar()->currentMessage().isEmpty());
        QVERIFY(spoken(w.bar().messageLabel()).endsWith(QStringLiteral(" · Settings saved")));
        w.window.statusBar()->showMessage(QStringLiteral("Profile applied"), 1);
        QTRY_VERIFY_WITH_TIMEOUT(w.window.statusBar()->currentMessage().isEmpty(),
                                 kvtest::kPatienceMs);
        QVERIFY(spoken(w.bar().messageLabel()).endsWith(QStringLiteral(" · Profile applied")));
        // It lands in the bar's row of added parts, beside the counters.
        QVERIFY(w.bar().isAncestorOf(extra));
        QVERIFY(w.window.statusBar()->isAncestorOf(extra));
        for (const char* name :
             {"actionTrafficMonitor", "actionLinkStatistics", "actionMessageHistory"}) {
            QAction* a = w.window.findChild<QAction*>(QLatin1String(name));
            QVERIFY2(a && !a->shortcut().isEmpty(), name);
        }
    }

    // New counters (twice a second on line) and a new message repaint their
    // own parts and nothing else of the bar: no part is laid out again, the
    // link, the stale mark and the clock drift are not painted.
    void statusBarRepaintsWhatChanged() {
        QuietWindow w;
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        struct Paints : QObject {
            QHash<QObject*, int> count;
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::Paint) ++count[o];
                return false;
            }
        } paints;
        auto* drift = w.window.statusBar()->findChild<QLabel*>(QStringLiteral("statusClockDrift"));
        QVERIFY(drift);
        drift->setText(QStringLiteral("Clock drift +1 s"));
        const QList<QWidget*> still = {w.bar().linkLabel(), w.bar().staleLabel(), drift};
        QList<QWidget*> watched = still;
        watched << w.bar().countersLabel() << w.bar().messageLabel();
        for (QWidget* part : watched)
            part->installEventFilter(&paints);
        drift->setText(QStringLiteral("Clock drift +12 s"));
        const auto settled = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        };
        // The drift's new width lays the bar out and paints it whole.
        QTRY_VERIFY(paints.count.value(w.bar().linkLabel()) > 0);
        settled();
        paints.count.clear();
        const QRect countersAt = w.bar().countersLabel()->geometry();
        w.hub().recorder().passEnded(true);
        w.bar().refresh();
        QTRY_VERIFY(paints.count.value(w.bar().countersLabel()) > 0);
        w.hub().addMessage(QStringLiteral("Settings saved"), kv::MessageKind::File);
        QTRY_VERIFY(paints.count.value(w.bar().messageLabel()) > 0);
        settled();
        for (QWidget* part : still)
            QVERIFY2(paints.count.value(part) == 0, qPrintable(part->objectName()));
        QCOMPARE(w.bar().countersLabel()->geometry(), countersAt);
        QVERIFY(spoken(w.bar().countersLabel()).startsWith(QStringLiteral("passes 1 ·")));
        QVERIFY(spoken(w.bar().messageLabel()).endsWith(QStringLiteral(" · Settings saved")));
    }

    // The counters have room for their whole text; a download shows its
    // file without making the window taller and puts the whole path into
    // the history; "Show chart" stays where it is while the drift text grows.
    void statusBarKeepsItsPlaces() {
        QuietWindow w;
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        const QLabel* counters = w.bar().countersLabel();
        const QString busy = kv::linkCountersText(12345, 1'500'000, 20);
        QVERIFY2(counters->fontMetrics().horizontalAdvance(busy) <= counters->width(),
                 qPrintable(QStringLiteral("%1 px for %2").arg(counters->width()).arg(busy)));
        const int height = w.window.height();
        // Three lines of text: the bar leaves the screen's height to the form.
        const int line = w.bar().fontMetrics().height() + 4;
        QVERIFY2(w.bar().height() <= 3 * line + 2, qPrintable(QString::number(w.bar().height())));
        QTemporaryDir dir;
        const QString path =
            dir.filePath(QStringLiteral("LP Data/KV4870SN00012345_20261219_Group1.csv"));
        emit w.window.form().lpDownloadFinished(path, 1, 240);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTRY_VERIFY(w.bar().openFolderButton()->isVisible());
        QCOMPARE(w.window.height(), height);
        const kv::LoggedMessage& saved = w.hub().history().at(w.hub().history().size() - 1);
        QCOMPARE(saved.kind, kv::MessageKind::Download);
        QVERIFY2(saved.text.endsWith(QDir::toNativeSeparators(path)), qPrintable(saved.text));
        QVERIFY(w.bar().downloadLabel()->toolTip().contains(QDir::toNativeSeparators(path)));

        auto* chart = w.window.statusBar()->findChild<QWidget*>(QStringLiteral("showChartButton"));
        auto* drift = w.window.statusBar()->findChild<QLabel*>(QStringLiteral("statusClockDrift"));
        QVERIFY(chart && drift);
        QTRY_VERIFY(chart->isVisible());
        const auto place = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            return chart->mapTo(&w.window, QPoint());
        };
        drift->setText(QStringLiteral("Clock drift +1 s"));
        const QPoint at = place();
        drift->setText(QStringLiteral("Clock drift +18 d 17 h 30 min 25 s"));
        QCOMPARE(place(), at);
        QCOMPARE(w.window.height(), height);
    }

    // Saving the history: the file holds every message; an unwritable place
    // says why and the history keeps everything.
    void historySaves() {
        QuietWindow w;
        w.hub().addMessage(QStringLiteral("CRC Error"), kv::MessageKind::Link);
        w.hub().addMessage(QStringLiteral("No Address！"), kv::MessageKind::InputCheck);
        w.window.findChild<QAction*>(QStringLiteral("actionMessageHistory"))->trigger();
        auto* win =
            w.window.findChild<kv::MessageHistoryWindow*>(QStringLiteral("MessageHistoryWindow"));
        QVERIFY(win);
        QCOMPARE(win->view()->model()->rowCount(), 2);
        QTemporaryDir dir;
        const QString good = dir.filePath(QStringLiteral("messages.txt"));
        QVERIFY(!win->saveTo(good));
        QFile f(good);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].endsWith(QStringLiteral("\tlink\tCRC Error")));
        QVERIFY(lines[1].endsWith(QStringLiteral("\tinput check\tNo Address！")));
        QCOMPARE(win->selectedText(), lines.join(u'\n') + u'\n'); // nothing selected: all

        // A plain file where a folder should be: no one can write there.
        const QString bad = good + QStringLiteral("/inside.txt");
        const std::optional<QString> error = win->saveTo(bad);
        QVERIFY(error);
        QVERIFY2(error->startsWith(QStringLiteral("Cannot save to ") + bad + QStringLiteral(": ")),
                 qPrintable(*error));
        QCOMPARE(win->findChild<QLabel*>(QStringLiteral("messageHistoryNote"))->text(), *error);
        QCOMPARE(w.hub().history().size(), 2);
    }

    // A download's progress takes one row, updated in place; its start and
    // end and every message before it stay, and the kind filter shows one
    // kind. Each step used to be a row of its own: a full download pushed
    // every earlier message out of the history.
    void downloadProgressKeepsOneRow() {
        QuietWindow w;
        kv::MainForm& form = w.window.form();
        w.window.findChild<QAction*>(QStringLiteral("actionMessageHistory"))->trigger();
        auto* win =
            w.window.findChild<kv::MessageHistoryWindow*>(QStringLiteral("MessageHistoryWindow"));
        QVERIFY(win);
        QAbstractItemModel* rows = win->view()->model();
        const auto texts = [&] {
            QStringList out;
            for (int r = 0; r < rows->rowCount(); ++r)
                out << rows->index(r, 1).data().toString() + u'|' +
                           rows->index(r, 2).data().toString();
            return out;
        };
        emit form.messageShown(QStringLiteral("CRC Error"), kv::MessageKind::Link);
        QSignalSpy updated(rows, &QAbstractItemModel::dataChanged);
        for (int download = 1; download <= 2; ++download) {
            emit form.messageShown(QStringLiteral("LoadProfile Data start download"),
                                   kv::MessageKind::Download);
            for (int n = 1; n <= 600; ++n)
                emit form.messageShown(
                    QStringLiteral("Current number of download interval : %1").arg(n * download),
                    kv::MessageKind::Download);
            // The view is told of each step; the status bar shows the newest.
            QCOMPARE(updated.size(), 599 * download);
            QVERIFY(spoken(w.bar().messageLabel())
                        .endsWith(QStringLiteral("download interval : %1").arg(600 * download)));
            emit form.messageShown(
                QStringLiteral("Last number of download interval : %1，and finish download！")
                    .arg(600 * download),
                kv::MessageKind::Download);
        }
        emit form.messageShown(QStringLiteral("Com Port Open Error!"), kv::MessageKind::Port);
        const QStringList all{
            "link|CRC Error",
            "download|LoadProfile Data start download",
            "download|Current number of download interval : 600",
            "download|Last number of download interval : 600，and finish download！",
            "download|LoadProfile Data start download",
            "download|Current number of download interval : 1200",
            "download|Last number of download interval : 1200，and finish download！",
            "port|Com Port Open Error!"};
        QCOMPARE(texts(), all);
        QCOMPARE(w.hub().history().size(), all.size());

        // One kind at a time, by the window's own list; copying takes what is shown.
        auto* kinds = win->findChild<QComboBox*>(QStringLiteral("messageHistoryKind"));
        QVERIFY(kinds);
        QCOMPARE(kinds->count(), 6); // all, and each kind
        kinds->setCurrentIndex(kinds->findText(QStringLiteral("port")));
        QCOMPARE(texts(), QStringList{"port|Com Port Open Error!"});
        QVERIFY(win->selectedText().endsWith(QStringLiteral("\tport\tCom Port Open Error!\n")));
        QCOMPARE(win->selectedText().count(u'\n'), 1);
        win->showKind(kv::MessageKind::Download);
        QCOMPARE(kinds->currentText(), QStringLiteral("download"));
        QCOMPARE(texts(), all.mid(1, 6));
        // A message of another kind while filtered is kept, not shown.
        emit form.messageShown(QStringLiteral("No Address！"), kv::MessageKind::InputCheck);
        QCOMPARE(texts(), all.mid(1, 6));
        win->showKind(std::nullopt);
        QCOMPARE(texts(), all + QStringList{"input check|No Address！"});
    }

    // The monitor on line: rows follow the ring, the filters pick errors and
    // writes, pause stops the capture, saving writes text and CSV, and an
    // unwritable place loses nothing from the ring.
    void trafficMonitorFiltersPausesAndSaves() {
        LiveWindow w;
        QVERIFY(w.start({"--no-pacing", "--fault", "corrupt", "--fault-every", "5"}));
        QVERIFY(w.goOnLine());
        w.window->findChild<QAction*>(QStringLiteral("actionTrafficMonitor"))->trigger();
        auto* mon =
            w.window->findChild<kv::TrafficMonitorWindow*>(QStringLiteral("TrafficMonitorWindow"));
        QVERIFY(mon);
        kv::TrafficModel& model = *mon->model();
        const kv::FrameRing& ring = w.hub().recorder().ring();
        QVERIFY(w.waitPasses(2));
        mon->findChild<QCheckBox*>(QStringLiteral("trafficPause"))->setChecked(true);
        const std::uint64_t paused = w.hub().recorder().ring().endSeq();
        QVERIFY(w.waitPasses(1));
        QCOMPARE(ring.endSeq(), paused);
        mon->findChild<QCheckBox*>(QStringLiteral("trafficPause"))->setChecked(false);
        QVERIFY(w.waitPasses(2));
        control<QPushButton>(w.form(), "On_Line")->click(); // off line: the ring stays as it is
        QVERIFY(!w.form().isOnLine());
        QTRY_COMPARE(model.rowCount(), ring.size());

        mon->findChild<QCheckBox*>(QStringLiteral("trafficErrorsOnly"))->setChecked(true);
        QVERIFY(model.rowCount() > 0);
        // Each names its attempt, as a time-out does.
        for (int row = 0; row < model.rowCount(); ++row) {
            const QString meaning =
                model.data(model.index(row, kv::TrafficModel::Meaning), Qt::DisplayRole).toString();
            QVERIFY2(QRegularExpression(QStringLiteral("^CRC error, attempt [1-5] of 5$"))
                         .match(meaning)
                         .hasMatch(),
                     qPrintable(meaning));
        }
        QVERIFY(model.data(model.index(0, 0), Qt::ForegroundRole).isValid());
        mon->findChild<QCheckBox*>(QStringLiteral("trafficErrorsOnly"))->setChecked(false);
        QCOMPARE(model.rowCount(), ring.size());

        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("traffic.csv"));
        QVERIFY(!mon->saveTo(csv, kv::TrafficMonitorWindow::Format::Csv));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), ring.size() + 1);
        QCOMPARE(lines[0], QStringLiteral("wall_time,monotonic_ms,direction,bytes,meaning"));
        QVERIFY2(
            lines[1].endsWith(QStringLiteral(",→,0F 03 10 00 00 64 41 CF,read holding 4096 ×100")),
            qPrintable(lines[1]));
        const QString text = dir.filePath(QStringLiteral("traffic.txt"));
        QVERIFY(!mon->saveTo(text, kv::TrafficMonitorWindow::Format::Text));
        QVERIFY(QFile(text).size() > 0);

        const int kept = ring.size();
        const std::optional<QString> error =
            mon->saveTo(csv + QStringLiteral("/x.csv"), kv::TrafficMonitorWindow::Format::Csv);
        QVERIFY(error);
        QCOMPARE(mon->findChild<QLabel*>(QStringLiteral("trafficNote"))->text(), *error);
        QCOMPARE(ring.size(), kept);
        QCOMPARE(model.rowCount(), kept);
    }

    // Noise floods the line while the tool is on line with the monitor open:
    // every request's first answer is garbage with more garbage after it, the
    // retry gets the reply. On the scripted line the passes follow each other
    // at once and thousands of records come in a moment; the link's waits
    // turn the event loop between them. A posted event is served after a
    // handful of others, the model takes the records in at most one batch
    // every kUpdateMs of the flood (one per record would be thousands), and
    // the newest record is on show afterwards.
    void floodOfNoiseKeepsTheMonitorResponsive() {
        kvtest::MainWindowRig rig;
        kv::MainForm& form = rig.window.form();
        int answers = 0;
        std::mt19937 noise(14);
        rig.port.responder = [&](const QByteArray& request) {
            const int quantity = quint8(request[4]) * 256 + quint8(request[5]);
            const QByteArray good = kvtest::readReply(request, QByteArray(2 * quantity, '\0'));
            if (++answers % 2 == 0) return std::vector<kvtest::FakeSerialPort::Chunk>{{5, good}};
            QByteArray junk(good.size() + 64, '\0');
            for (char& c : junk)
                c = char(noise());
            junk[0] = char(0x0F ^ 0x80); // never the address: an error for sure
            return std::vector<kvtest::FakeSerialPort::Chunk>{{3, junk.left(junk.size() / 2)},
                                                              {4, junk.mid(junk.size() / 2)}};
        };
        rig.window.findChild<QAction*>(QStringLiteral("actionTrafficMonitor"))->trigger();
        auto* mon = rig.window.findChild<kv::TrafficMonitorWindow*>();
        QVERIFY(mon);
        QVERIFY(QTest::qWaitForWindowExposed(mon));
        kv::TrafficModel& model = *mon->model();
        auto* hub = rig.window.findChild<kv::DiagnosticsHub*>();
        const kv::FrameRing& ring = hub->recorder().ring();

        // Every event the application delivers is counted; a probe posted
        // every 100 records notes how many were delivered before it.
        struct Counter : QObject {
            long delivered = 0;
            bool eventFilter(QObject*, QEvent*) override {
                ++delivered;
                return false;
            }
        } counter;
        struct Probe : QObject {
            QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
            std::function<void()> served;
            bool event(QEvent* e) override {
                if (e->type() != type) return QObject::event(e);
                served();
                return true;
            }
        } probe;
        long postedAt = -1;
        QList<long> waits;
        probe.served = [&] {
            waits << counter.delivered - postedAt;
            postedAt = -1;
        };
        int records = 0;
        QObject::connect(hub, &kv::DiagnosticsHub::frameRecorded, &probe, [&] {
            if (++records % 100 != 0 || postedAt >= 0) return;
            postedAt = counter.delivered;
            QCoreApplication::postEvent(&probe, new QEvent(probe.type));
        });
        qApp->installEventFilter(&counter);
        QSignalSpy batches(&model, &QAbstractItemModel::rowsInserted);

        QElapsedTimer flood;
        flood.start();
        control<QPushButton>(form, "On_Line")->click();
        QVERIFY(form.isOnLine());
        QTRY_VERIFY_WITH_TIMEOUT(records >= 4000, kvtest::kPatienceMs);
        control<QPushButton>(form, "On_Line")->click(); // off line: the passes stop
        const qint64 floodMs = flood.elapsed();
        const int batchesInFlood = int(batches.size());
        qApp->removeEventFilter(&counter);
        QVERIFY(!form.isOnLine());

        QVERIFY2(waits.size() >= 20, qPrintable(QString::number(waits.size())));
        const long longestWait = *std::max_element(waits.begin(), waits.end());
        QVERIFY2(longestWait <= 200, qPrintable(QString::number(longestWait)));
        QVERIFY2(batchesInFlood <= floodMs / kv::TrafficMonitorWindow::kUpdateMs + 2,
                 qPrintable(QStringLiteral("%1 batches in %2 ms for %3 records")
                                .arg(batchesInFlood)
                                .arg(floodMs)
                                .arg(records)));
        // The newest record reaches the view and is on show.
        QTRY_COMPARE(model.data(model.index(model.rowCount() - 1, 0), Qt::UserRole).toULongLong(),
                     ring.endSeq() - 1);
        QCOMPARE(model.rowCount(), ring.size());
        const QRect newest = mon->view()->visualRect(model.index(model.rowCount() - 1, 0));
        QVERIFY(mon->view()->viewport()->rect().contains(newest));
        // Every garbage answer is there as what it is: half the replies.
        int garbage = 0, replies = 0;
        for (std::uint64_t seq = ring.beginSeq(); seq < ring.endSeq(); ++seq) {
            const kv::FrameRecord& r = ring.bySeq(seq);
            replies += r.event == kv::FrameEvent::Reply;
            garbage += r.event == kv::FrameEvent::Reply && r.check == kv::ReplyCheck::AddressError;
        }
        QVERIFY(replies >= 2000);
        QVERIFY(qAbs(2 * garbage - replies) <= 1);
    }

    // Copy puts the selected rows on the clipboard as the saved text has
    // them: long replies whole, not as the cell cuts them.
    void copyTakesTheSelectedRowsWhole() {
        QuietWindow w;
        kv::LinkRecorder& recorder = w.hub().recorder();
        kv::Crc crc;
        kv::Clock& clock = w.clock;
        for (std::uint16_t n : {100, 2, 50}) {
            const QByteArray request = kv::buildReadRequest(15, 3, 4096, n, crc);
            recorder.requestSent(request, 1, clock.now());
            w.clock.advance(40);
            recorder.replyReceived(kvtest::readReply(request, QByteArray(2 * n, '\x5A')),
                                   kv::ReplyCheck::Ok, clock.now());
            w.clock.advance(12);
        }
        w.window.findChild<QAction*>(QStringLiteral("actionTrafficMonitor"))->trigger();
        auto* mon = w.window.findChild<kv::TrafficMonitorWindow*>();
        QVERIFY(mon);
        QVERIFY(QTest::qWaitForWindowActive(mon));
        kv::TrafficModel& model = *mon->model();
        QCOMPARE(model.rowCount(), 6);
        kv::TrafficView* view = mon->view();
        view->setFocus();
        view->selectionModel()->select(QItemSelection(model.index(1, 0), model.index(2, 0)),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::keySequence(view, QKeySequence::Copy);
        const QString copied = QGuiApplication::clipboard()->text();
        QCOMPARE(copied, kv::frameTextLine(model.record(1), kv::ModbusLink::kAttempts) + u'\n' +
                             kv::frameTextLine(model.record(2), kv::ModbusLink::kAttempts) + u'\n');
        QVERIFY(copied.contains(kv::hexBytes(model.record(1).bytes))); // 205 bytes
        QVERIFY(model.index(1, kv::TrafficModel::Bytes).data().toString().size() <
                kv::hexBytes(model.record(1).bytes).size());
    }
};

QTEST_MAIN(TestDiagnosticsWindow)
#include "tst_diagnostics_window.moc"
