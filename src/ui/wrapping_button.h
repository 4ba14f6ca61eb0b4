#pragma once

#include <QPushButton>

namespace kv {

// A button whose caption wraps onto several lines when the button is narrow,
// as the window's tall "Data Item List" buttons need.
class WrappingButton final : public QPushButton {
    Q_OBJECT
  public:
    using QPushButton::QPushButton;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kv
