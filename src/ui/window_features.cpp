// Every addition around the designed form, installed in menu order.
#include "ui/about_box.h"
#include "ui/charts/lp_chart_install.h"
#include "ui/commissioning/profile_menu.h"
#include "ui/commissioning/wiring_check_install.h"
#include "ui/diagnostics/install_diagnostics.h"
#include "ui/main_window.h"
#include "ui/ports/port_menu.h"
#include "ui/trend/live_trend.h"

namespace kv {

void installWindowFeatures(MainWindow& window) {
    installDiagnostics(window);
    installLpChart(window);
    installLiveTrend(window);
    installPortMenu(window);
    installWiringCheck(window);
    installSettingsProfiles(window);
    installAboutBox(window);
}

} // namespace kv
