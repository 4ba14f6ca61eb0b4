#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;
class QTableView;
class QTimer;

namespace kv {

class DiagnosticsHub;
class TrafficModel;

// View > Traffic monitor: every frame the link sends and receives, as it
// happens, from the recorder's ring. New frames reach the view at most every
// kUpdateMs, however fast they come.
class TrafficMonitorWindow final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kUpdateMs = 30;
    enum class Format { Text, Csv };

    explicit TrafficMonitorWindow(DiagnosticsHub& hub, QWidget* parent = nullptr);

    TrafficModel* model() const { return model_; }
    QTableView* view() const { return view_; }
    // Writes the shown rows to `path`; on failure the window says why and
    // the ring keeps everything.
    std::optional<QString> saveTo(const QString& path, Format format);

  private:
    void frameRecorded();
    void applyUpdate();
    void applyFilter();
    void showCount();

    DiagnosticsHub& hub_;
    TrafficModel* model_;
    QTableView* view_;
    QCheckBox *pause_, *errorsOnly_, *writesOnly_, *autoScroll_;
    QLabel *count_, *note_;
    QTimer* coalesce_;
    QElapsedTimer countShown_;
};

} // namespace kv
