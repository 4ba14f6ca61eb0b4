// Soak run: the tool's own window on line to the simulated meter for a fixed
// number of requests while about 1 % of them meet a fault, the kind changing
// every 20 s. The tool is put back on line whenever it went off line. At the
// end every measurement tuple the window showed must be one the meter served
// in a good reply, and the resident memory must not have grown.
//
//   kv4870_soak [--requests N] [--seed S] [--probability P] [--paced]
#include "live_form_rig.h"
#include "ui/design_control.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

namespace {

long vmRssKb() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Counts the requests in the wire log as it grows.
class RequestCounter {
  public:
    explicit RequestCounter(QString path) : path_(std::move(path)) {}
    long update() {
        QFile f(path_);
        if (!f.open(QIODevice::ReadOnly) || !f.seek(offset_)) return count_;
        const QByteArray chunk = f.readAll();
        const qsizetype end = chunk.lastIndexOf('\n');
        if (end < 0) return count_;
        for (const QByteArray& line : chunk.first(end).split('\n'))
            if (line.contains(" rx ")) ++count_;
        offset_ += end + 1;
        return count_;
    }

  private:
    QString path_;
    qint64 offset_ = 0;
    long count_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    long target = 10000;
    unsigned seed = 1;
    QString probability = "0.01";
    bool paced = false;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == "--requests" && i + 1 < args.size())
            target = args[++i].toLong();
        else if (args[i] == "--seed" && i + 1 < args.size())
            seed = args[++i].toUInt();
        else if (args[i] == "--probability" && i + 1 < args.size())
            probability = args[++i];
        else if (args[i] == "--paced")
            paced = true;
        else {
            std::fprintf(
                stderr,
                "usage: kv4870_soak [--requests N] [--seed S] [--probability P] [--paced]\n");
            return 2;
        }
    }

    kvtest::LiveFormRig rig;
    if (!rig.start(paced ? QStringList{} : QStringList{"--no-pacing"})) {
        std::fprintf(stderr, "the simulated meter did not start: %s\n",
                     qPrintable(rig.sim.output()));
        return 1;
    }
    kv::MainForm& form = *rig.form;
    kv::designControl<QPushButton>(form, "On_Line")->click();
    if (!form.isOnLine()) return 1;

    const QStringList kinds = {"corrupt", "foreign",   "truncate",  "silence",    "exception",
                               "noise",   "late 1500", "late 2600", "vanish 1000"};
    int kindIndex = 0;
    const auto nextKind = [&] {
        const QString kind = kinds[kindIndex % kinds.size()];
        rig.control(QStringLiteral("probability %1 seed %2\nfault %3")
                        .arg(probability)
                        .arg(seed + unsigned(kindIndex))
                        .arg(kind));
        ++kindIndex;
    };
    nextKind();
    QTimer cycle;
    QObject::connect(&cycle, &QTimer::timeout, nextKind);
    cycle.start(20000);

    int offLine = 0, reconnects = 0;
    bool wasOn = true;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (wasOn && !form.isOnLine()) ++offLine;
        wasOn = form.isOnLine();
        if (!form.isOnLine() && QFileInfo::exists(rig.sim.linkPath())) {
            kv::designControl<QPushButton>(form, "On_Line")->click();
            ++reconnects;
            wasOn = form.isOnLine();
        }
    });
    watch.start(200);

    RequestCounter counter(rig.sim.wireLogPath());
    QElapsedTimer wall;
    wall.start();
    long rssStart = -1, rssMax = 0;
    // The window's tuples go to a file as the run goes and are checked after
    // the last memory sample, so the soak's own bookkeeping does not grow the
    // memory it measures.
    QFile shownFile(rig.sim.folder() + "/shown.txt");
    if (!shownFile.open(QIODevice::WriteOnly)) return 1;
    const auto spill = [&] {
        for (const QString& s : std::as_const(rig.shown))
            shownFile.write(s.toUtf8() + '\n');
        shownFile.flush();
        rig.shown = {};
    };
    QTimer progress;
    QObject::connect(&progress, &QTimer::timeout, [&] {
        spill();
        const long n = counter.update();
        const long rss = vmRssKb();
        if (rssStart < 0 && n > 500) rssStart = rss; // after start-up has settled
        rssMax = std::max(rssMax, rss);
        std::printf("%6.0f s  %6ld requests  RSS %ld kB  off line %d\n", wall.elapsed() / 1000.0, n,
                    rss, offLine);
        std::fflush(stdout);
        if (n >= target) app.quit();
    });
    progress.start(5000);
    app.exec();

    const long rssEnd = vmRssKb();
    cycle.stop();
    rig.control("fault none");
    const kvtest::WireLog log = rig.wireLog();
    long requests = 0;
    for (const auto& f : log.frames)
        requests += f.toMeter;
    spill();
    shownFile.close();
    if (shownFile.open(QIODevice::ReadOnly))
        for (const QByteArray& line : shownFile.readAll().split('\n'))
            if (!line.isEmpty()) rig.shown.insert(QString::fromUtf8(line));
    QString stranger;
    const bool served = rig.shownWereServed(stranger);
    const auto checkedTuples = static_cast<long>(rig.shown.size());
    int portErrors = 0;
    for (const auto& m : rig.messages.shown)
        portErrors += m.text == QStringLiteral("Comm Port Error！");
    // Memory is flat when it grew by less than 4 MB over the run.
    const bool flat = rssStart > 0 && rssEnd - rssStart < 4096;

    std::printf("requests %ld, faults struck %d, off-line episodes %d, reconnects %d, "
                "port errors on reconnect %d\n"
                "distinct measurement tuples shown %ld, all served: %s\n"
                "RSS start %ld kB, end %ld kB, max %ld kB: %s\n"
                "duration %.0f s\n",
                requests, log.faultNotes, offLine, reconnects, portErrors, checkedTuples,
                served ? "yes" : "NO", rssStart, rssEnd, rssMax, flat ? "flat" : "GREW",
                wall.elapsed() / 1000.0);
    if (!served) std::printf("shown but never served: %s\n", qPrintable(stranger));
    return served && flat ? 0 : 1;
}
