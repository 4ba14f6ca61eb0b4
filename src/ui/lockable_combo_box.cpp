/*
 * Locking works along three paths: disabled model items block picks from the open list, a
 * read-only edit field blocks typing, and the key and wheel handlers swallow events that would
 * step the selection.
 */
#include "ui/lockable_combo_box.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QWheelEvent>

namespace kv {

LockableComboBox::LockableComboBox(QWidget* parent) : QComboBox(parent) {
    // Keeps the item flags in step when the program selects while locked.
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (locked_) applyItemFlags();
    });
}

void LockableComboBox::setLocked(bool locked) {
    locked_ = locked;
    if (QLineEdit* edit = lineEdit()) edit->setReadOnly(locked);
    applyItemFlags();
}

void LockableComboBox::applyItemFlags() {
    auto* items = qobject_cast<QStandardItemModel*>(model());
    if (!items) return;
    // Locked with row 2 current, row 2 alone stays enabled; with nothing selected currentIndex()
    // is -1, so no row does. Unlocking enables them all again.
    for (int row = 0; row < items->rowCount(); ++row)
        if (QStandardItem* item = items->item(row, modelColumn()))
            item->setEnabled(!locked_ || row == currentIndex());
}

void LockableComboBox::keyPressEvent(QKeyEvent* event) {
    if (!locked_) {
        QComboBox::keyPressEvent(event);
        return;
    }
    const bool alt = event->modifiers() & Qt::AltModifier;
    switch (event->key()) {
    // F4 opens the list, where the item flags still guard the selection.
    case Qt::Key_F4:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        QComboBox::keyPressEvent(event);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (alt) { // opens the list
            QComboBox::keyPressEvent(event);
            return;
        }
        break;
    default:
        break;
    }
    event->accept(); // any other key would move the selection
}

void LockableComboBox::wheelEvent(QWheelEvent* event) {
    // Accepting the event also keeps the wheel from scrolling a parent widget.
    if (locked_)
        event->accept();
    else
        QComboBox::wheelEvent(event);
}

} // namespace kv
