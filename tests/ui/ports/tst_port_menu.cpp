// The Port menu on the main window: its two entries, each opening its window
// once and raising it afterwards.
#include "main_form_rig.h"
#include "ui/main_window.h"

#include <QAction>
#include <QMenu>
#include <QStandardPaths>
#include <QTest>

// Checks the Port menu of a real main window, from the entries it lists to the windows they open.
// Each action is found by its object name and triggered twice, and the window it opens is then
// looked up among the main window's children. None of this may send anything or open the port.
class TestPortMenu : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void entriesOpenTheirWindowsOnce() {
        kvtest::MainWindowRig rig;
        kv::MainWindow& window = rig.window;
        QMenu* menu = window.menu(kv::MainWindow::Menu::Port);
        QVERIFY(menu->menuAction()->isVisible());
        QStringList texts;
        for (QAction* a : menu->actions())
            texts << a->text();
        // The whole list is compared, so an added, renamed or reordered entry fails here.
        QCOMPARE(texts, (QStringList{"Port &devices…", "&Find meter…"}));

        const struct {
            const char* action;
            const char* window;
        } entries[] = {{"actionPortDevices", "PortDevicesWindow"},
                       {"actionFindMeter", "FindMeterWindow"}};
        for (const auto& e : entries) {
            auto* action = window.findChild<QAction*>(e.action);
            QVERIFY(action);
            QVERIFY(!action->shortcut().isEmpty());
            action->trigger();
            action->trigger();
            const auto opened = window.findChildren<QWidget*>(e.window);
            // After two triggers a single window must exist, so the second has to reuse the first
            // one's window.
            QCOMPARE(opened.size(), 1);
            QVERIFY(opened.front()->isVisible());
            QVERIFY(!opened.front()->accessibleName().isEmpty());
        }
        // Opening them sent nothing and left the port closed.
        QVERIFY(rig.port.sent.empty());
        QVERIFY(!rig.port.portOpen());
    }
};

QTEST_MAIN(TestPortMenu)
#include "tst_port_menu.moc"
