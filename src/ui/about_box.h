#pragma once

namespace kv {

class MainWindow;

// Help > About: the version, the build and the folder the downloads land in.
void installAboutBox(MainWindow& window);

} // namespace kv
