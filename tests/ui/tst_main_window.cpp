#include "ui/main_window.h"

#include "fake_serial_port.h"
#include "main_form_rig.h"
#include "recording_presenter.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

Q_DECLARE_METATYPE(kv::LpHomePlace)

class TestMainWindow : public QObject {
    Q_OBJECT
  private slots:
    // The designed area sits whole and unmoved below the menu bar; the window
    // only grows by the bars' height.
    void formIsTheUntouchedCentralArea() {
        kvtest::MainWindowRig rig;
        kv::MainWindow& window = rig.window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        kv::MainForm& form = window.form();
        QCOMPARE(window.centralWidget(), &form);
        QCOMPARE(form.size(), QSize(777, 549));
        QCOMPARE(form.y(), window.menuBar()->geometry().bottom() + 1);
        QCOMPARE(form.x(), 0);
        QCOMPARE(window.width(), 777);
        QCOMPARE(window.height(),
                 window.menuBar()->height() + 549 +
                     (window.statusBar()->isVisible() ? window.statusBar()->height() : 0));
        QCOMPARE(window.windowTitle(), QStringLiteral("Tarvix KV-4870 setting V1.0"));
        // Every menu entry can be reached from the keyboard, each by a key of its own.
        QHash<QKeySequence, QString> taken;
        for (QAction* a : window.findChildren<QAction*>()) {
            if (a->menu() || a->isSeparator() || a->objectName().isEmpty()) continue;
            QVERIFY2(!a->shortcut().isEmpty(), qPrintable(a->objectName()));
            QVERIFY2(!taken.contains(a->shortcut()),
                     qPrintable(a->objectName() + " and " + taken.value(a->shortcut())));
            taken.insert(a->shortcut(), a->objectName());
        }
        // The menus on the bar (not Qt's own overflow popup, which the bar may
        // create while it is laid out).
        for (QAction* a : window.menuBar()->actions())
            if (QMenu* m = a->menu()) QVERIFY2(m->title().contains(u'&'), qPrintable(m->title()));
        QCOMPARE(window.menuBar()->actions().size(), 4);
    }

    // Each added window, opened from its menu entry: every push and tool
    // button has a key of its own (Alt and a letter), Escape closes the
    // window, and the menu's keys work from inside it.
    void addedWindowsByKeyboard_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("window");
        QTest::newRow("traffic monitor") << "actionTrafficMonitor"
                                         << "TrafficMonitorWindow";
        QTest::newRow("link statistics") << "actionLinkStatistics"
                                         << "LinkStatisticsWindow";
        QTest::newRow("message history") << "actionMessageHistory"
                                         << "MessageHistoryWindow";
        QTest::newRow("load profile chart") << "actionLoadProfileChart"
                                            << "LpChartWindow";
        QTest::newRow("live trend") << "actionLiveTrend"
                                    << "LiveTrendWindow";
        QTest::newRow("port devices") << "actionPortDevices"
                                      << "PortDevicesWindow";
        QTest::newRow("find meter") << "actionFindMeter"
                                    << "FindMeterWindow";
        QTest::newRow("wiring check") << "actionWiringCheck"
                                      << "WiringCheckWindow";
    }
    void addedWindowsByKeyboard() {
        QFETCH(QString, action);
        QFETCH(QString, window);
        kvtest::MainWindowRig rig;
        rig.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        auto* open = rig.window.findChild<QAction*>(action);
        QVERIFY(open);
        open->trigger();
        auto* w = rig.window.findChild<QWidget*>(window, Qt::FindDirectChildrenOnly);
        QVERIFY(w);
        // The offscreen platform does not always hand the activation over.
        const auto activate = [&] {
            QApplication::setActiveWindow(w);
            return QTest::qWaitFor([&] { return QApplication::activeWindow() == w; });
        };
        QVERIFY(activate());

        QHash<QKeySequence, QString> taken;
        int buttons = 0;
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
            if (!qobject_cast<QPushButton*>(b) && !qobject_cast<QToolButton*>(b)) continue;
            if (qobject_cast<QAbstractItemView*>(b->parentWidget())) continue; // a table's corner
            ++buttons;
            const QKeySequence key = QKeySequence::mnemonic(b->text());
            QVERIFY2(!key.isEmpty(), qPrintable(b->text() + " has no mnemonic"));
            QVERIFY2(!taken.contains(key),
                     qPrintable(b->text() + " takes the key of " + taken.value(key)));
            taken.insert(key, b->text());
        }
        QVERIFY(buttons >= 1);

        // Ctrl+Shift+H (Message history) from this window; then back to it.
        auto* history = rig.window.findChild<QAction*>(QStringLiteral("actionMessageHistory"));
        QSignalSpy opened(history, &QAction::triggered);
        QCOMPARE(QApplication::activeWindow(), w);
        QTest::keyClick(w, Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(opened.size(), 1);
        QVERIFY(activate());
        QTest::keyClick(w, Qt::Key_Escape);
        QTRY_VERIFY(!w->isVisible());
    }

    // Each added window opens whole on the screen's free area (the offscreen
    // screen is 800×600, smaller than a laptop's at a scale of 1.5), and
    // again when reopened.
    void addedWindowsFitTheScreen_data() { addedWindowsByKeyboard_data(); }
    void addedWindowsFitTheScreen() {
        QFETCH(QString, action);
        QFETCH(QString, window);
        kvtest::MainWindowRig rig;
        rig.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        const QRect free = rig.window.screen()->availableGeometry();
        for (int shown = 0; shown < 2; ++shown) {
            rig.window.findChild<QAction*>(action)->trigger();
            auto* w = rig.window.findChild<QWidget*>(window, Qt::FindDirectChildrenOnly);
            QVERIFY(w);
            QVERIFY(QTest::qWaitForWindowExposed(w));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QRect frame = w->frameGeometry();
            QVERIFY2(free.contains(frame), qPrintable(QStringLiteral("%1,%2 %3×%4 outside %5×%6")
                                                          .arg(frame.x())
                                                          .arg(frame.y())
                                                          .arg(frame.width())
                                                          .arg(frame.height())
                                                          .arg(free.width())
                                                          .arg(free.height())));
            w->move(free.right() - 50, free.bottom() - 50); // left where it would not fit
            w->close();
        }
    }

    // Content taller and wider than the screen (a large display scale)
    // scrolls in a window that fits; its controls keep their sizes and names.
    void tooLargeContentScrolls() {
        kvtest::MainWindowRig rig;
        rig.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        const QRect free = rig.window.screen()->availableGeometry();
        rig.window.showToolWindow(QStringLiteral("TallWindow"), [&] {
            auto* w = new QWidget;
            auto* layout = new QVBoxLayout(w);
            auto* big = new QPushButton(QStringLiteral("&Save report"));
            big->setObjectName(QStringLiteral("bigButton"));
            big->setMinimumSize(free.width() + 300, free.height() + 400);
            layout->addWidget(big);
            return w;
        });
        auto* w = rig.window.findChild<QWidget*>(QStringLiteral("TallWindow"));
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY2(free.contains(w->frameGeometry()),
                 qPrintable(QStringLiteral("%1×%2").arg(w->width()).arg(w->height())));
        auto* scroll = w->findChild<QScrollArea*>();
        QVERIFY(scroll);
        auto* big = w->findChild<QPushButton*>(QStringLiteral("bigButton"));
        QVERIFY(big && scroll->widget()->isAncestorOf(big));
        QVERIFY(big->height() >= free.height() + 400);
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        // Shown again: the same scroll area, not a second one.
        w->close();
        rig.window.showToolWindow(QStringLiteral("TallWindow"), [] { return new QWidget; });
        QCOMPARE(w->findChildren<QScrollArea*>().size(), 1);
    }

    // The About box names the version and the download folder; when the
    // folder is the user's because the program's own takes no files, it says
    // so, and the status bar names the folder too.
    void aboutNamesVersionAndDownloadFolder_data() {
        QTest::addColumn<kv::LpHomePlace>("place");
        QTest::newRow("beside the program") << kv::LpHomePlace::BesideProgram;
        QTest::newRow("the user's data folder") << kv::LpHomePlace::UserData;
    }
    void aboutNamesVersionAndDownloadFolder() {
        QFETCH(kv::LpHomePlace, place);
        const bool moved = place == kv::LpHomePlace::UserData;
        kvtest::VirtualClock clock;
        kvtest::VirtualPump pump{clock};
        kvtest::FakeSerialPort port{clock};
        kvtest::RecordingPresenter messages;
        kv::MainWindow window(
            {port, clock, pump, messages, {}, QStringLiteral("/opt/kv"), nullptr, place});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.findChild<QAction*>(QStringLiteral("actionAbout"))->trigger();
        auto* box = window.findChild<QMessageBox*>(QStringLiteral("AboutBox"));
        QVERIFY(box);
        QVERIFY(box->text().contains(QStringLiteral(KV_VERSION)));
        QVERIFY(box->text().contains(QStringLiteral("/opt/kv/LP Data")));
        QCOMPARE(box->text().contains(QStringLiteral("your data folder")), moved);
        auto* notice = window.findChild<QLabel*>(QStringLiteral("lpFolderNotice"));
        QCOMPARE(notice != nullptr, moved);
        if (notice) {
            QVERIFY(notice->isVisible());
            QVERIFY(window.statusBar()->isAncestorOf(notice));
            QCOMPARE(notice->text(), QStringLiteral("LP Data: /opt/kv/LP Data"));
        }
        QCOMPARE(window.width(), 777); // a long folder name never widens the window
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
