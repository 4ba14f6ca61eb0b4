// A widget in code that links the core alone, as a file under src/ outside
// src/ui/ would be. Must fail to build (tests: core_layers_refuse_widgets).
#include <QtWidgets/QWidget>

int main() {
    QWidget w;
    return w.isVisible() ? 1 : 0;
}
