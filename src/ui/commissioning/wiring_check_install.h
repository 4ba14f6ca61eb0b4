#pragma once

namespace kv {

class MainWindow;

// Tools > Wiring check: the window that follows the poll passes.
void installWiringCheck(MainWindow& window);

} // namespace kv
