/*
 * Raises a flag around the base class's handling of focus loss and of each key press that is
 * Enter, so an activation emitted inside those calls is not passed on as picked().
 */
#include "ui/picking_combo_box.h"

#include <QKeyEvent>

namespace kv {

PickingComboBox::PickingComboBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!committingTyped_) emit picked(index);
    });
}

void PickingComboBox::focusOutEvent(QFocusEvent* event) {
    committingTyped_ = true;
    QComboBox::focusOutEvent(event);
    committingTyped_ = false;
}

void PickingComboBox::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    committingTyped_ = enter;
    QComboBox::keyPressEvent(event);
    committingTyped_ = false;
}

} // namespace kv
