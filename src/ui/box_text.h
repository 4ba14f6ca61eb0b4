#pragma once

#include <QLineEdit>
#include <QString>

namespace kv {

// Writes a box's text only when it changes: most values of a poll pass are
// the same as in the pass before, and an unchanged box then costs no text
// layout and no repaint.
inline void showText(QLineEdit* box, const QString& text) {
    if (box->text() != text) box->setText(text);
}

} // namespace kv
