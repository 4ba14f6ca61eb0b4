// Every addition around the designed form, installed in menu order.
#include "ui/about_box.h"
#include "ui/main_window.h"
#include "ui/ports/port_menu.h"

namespace kv {

void installWindowFeatures(MainWindow& window) {
    installPortMenu(window);
    installAboutBox(window);
}

} // namespace kv
