// Every addition around the designed form, installed in menu order.
#include "ui/about_box.h"
#include "ui/diagnostics/install_diagnostics.h"
#include "ui/main_window.h"

namespace kv {

void installWindowFeatures(MainWindow& window) {
    installDiagnostics(window);
    installAboutBox(window);
}

} // namespace kv
