// A widget header in the core's include path: there is none, so this must
// fail to compile (tests: core_layers_refuse_widgets).
#include <QWidget>

int main() {
    return 0;
}
