#pragma once

namespace kv {

class MainWindow;

// Port > Port devices… and Port > Find meter….
void installPortMenu(MainWindow& window);

} // namespace kv
