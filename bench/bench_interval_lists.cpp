// Filling Combo_LP_Start_No and Combo_LP_Stop_No with 65535 intervals through
// Refresh_LP_Interval_Lists, as a poll pass does when the meter reports them.
#include "bench_support.h"
#include "ui/design_control.h"
#include "ui/main_form.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <cstdio>

// Times five rounds, each writing 65535 into the count box and refreshing the lists, then writing
// 0 and refreshing again. Median and largest times are printed only when every fill gave both
// lists their full length.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kvbench::RealStack stack; // never opened
    kv::MainForm form({stack.port, stack.clock, stack.pump, stack.messages});
    form.show();
    app.processEvents();
    auto* valid = kv::designControl<QLineEdit>(form, "Text_Valid_int_num", 0);
    auto* start = kv::designControl<QComboBox>(form, QStringLiteral("Combo_LP_Start_No"));
    auto* stop = kv::designControl<QComboBox>(form, QStringLiteral("Combo_LP_Stop_No"));
    std::vector<double> fills, empties;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        valid->setText(QStringLiteral("65535"));
        // Started after setText, so work done inside that call stays out of the figure.
        t.start();
        form.Refresh_LP_Interval_Lists();
        app.processEvents(); // the lists' own deferred work belongs to the fill
        fills.push_back(double(t.nsecsElapsed()) / 1e6);
        // Checked once the time is taken, so the check costs the figure nothing; a wrong count
        // ends the run with 1 and no report.
        if (start->count() != 65535 || stop->count() != 65535) {
            std::fprintf(stderr, "lists hold %d and %d entries\n", start->count(), stop->count());
            return 1;
        }
        // Back to 0, so the next round's fill is again a change from 0 to 65535.
        valid->setText(QStringLiteral("0"));
        t.start();
        form.Refresh_LP_Interval_Lists();
        app.processEvents();
        empties.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    kvbench::report("lists_fill_median_ms", kvbench::median(fills));
    kvbench::report("lists_fill_max_ms", *std::max_element(fills.begin(), fills.end()));
    kvbench::report("lists_empty_median_ms", kvbench::median(empties));
    return 0;
}
