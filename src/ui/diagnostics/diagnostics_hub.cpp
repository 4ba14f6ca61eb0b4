#include "ui/diagnostics/diagnostics_hub.h"

#include "ui/main_form.h"

namespace kv {

DiagnosticsHub::DiagnosticsHub(MainForm& form, QObject* parent)
    : QObject(parent), form_(form), formAlive_(&form), port_(form.port()),
      recorder_(form.link().clock()) {
    recorder_.addListener([this](const FrameRecord& r) {
        // Any failed attempt of a pass: what the boxes show may be old now.
        if (isErrorFrame(r)) markStale();
        emit frameRecorded();
    });
    recorder_.setWireSource([this](bool request) { return port_.networkFrame(request); });
    form.link().setObserver(&recorder_);
    connect(&form, &MainForm::pollPassEnded, this, &DiagnosticsHub::onPassEnded);
    connect(&form, &MainForm::messageShown, this, &DiagnosticsHub::addMessage);
    port_.setConnectionHandler(
        [this](const QString& problem) { addMessage(problem, MessageKind::Port); });
    port_.setRemovedHandler([this](const QString& device) {
        markStale();
        addMessage(QStringLiteral("The adapter on %1 was removed").arg(device), MessageKind::Port);
    });
}

DiagnosticsHub::~DiagnosticsHub() {
    port_.setRemovedHandler({});
    port_.setConnectionHandler({});
    if (formAlive_ && form_.link().observer() == &recorder_) form_.link().setObserver(nullptr);
}

void DiagnosticsHub::addMessage(const QString& text, MessageKind kind) {
    LoggedMessage m{QDateTime::currentDateTime(), kind, text};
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

void DiagnosticsHub::onPassEnded(const PassReadings& readings) {
    recorder_.passEnded();
    if (readings.complete && staleSince_.isValid()) {
        staleSince_ = {};
        emit staleChanged();
    } else if (!readings.complete) {
        markStale();
    }
    emit passEnded();
}

} // namespace kv
