/*
 * Turns the events of the form, the link and the serial port into recorded frames, logged messages
 * and two outage times, and signals each change to the views. A failed frame or an incomplete pass
 * starts the stale time; a give-up or a removed adapter starts the lost time. Only a complete pass
 * clears either.
 */
#include "ui/diagnostics/diagnostics_hub.h"

#include "loadprofile/lp_download_texts.h"
#include "ui/main_form.h"

namespace kv {

DiagnosticsHub::DiagnosticsHub(MainForm& form, QObject* parent)
    : QObject(parent), form_(form), formAlive_(&form), port_(form.port()),
      recorder_(form.link().clock()) {
    recorder_.addListener([this](const FrameRecord& r) {
        // Any failed attempt of a pass: what the boxes show may be old now.
        if (isErrorFrame(r)) markStale();
        // Later give-ups of the same outage keep the first time.
        if (r.event == FrameEvent::GiveUp && !lostSince_.isValid())
            lostSince_ = QDateTime::currentDateTime();
        emit frameRecorded();
    });
    recorder_.setWireSource([this](bool request) { return port_.networkFrame(request); });
    // Set after the listener and the wire source, so the first frame observed finds both in place.
    form.link().setObserver(&recorder_);
    connect(&form, &MainForm::pollPassEnded, this, &DiagnosticsHub::onPassEnded);
    connect(&form, &MainForm::messageShown, this, &DiagnosticsHub::addMessage);
    connect(&form, &MainForm::wentOffLine, this, [this] { recorder_.lineEnded(); });
    port_.setConnectionHandler(
        [this](const QString& problem) { addMessage(problem, MessageKind::Port); });
    port_.setRemovedHandler([this](const QString& device) {
        markStale();
        if (!lostSince_.isValid()) lostSince_ = QDateTime::currentDateTime();
        addMessage(QStringLiteral("The adapter on %1 was removed").arg(device), MessageKind::Port);
    });
}

// The port's handlers capture `this` and the port lives longer, so they are emptied here.
// formAlive_ is tested before form_ is touched, since the form may already be gone, and an
// observer set by someone else stays.
DiagnosticsHub::~DiagnosticsHub() {
    port_.setRemovedHandler({});
    port_.setConnectionHandler({});
    if (formAlive_ && form_.link().observer() == &recorder_) form_.link().setObserver(nullptr);
}

void DiagnosticsHub::addMessage(const QString& text, MessageKind kind) {
    LoggedMessage m{QDateTime::currentDateTime(), kind, text,
                    kind == MessageKind::Download && text.startsWith(kLpProgressText)};
    // A replacement adds no row, so it has its own signal and drops nothing.
    if (history_.replacesNewest(m)) {
        history_.replaceNewest(m);
        emit newestMessageReplaced(m);
        return;
    }
    const bool dropped = history_.add(m);
    emit messageAdded(m, dropped);
}

void DiagnosticsHub::clearHistory() {
    history_.clear();
    emit historyCleared();
}

void DiagnosticsHub::markStale() {
    if (staleSince_.isValid()) return;
    staleSince_ = QDateTime::currentDateTime();
    emit staleChanged();
}

void DiagnosticsHub::onPassEnded(const MeterValues& pass) {
    recorder_.passEnded(form_.isOnLine());
    // An incomplete pass leaves lostSince_ set, so the message waits for the first complete one
    // and still gives the start of the outage.
    if (pass.complete && lostSince_.isValid()) {
        // The last message said the link was lost: say that it is back.
        const QDateTime now = QDateTime::currentDateTime();
        addMessage(QStringLiteral("On line again at %1 (off line since %2)")
                       .arg(now.toString(QStringLiteral("hh:mm:ss")),
                            lostSince_.toString(QStringLiteral("hh:mm:ss"))),
                   MessageKind::Link);
        lostSince_ = {};
    }
    if (pass.complete && staleSince_.isValid()) {
        staleSince_ = {};
        emit staleChanged();
    } else if (!pass.complete) {
        markStale();
    }
    // Emitted last, so that receivers read the updated stale state.
    emit passEnded();
}

} // namespace kv
