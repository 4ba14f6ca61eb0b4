#include "ui/commissioning/wiring_check_install.h"

#include "ui/commissioning/wiring_check_window.h"
#include "ui/main_window.h"

#include <QAction>
#include <memory>
#include <optional>

namespace kv {

void installWiringCheck(MainWindow& window) {
    // The last pass, so that a window opened between passes shows it at once.
    auto last = std::make_shared<std::optional<PassReadings>>();
    QObject::connect(&window.form(), &MainForm::pollPassEnded, &window,
                     [last](const PassReadings& r) { *last = r; });
    QAction* open = window.addMenuAction(MainWindow::Menu::Tools, QObject::tr("&Wiring check"),
                                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W),
                                         QStringLiteral("actionWiringCheck"));
    QObject::connect(open, &QAction::triggered, &window, [&window, last] {
        window.showToolWindow(QStringLiteral("WiringCheckWindow"), [&window, last] {
            auto* w = new WiringCheckWindow;
            QObject::connect(&window.form(), &MainForm::pollPassEnded, w,
                             &WiringCheckWindow::showPass);
            if (*last) w->showPass(**last);
            return w;
        });
    });
}

} // namespace kv
