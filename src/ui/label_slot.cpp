/*
 * Stretches a reparented label over a plain widget by hand, since no layout here does it.
 */
#include "ui/label_slot.h"

#include <QLabel>

namespace kv {

LabelSlot::LabelSlot(QLabel* label, QWidget* parent) : QWidget(parent), label_(label) {
    setSizePolicy(label->sizePolicy());
    label->setParent(this);
    label->setGeometry(rect());
}

QSize LabelSlot::sizeHint() const {
    // A minimum size set on the label wins over a smaller hint.
    return label_->sizeHint().expandedTo(label_->minimumSize());
}

QSize LabelSlot::minimumSizeHint() const {
    return label_->minimumSizeHint().expandedTo(label_->minimumSize());
}

void LabelSlot::resizeEvent(QResizeEvent*) {
    label_->setGeometry(rect());
}

} // namespace kv
