/*
 * Passes each poll result with the current time to the trend session and tells listeners what
 * changed. Starting and stopping a recording go through here too, so that every open view hears of
 * it. The installer ties one such object to the main window and adds the menu action that shows
 * its chart.
 */
#include "ui/trend/live_trend.h"

#include "ui/main_window.h"
#include "ui/message_presenter.h"
#include "ui/trend/live_trend_window.h"

#include <QAction>

namespace kv {

LiveTrend::LiveTrend(MainForm& form, std::function<QDateTime()> now, QObject* parent)
    : QObject(parent), now_(now ? std::move(now) : [] { return QDateTime::currentDateTime(); }) {
    connect(&form, &MainForm::pollPassEnded, this, &LiveTrend::addPass);
}

// The signal goes out after a failed start as well; the caller learns of the failure from the
// returned text.
QString LiveTrend::startRecording(const QString& path, std::vector<std::size_t> channels) {
    const QString error = session_.recorder.start(path, std::move(channels));
    emit recordingChanged();
    return error;
}

void LiveTrend::stopRecording() {
    session_.recorder.stop();
    emit recordingChanged();
}

// A pass that added no values emits nothing. Otherwise listeners get the new pass first, then the
// changed recording state, and the reason for a failure last, when their displays are already up
// to date.
void LiveTrend::addPass(const MeterValues& pass) {
    const TrendSession::Added added = session_.addPass(now_(), pass);
    if (!added.values) return;
    emit passAdded();
    if (!added.recordError.isEmpty()) {
        emit recordingChanged();
        emit recordingFailed(added.recordError);
    }
}

void installLiveTrend(MainWindow& window) {
    // Owned by the window, as the lambdas below need both alive.
    auto* trend = new LiveTrend(window.form(), {}, &window);
    QAction* open = window.addMenuAction(MainWindow::Menu::View, QObject::tr("Live &trend"),
                                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T),
                                         QStringLiteral("actionLiveTrend"));
    QObject::connect(open, &QAction::triggered, &window, [&window, trend] {
        window.showToolWindow(QStringLiteral("LiveTrendWindow"), [&window, trend] {
            return new LiveTrendWindow(*trend, window.form().messages());
        });
    });
    // A recording can fail while its window is closed.
    QObject::connect(trend, &LiveTrend::recordingFailed, &window, [&window](const QString& why) {
        window.form().messages().errorOfKind(MessageKind::File, &window,
                                             QObject::tr("The recording stopped."), why);
    });
}

} // namespace kv
