/*
 * Adds two actions to the window's Port menu and gives each a function that builds its tool
 * window. The work is left to the triggered actions, so the port and the form are looked up when a
 * window is built, not when the menu is installed.
 */
#include "ui/ports/port_menu.h"

#include "modbus/qt_serial_port.h"
#include "ports/port_assignments.h"
#include "ui/main_window.h"
#include "ui/ports/find_meter_dialog.h"
#include "ui/ports/port_devices_dialog.h"

#include <QAction>

namespace kv {

void installPortMenu(MainWindow& window) {
    QAction* devices = window.addMenuAction(
        MainWindow::Menu::Port, QStringLiteral("Port &devices…"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), QStringLiteral("actionPortDevices"));
    QObject::connect(devices, &QAction::triggered, &window, [&window] {
        window.showToolWindow(QStringLiteral("PortDevicesWindow"), [&window]() -> QWidget* {
            // What a number opens as the window's port decides it, when it can tell.
            PortChooser chooser = makePortChooser({});
            // A port of another type gives null here and leaves the general chooser in place. The
            // lambda keeps the raw pointer, so the port must live as long as the dialog that asks
            // it.
            if (auto* qt = dynamic_cast<QtSerialPort*>(&window.form().port()))
                chooser = [qt](int n) { return qt->choiceFor(n); };
            return new PortDevicesDialog(systemPortDevices, chooser);
        });
    });
    QAction* find = window.addMenuAction(MainWindow::Menu::Port, QStringLiteral("&Find meter…"),
                                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
                                         QStringLiteral("actionFindMeter"));
    QObject::connect(find, &QAction::triggered, &window, [&window] {
        window.showToolWindow(QStringLiteral("FindMeterWindow"),
                              [&window] { return new FindMeterDialog(window.form()); });
    });
}

} // namespace kv
