#include "ui/commissioning/wiring_check_install.h"

#include "ui/commissioning/wiring_check_window.h"
#include "ui/main_window.h"

#include <QAction>

namespace kv {

void installWiringCheck(MainWindow& window) {
    QAction* open = window.addMenuAction(MainWindow::Menu::Tools, QObject::tr("&Wiring check"),
                                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W),
                                         QStringLiteral("actionWiringCheck"));
    QObject::connect(open, &QAction::triggered, &window, [&window] {
        window.showToolWindow(QStringLiteral("WiringCheckWindow"), [&window] {
            auto* w = new WiringCheckWindow;
            QObject::connect(&window.form(), &MainForm::pollPassEnded, w,
                             &WiringCheckWindow::showPass);
            return w;
        });
    });
}

} // namespace kv
