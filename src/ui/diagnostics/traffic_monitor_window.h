#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;
class QTimer;

namespace kv {

class DiagnosticsHub;
class TrafficModel;
class TrafficView;

// View > Traffic monitor: every frame the link sends and receives, as it
// happens, from the recorder's ring. A frame reaches the view at most
// kUpdateMs after it was recorded, and however fast frames come, the view
// takes them in at most once every kUpdateMs.
class TrafficMonitorWindow final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kUpdateMs = 30;
    enum class Format { Text, Csv };

    explicit TrafficMonitorWindow(DiagnosticsHub& hub, QWidget* parent = nullptr);

    TrafficModel* model() const { return model_; }
    TrafficView* view() const { return view_; }
    // The selected rows (the current one when none is) as lines of the saved
    // text, the bytes all there; what the Copy keys put on the clipboard.
    QString selectedText() const;
    // Writes the shown rows to `path`; on failure the window says why and
    // the ring keeps everything.
    std::optional<QString> saveTo(const QString& path, Format format);

  private:
    void frameRecorded();
    void applyUpdate();
    void applyFilter();
    void showCount();
    static QString countText(qsizetype shown, qsizetype kept, qsizetype capacity);

    DiagnosticsHub& hub_;
    TrafficModel* model_;
    TrafficView* view_;
    QCheckBox *pause_, *errorsOnly_, *writesOnly_, *autoScroll_;
    QLabel *count_, *note_;
    QTimer* coalesce_;
    QElapsedTimer lastUpdate_, countShown_;
};

} // namespace kv
