#pragma once

#include <QComboBox>

namespace kv {

// An editable list that tells a pick from the list apart from typing. Qt
// activates an entry also when typed text that matches it is committed
// (leaving the box, Enter); picked() fires only for the operator's choice in
// the popup or with the arrow keys.
class PickingComboBox final : public QComboBox {
    Q_OBJECT
  public:
    explicit PickingComboBox(QWidget* parent = nullptr);

  signals:
    void picked(int index);

  protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool committingTyped_ = false;
};

} // namespace kv
