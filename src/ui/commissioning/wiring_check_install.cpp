#include "ui/commissioning/wiring_check_install.h"

#include "commissioning/clock_drift.h"
#include "commissioning/wiring_limits.h"
#include "meter/meter_values.h"
#include "ui/commissioning/wiring_check_window.h"
#include "ui/main_window.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <algorithm>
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
    // The last pass with values, so that a window opened between passes, or
    // after a failed one, shows it at once.
    auto last = std::make_shared<std::optional<MeterValues>>();
    // When the last good read of the meter's clock came, for "stale since".
    auto lastGood = std::make_shared<QDateTime>();
    QObject::connect(
        &window.form(), &MainForm::pollPassEnded, &window,
        [last, lastGood, drift](const MeterValues& r) {
            if (!r.pollBlock) {
                if (!lastGood->isValid() || drift->text().contains(QStringLiteral("stale"))) return;
                drift->setText(staleClockDriftLine(drift->text(), *lastGood));
                drift->setToolTip(staleClockDriftLine(drift->toolTip(), *lastGood));
                drift->setAccessibleDescription(drift->toolTip());
                drift->setStyleSheet(QStringLiteral("color: #707070"));
                return;
            }
            *last = r;
            const QDateTime now = QDateTime::currentDateTime();
            *lastGood = r.clockReplyAgeMs > 0 ? now.addMSecs(-r.clockReplyAgeMs) : now;
            const double limit = WiringLimits()[Limit::ClockDrift];
            const auto d = clockDrift(*lastGood, r.meterClock, limit);
            // The status bar has room for the figure; the whole sentence is
            // the label's tool tip and what a screen reader reads.
            const QString line = clockDriftLine(d, limit);
            drift->setText(d ? QObject::tr("Clock drift %1").arg(clockDriftFigure(d->seconds))
                             : QObject::tr("Clock drift: no meter date"));
            drift->setToolTip(line);
            drift->setAccessibleDescription(line);
            // A style sheet set again polishes the label again, same or not.
            const QString sheet = !d || d->warning ? QStringLiteral("color: #b00000") : QString();
            if (sheet != drift->styleSheet()) drift->setStyleSheet(sheet);
        });
    QAction* open = window.addMenuAction(MainWindow::Menu::Tools, QObject::tr("&Wiring check"),
                                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W),
                                         QStringLiteral("actionWiringCheck"));
    QObject::connect(open, &QAction::triggered, &window, [&window, last, lastGood] {
        window.showToolWindow(QStringLiteral("WiringCheckWindow"), [&window, last, lastGood] {
            auto* w = new WiringCheckWindow;
            QObject::connect(&window.form(), &MainForm::pollPassEnded, w,
                             &WiringCheckWindow::showPass);
            if (*last) {
                // Its clock was read then, not now.
                MeterValues earlier = **last;
                earlier.clockReplyAgeMs =
                    std::max<qint64>(1, lastGood->msecsTo(QDateTime::currentDateTime()));
                w->showPass(earlier);
            }
            return w;
        });
    });
}

} // namespace kv
