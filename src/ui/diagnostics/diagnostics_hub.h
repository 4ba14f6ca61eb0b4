#pragma once

#include "diagnostics/link_recorder.h"
#include "diagnostics/message_history.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

namespace kv {

class MainForm;
class SerialPort;
struct MeterValues;

// What the status bar and the diagnostics windows share: the link's
// recorder (the link's one observer), the message history and the stale
// state of the shown values. Lives as long as the main window.
class DiagnosticsHub final : public QObject {
    Q_OBJECT
  public:
    explicit DiagnosticsHub(MainForm& form, QObject* parent = nullptr);
    ~DiagnosticsHub() override;

    MainForm& form() { return form_; }
    LinkRecorder& recorder() { return recorder_; }
    const MessageHistory& history() const { return history_; }
    // When the shown values stopped being fresh; invalid while they are.
    QDateTime staleSince() const { return staleSince_; }

    // Adds a message of the window or the link, as shown to the operator; a
    // download's "Current number of download interval" replaces the one
    // before it, so that a long download leaves its start, one progress row
    // and its end, and pushes no earlier message out.
    void addMessage(const QString& text, MessageKind kind);
    void clearHistory();

  signals:
    // A line event was recorded (after it is in the ring and the statistics).
    void frameRecorded();
    // `dropped`: the oldest message had to go to make room.
    void messageAdded(const kv::LoggedMessage& message, bool dropped);
    // A progress step took the place of the newest message (the last row).
    void newestMessageReplaced(const kv::LoggedMessage& message);
    void historyCleared();
    void staleChanged();
    void passEnded();

  private:
    void onPassEnded(const MeterValues& pass);
    void markStale();

    MainForm& form_;
    QPointer<MainForm> formAlive_; // the window deletes the form before its other parts
    SerialPort& port_;             // outlives the window
    LinkRecorder recorder_;
    MessageHistory history_;
    QDateTime staleSince_;
    // Since the link gave up or the adapter went; invalid while the link holds.
    QDateTime lostSince_;
};

} // namespace kv
