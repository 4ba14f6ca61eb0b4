#pragma once

#include "trend/trend_session.h"

#include <QDateTime>
#include <QObject>
#include <functional>

namespace kv {

class MainForm;
class MainWindow;

// The trend of a session: it hears every pass of the form from the start, so
// the window shows the last hour however late it opens, and a recording
// goes on while the window is closed.
class LiveTrend final : public QObject {
    Q_OBJECT
  public:
    // `now` is the PC's local time (the system clock when empty).
    LiveTrend(MainForm& form, std::function<QDateTime()> now = {}, QObject* parent = nullptr);

    const TrendSession& session() const { return session_; }
    // Returns the reason when the file cannot be written.
    QString startRecording(const QString& path, std::vector<std::size_t> channels);
    void stopRecording();

  signals:
    void passAdded();
    // Started, stopped or failed.
    void recordingChanged();
    void recordingFailed(const QString& reason);

  private:
    void addPass(const MeterValues& pass);

    std::function<QDateTime()> now_;
    TrendSession session_;
};

// View > Live trend: the trend of `window`'s passes and its window.
void installLiveTrend(MainWindow& window);

} // namespace kv
