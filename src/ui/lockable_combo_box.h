#pragma once

#include <QComboBox>

namespace kv {

// A list that can be locked against the operator: it keeps its entry and still
// opens its list, but neither the list, the keyboard nor the wheel can change
// the selection. The program can still select entries.
class LockableComboBox final : public QComboBox {
    Q_OBJECT
  public:
    explicit LockableComboBox(QWidget* parent = nullptr);

    void setLocked(bool locked);
    bool isLocked() const { return locked_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    // Only the selected entry stays pickable while locked.
    void applyItemFlags();

    bool locked_ = false;
};

} // namespace kv
