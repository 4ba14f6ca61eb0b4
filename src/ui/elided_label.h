#pragma once

#include <QLabel>

namespace kv {

// A one-line label that never widens its window: a text too long for its
// room is shown shortened with "…", while text(), the tooltip and the
// accessible name keep it whole.
class ElidedLabel final : public QLabel {
    Q_OBJECT
  public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Qt::TextElideMode mode_;
};

} // namespace kv
