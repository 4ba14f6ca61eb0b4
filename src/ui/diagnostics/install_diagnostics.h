#pragma once

namespace kv {

class MainWindow;

// The status bar's link and message parts, and View > Traffic monitor,
// Link statistics and Message history.
void installDiagnostics(MainWindow& window);

} // namespace kv
