#include "ui/main_window.h"

#include "fake_serial_port.h"
#include "main_form_rig.h"
#include "recording_presenter.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>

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
