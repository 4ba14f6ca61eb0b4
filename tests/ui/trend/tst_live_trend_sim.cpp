// The live trend of the real program (main window, port, clock and event
// pump) on line to the simulated meter: the recorded rows are the meter's
// values, one row a pass.
#include "form_controls.h"
#include "meter/meter_values.h"
#include "modbus/qt_serial_port.h"
#include "modbus/qt_timing.h"
#include "patience.h"
#include "recording_presenter.h"
#include "served_values.h"
#include "sim_process.h"
#include "trend/trend_channels.h"
#include "ui/lockable_combo_box.h"
#include "ui/main_window.h"
#include "ui/trend/live_trend.h"
#include "ui/trend/live_trend_window.h"
#include "ui/trend/trend_channel_model.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using kvtest::control;

namespace {

constexpr quint8 kAddress = 15;

// The passes as the meter answered them: read 4 (the measurements), read 6
// (frequency) and read 7 (phase energies), in the order they were served.
std::vector<kv::TrendSample> servedSamples(const kvtest::WireLog& log) {
    std::vector<kv::PassReadings> passes;
    for (const kvtest::WireFrame& f : log.frames) {
        if (f.toMeter || !kvtest::isGoodReply(f.bytes, kAddress) || quint8(f.bytes[1]) != 4)
            continue;
        const QByteArray data = f.bytes.mid(3, f.bytes.size() - 5);
        if (data.size() == 180) { // input 4224..4313: bytes 340..519 of the poll block
            kv::PassReadings p;
            p.pollBlock = QByteArray(564, '\0');
            p.pollBlock.replace(340, 180, data);
            passes.push_back(p);
        } else if (!passes.empty() && data.size() == 4) {
            passes.back().frequency = data;
        } else if (!passes.empty() && data.size() == 60) {
            passes.back().phaseEnergy = data;
        }
    }
    std::vector<kv::TrendSample> out;
    for (const kv::PassReadings& p : passes)
        out.push_back(kv::trendSample(*kv::decodeMeterValues(p)));
    return out;
}

bool sameValue(const QByteArray& text, float served) {
    if (std::isnan(served)) return text.isEmpty();
    return !text.isEmpty() && std::strtof(text.constData(), nullptr) == served;
}

} // namespace

class TestLiveTrendSim : public QObject {
    Q_OBJECT
  private slots:
    void rowsAreTheMetersPasses() {
        if (kvtest::SimProcess::binary().isEmpty() ||
            !QFileInfo::exists(kvtest::SimProcess::binary()))
            QSKIP("the simulated meter has not been built");
        kvtest::SimProcess sim;
        QVERIFY(sim.startAsPort3());
        kv::QtSerialPort port;
        kv::SteadyClock clock;
        kv::QtEventPump pump;
        kvtest::RecordingPresenter messages;
        kv::MainWindow main({port, clock, pump, messages});
        QCOMPARE(control<kv::LockableComboBox>(main.form(), "Combo_CommPort")->currentText(),
                 QStringLiteral("3"));
        main.findChild<QAction*>(QStringLiteral("actionLiveTrend"))->trigger();
        auto* window = main.findChild<kv::LiveTrendWindow*>(QStringLiteral("LiveTrendWindow"));
        QVERIFY(window);
        // V-N a, V-L ab, I c, kW total, kvar b, PF avg, Angle-I c, frequency,
        // kWh+, kVAh (total), kWh- of phase b.
        const std::vector<std::size_t> channels{0, 4, 10, 15, 17, 27, 33, 34, 35, 39, 46};
        for (std::size_t c = 0; c < kv::kTrendChannelCount; ++c)
            window->channels().setChecked(c, std::find(channels.begin(), channels.end(), c) !=
                                                 channels.end());

        control<QPushButton>(main.form(), "On_Line")->click();
        QVERIFY(main.form().isOnLine());
        QTemporaryDir dir;
        const QString path = dir.filePath("trend.csv");
        int passes = 0;
        auto* trend = main.findChild<kv::LiveTrend*>();
        connect(trend, &kv::LiveTrend::passAdded, this, [&] { ++passes; });
        const QDateTime started = QDateTime::currentDateTime();
        QVERIFY(window->record(path));
        QTRY_VERIFY_WITH_TIMEOUT(passes >= 4, kvtest::kPatienceMs);
        window->findChild<QPushButton*>(QStringLiteral("trendStop"))->click();
        const int recorded = passes;
        const QDateTime stopped = QDateTime::currentDateTime();
        control<QPushButton>(main.form(), "On_Line")->click(); // off line: the wire log is complete
        QVERIFY2(messages.shown.empty(), qPrintable(messages.texts().join(u' ')));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.takeLast(), QByteArray()); // the file ends with a line end
        for (const QByteArray& l : lines)
            QVERIFY2(l.endsWith('\r'), l.constData());
        QCOMPARE(lines.takeFirst(), QByteArray("Time,voltage_n_a,voltage_b_ab,current_c,kw_total,"
                                               "kvar_b,pf_avg,angle_i_c,frequency,kwh_plus,"
                                               "kvah,kwh_receiver_b\r"));
        QCOMPARE(lines.size(), recorded);

        const std::vector<kv::TrendSample> served =
            servedSamples(kvtest::readWireLog(sim.wireLogPath()));
        QVERIFY(served.size() >= std::size_t(recorded));
        // The first row is some pass of the meter; each next row the next pass.
        std::size_t at = served.size();
        QDateTime previous;
        for (int r = 0; r < lines.size(); ++r) {
            const QList<QByteArray> fields = lines[r].chopped(1).split(',');
            QCOMPARE(fields.size(), int(channels.size()) + 1);
            const QDateTime time =
                QDateTime::fromString(QString::fromLatin1(fields[0]), Qt::ISODateWithMs);
            QVERIFY2(time.isValid(), fields[0].constData());
            QVERIFY(time >= started.addMSecs(-1) && time <= stopped.addMSecs(1));
            if (r > 0) QVERIFY(previous.msecsTo(time) > 300); // a pass takes 0.55 s at least
            previous = time;
            const auto matches = [&](std::size_t pass) {
                for (std::size_t i = 0; i < channels.size(); ++i)
                    if (!sameValue(fields[int(i) + 1], served[pass][channels[i]])) return false;
                return true;
            };
            if (r == 0) {
                for (std::size_t p = 0; p < served.size() && at == served.size(); ++p)
                    if (matches(p)) at = p;
                QVERIFY2(at < served.size(), lines[r].constData());
            } else {
                ++at;
                QVERIFY(at < served.size());
                QVERIFY2(matches(at), lines[r].constData());
            }
            // The live values move: a pass is no copy of the one before.
            if (r > 0) QVERIFY(served[at][0] != served[at - 1][0]);
        }
        // The meter's values, not zeros: about 230 V, 50 Hz.
        QVERIFY(std::abs(served[at][0] - 230) < 10);
        QVERIFY(std::abs(served[at][34] - 50) < 1);
    }
};

QTEST_MAIN(TestLiveTrendSim)
#include "tst_live_trend_sim.moc"
