#pragma once

#include <QElapsedTimer>
#include <QScrollBar>

class QTimer;

namespace kv {

// The monitor's vertical scroll bar. It repaints only when what it shows
// changes: the handle's place and size in whole pixels and whether it stands
// at either end. Changes the view makes as rows stream in (between
// hold(true) and hold(false)) are looked at, and shown, at most every
// kRepaintMs: new rows move the handle a pixel at a time, and painting the
// bar's gradients cost more than painting the rows.
// Scrolling by the user shows at once.
class TrafficScrollBar final : public QScrollBar {
    Q_OBJECT
  public:
    static constexpr int kRepaintMs = 1000;

    explicit TrafficScrollBar(QWidget* parent = nullptr);
    void hold(bool on);

  protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Look {
        QRect handle;
        bool atMinimum = false, atMaximum = false;
        bool operator==(const Look&) const = default;
    };
    // What the look is worked out from, cheaper to compare.
    struct Setting {
        int minimum = 0, maximum = 0, pageStep = 0, position = 0;
        QSize size;
        bool operator==(const Setting&) const = default;
    };
    Look look() const;
    Setting setting() const;
    void showChange(bool atOnce);

    Look painted_;
    Setting paintedFrom_;
    bool held_ = false;
    QElapsedTimer lookedAt_; // when the handle's place was last worked out
    QTimer* late_;           // shows what waited, kRepaintMs after the last look
};

} // namespace kv
