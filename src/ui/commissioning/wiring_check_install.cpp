#include "ui/commissioning/wiring_check_install.h"

#include "commissioning/clock_drift.h"
#include "commissioning/wiring_limits.h"
#include "polling/meter_values.h"
#include "ui/commissioning/wiring_check_window.h"
#include "ui/main_window.h"

#include <QAction>
#include <QLabel>
#include <memory>
#include <optional>

namespace kv {

void installWiringCheck(MainWindow& window) {
    // The clock drift stays in view in the status bar, window or not.
    auto* drift = new QLabel;
    drift->setObjectName(QStringLiteral("statusClockDrift"));
    drift->setAccessibleName(QObject::tr("Clock drift"));
    window.addStatusWidget(drift);

    // The last pass, so that a window opened between passes shows it at once.
    auto last = std::make_shared<std::optional<PassReadings>>();
    QObject::connect(
        &window.form(), &MainForm::pollPassEnded, &window, [last, drift](const PassReadings& r) {
            *last = r;
            const auto values = decodeMeterValues(r);
            if (!values) return;
            const double limit = WiringLimits()[Limit::ClockDrift];
            const auto d = clockDrift(QDateTime::currentDateTime(), values->meterClock, limit);
            // The status bar has room for the figure; the whole sentence is
            // the label's tool tip and what a screen reader reads.
            const QString line = clockDriftLine(d, limit);
            drift->setText(d ? QObject::tr("Clock drift %1%2 s")
                                   .arg(d->seconds > 0 ? QStringLiteral("+") : QString())
                                   .arg(d->seconds)
                             : QObject::tr("Clock drift: no meter date"));
            drift->setToolTip(line);
            drift->setAccessibleDescription(line);
            drift->setStyleSheet(!d || d->warning ? QStringLiteral("color: #b00000") : QString());
        });
    QAction* open = window.addMenuAction(MainWindow::Menu::Tools, QObject::tr("&Wiring check"),
                                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W),
                                         QStringLiteral("actionWiringCheck"));
    QObject::connect(open, &QAction::triggered, &window, [&window, last] {
        window.showToolWindow(QStringLiteral("WiringCheckWindow"), [&window, last] {
            auto* w = new WiringCheckWindow;
            QObject::connect(&window.form(), &MainForm::pollPassEnded, w,
                             &WiringCheckWindow::showPass);
            if (*last) w->showPass(**last);
            return w;
        });
    });
}

} // namespace kv
