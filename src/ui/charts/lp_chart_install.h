#pragma once

namespace kv {

class MainWindow;

// View > "Load profile chart…" and, after a download, "Show chart" in the
// status bar: the chart of the last download, or of a file in "LP Data".
void installLpChart(MainWindow& window);

} // namespace kv
