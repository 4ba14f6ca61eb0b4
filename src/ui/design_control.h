#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace kv {

// The design name of element `index` of the control array `arrayName`: "txt_kWh(5)".
inline QString designName(QLatin1String arrayName, int index) {
    return QStringLiteral("%1(%2)").arg(arrayName).arg(index);
}

// The window's control named `name` in the design ("Combo_CT_Ratio"). A name
// the window does not have, or a control of another type, is a programming
// error: it stops the program and says which.
template <class T> T* designControl(const QObject& form, const QString& name) {
    T* found = form.findChild<T*>(name);
    if (!found)
        qFatal("The window has no %s named \"%s\"", T::staticMetaObject.className(),
               qPrintable(name));
    return found;
}

// Element `index` of the control array `arrayName`: "txt_kWh(5)".
template <class T> T* designControl(const QObject& form, const char* arrayName, int index) {
    return designControl<T>(form, designName(QLatin1String(arrayName), index));
}

} // namespace kv
