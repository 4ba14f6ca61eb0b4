#pragma once

#include <QWidget>

class QLabel;

namespace kv {

// Holds a label in a layout's place, with no layout of its own, so that a
// new text repaints the label and nothing else. (A label's new text otherwise
// asks every layout up to the window for a new geometry, and a status bar
// lays itself out again and repaints whole after each.) For labels whose
// texts need no other room: the slot's hints are the label's, read when the
// layout is made for other reasons.
class LabelSlot final : public QWidget {
    Q_OBJECT
  public:
    explicit LabelSlot(QLabel* label, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QLabel* label_;
};

} // namespace kv
