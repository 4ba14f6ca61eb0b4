#pragma once

#include "ui/design_control.h"

#include <QObject>
#include <QString>
#include <QWidget>

namespace kvtest {

// A control of the window by its design name, or of a control array by name
// and index; the test stops at once, naming it, when the window has none.
template <class T = QWidget> T* control(const QObject& form, const QString& name) {
    return kv::designControl<T>(form, name);
}
template <class T = QWidget> T* control(const QObject& form, const char* arrayName, int index) {
    return kv::designControl<T>(form, arrayName, index);
}

} // namespace kvtest
