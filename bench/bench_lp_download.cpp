// Read and Save of intervals 1..N of group 1 from a simulated meter, through
// the window, the download timer and the program's own port, clock and pump.
//   bench_lp_download N OUTDIR [PREFIX [DC]]
// With DC the group is first set to DC channels (the meter clears it and
// records anew; run it with --lp-record-ms 1 and --lp1-max N).
// Prints the rate and the resident memory after the first thousand intervals
// and at the end.
#include "bench_support.h"
#include "main_form_internals.h"
#include "ui/design_control.h"
#include "ui/main_form.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_lp_download INTERVALS OUTDIR [PREFIX]\n");
        return 2;
    }
    const int intervals = args[1].toInt();
    const QByteArray prefix = args.size() > 3 ? args[3].toLatin1() : QByteArray("lp");
    kvbench::RealStack stack;
    kv::MainForm form({stack.port, stack.clock, stack.pump, stack.messages, {}, args[2]});
    form.show();
    app.processEvents();
    form.On_Line_Click();
    const QString dc = args.size() > 4 ? args[4] : QString();
    if (!dc.isEmpty()) {
        QComboBox* counter = kv::designControl<QComboBox>(form, "Combo_G1_Setting", 0);
        if (counter->isEditable())
            counter->setEditText(dc);
        else
            counter->setCurrentIndex(counter->findText(dc));
        kv::MainFormInternals::flags(form).Flag_LP_G1_Set = true; // as the confirmed press does
    }
    // The first passes fill the group's data counter and valid count.
    QElapsedTimer wait;
    wait.start();
    const auto* valid = kv::designControl<QLineEdit>(form, "Text_Valid_int_num", 0);
    const auto* dataCounter = kv::designControl<QLineEdit>(form, "Text_LP_Data_Counter", 0);
    while (valid->text() != QString::number(intervals) || dataCounter->text().isEmpty() ||
           (!dc.isEmpty() && dataCounter->text() != dc)) {
        if (!form.isOnLine() || wait.elapsed() > 30000) {
            std::fprintf(stderr, "no load-profile status from the meter\n");
            return 1;
        }
        kvbench::runFor(50);
    }
    kv::designControl<QComboBox>(form, "Combo_LP_Read_Group_Sel")->setCurrentIndex(0);
    kv::designControl<QComboBox>(form, "Combo_LP_Start_No")->setEditText(QStringLiteral("1"));
    kv::designControl<QComboBox>(form, "Combo_LP_Stop_No")->setEditText(QString::number(intervals));

    const auto& state = form.download().state();
    long rssAtThousand = -1, peakAtThousand = -1, peakWhileArmed = -1;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &form, [&] {
        // The download's own peak, without what the window does after it.
        if (state.LP_Download_Armed) peakWhileArmed = kvbench::statusKb("VmHWM");
        if (rssAtThousand < 0 && state.LP_Next_Interval >= 1000) {
            rssAtThousand = kvbench::statusKb("VmRSS");
            peakAtThousand = kvbench::statusKb("VmHWM");
        }
    });
    sampler.start(20);

    const double cpu0 = kvbench::cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    form.Command8_Click();
    while (state.LP_Download_Armed && form.isOnLine())
        kvbench::runFor(20);
    const double secs = double(clock.nsecsElapsed()) / 1e9;
    const double cpu = kvbench::cpuSeconds() - cpu0;
    const bool complete = !state.LP_Download_Armed && state.LP_Next_Interval >= intervals;
    kvbench::report(prefix + "_complete", complete ? 1 : 0);
    kvbench::report(prefix + "_data_counter", dataCounter->text().toDouble());
    kvbench::report(prefix + "_seconds", secs);
    kvbench::report(prefix + "_intervals_per_s", intervals / secs);
    kvbench::report(prefix + "_batch_ms", 1000 * secs / ((intervals + 3) / 4));
    kvbench::report(prefix + "_cpu_percent", 100 * cpu / secs);
    const long peakEnd = peakWhileArmed;
    kvbench::report(prefix + "_rss_at_1000_kb", double(rssAtThousand));
    kvbench::report(prefix + "_peak_at_1000_kb", double(peakAtThousand));
    kvbench::report(prefix + "_peak_end_kb", double(peakEnd));
    if (peakAtThousand > 0)
        kvbench::report(prefix + "_peak_growth_kb", double(peakEnd - peakAtThousand));
    kv::MainFormInternals::onLine(form) = false;
    stack.port.setPortOpen(false);
    return complete ? 0 : 1;
}
