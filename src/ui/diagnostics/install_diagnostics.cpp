/*
 * Puts the diagnostics into a main window at start-up: one hub, one status bar widget fed from it,
 * and three View menu entries. The hub is made first because the bar and each tool window take a
 * reference to it, so they all work on the same recorded data. The tool windows are not built
 * here; each menu entry carries a small factory that is handed over when its action is triggered.
 */
#include "ui/diagnostics/install_diagnostics.h"

#include "ui/diagnostics/diagnostics_hub.h"
#include "ui/diagnostics/diagnostics_status_bar.h"
#include "ui/diagnostics/link_statistics_window.h"
#include "ui/diagnostics/message_history_window.h"
#include "ui/diagnostics/traffic_monitor_window.h"
#include "ui/main_window.h"

#include <QAction>
#include <QStatusBar>

namespace kv {

void installDiagnostics(MainWindow& window) {
    auto* hub = new DiagnosticsHub(window.form(), &window);
    hub->setObjectName(QStringLiteral("DiagnosticsHub"));
    auto* bar = new DiagnosticsStatusBar(*hub);
    window.addStatusWidget(bar, 1);
    window.setStatusHost([bar](QWidget* part, int stretch) { bar->addPart(part, stretch); });
    // A passing note others give the bar (QStatusBar::showMessage) would have
    // no room beside the parts: the message part shows it.
    QObject::connect(window.statusBar(), &QStatusBar::messageChanged, bar,
                     [bar](const QString& text) {
                         // Qt also sends this signal with an empty text when a passing message
                         // goes away. That is not a note, so it is skipped.
                         if (!text.isEmpty()) bar->showNote(text);
                     });

    // The hub pointer is copied into the inner lambdas, which outlive this call. windowName is
    // kept as a bare pointer and read at each trigger, so pass string literals only.
    const auto entry = [&window, hub](const QString& text, const QKeySequence& keys,
                                      const char* action, const char* windowName, auto make) {
        QAction* a =
            window.addMenuAction(MainWindow::Menu::View, text, keys, QLatin1String(action));
        QObject::connect(a, &QAction::triggered, &window, [&window, hub, windowName, make] {
            window.showToolWindow(QLatin1String(windowName), [hub, make] { return make(*hub); });
        });
    };
    entry(QObject::tr("&Traffic monitor"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M),
          "actionTrafficMonitor", "TrafficMonitorWindow",
          [](DiagnosticsHub& h) -> QWidget* { return new TrafficMonitorWindow(h); });
    entry(QObject::tr("Link &statistics"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K),
          "actionLinkStatistics", "LinkStatisticsWindow",
          [](DiagnosticsHub& h) -> QWidget* { return new LinkStatisticsWindow(h); });
    entry(QObject::tr("&Message history"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H),
          "actionMessageHistory", "MessageHistoryWindow",
          [](DiagnosticsHub& h) -> QWidget* { return new MessageHistoryWindow(h); });
}

} // namespace kv
