// The simulated meter's registers and what writes do to them. Floats are read
// back through the tool's own decoder, so the two sides check each other.
#include "civil_time.h"
#include "lp_function.h"
#include "meter_model.h"
#include "meter_registers.h"
#include "modbus/float_codec.h"
#include "sim_options.h"

#include <QTest>
#include <cmath>
#include <numbers>
#include <vector>

using namespace kv::sim;

namespace {

// The local time at which each Meter starts. The clock rows of startRegisters and the March check
// in clockRefusesImpossibleDates depend on this date.
const std::int64_t kNow = *parseCivil("2011-03-05 14:07:09"); // a Saturday

// A model together with the time it is given. Time moves only through advanceMs, so results do not
// depend on how fast the test runs.
struct Meter {
    // The instant handed to the model must equal the initial value of the member at; otherwise the
    // first advanceMs would jump by the difference.
    explicit Meter(MeterConfig c = {}) : model(c, {1000, kNow}) {}
    void advanceMs(std::int64_t ms) {
        at.steadyMs += ms;
        // Derived from the total elapsed time rather than added step by step, so parts of a second
        // are not lost: two steps of 2500 ms give 5 seconds, not 4.
        at.localSeconds = kNow + (at.steadyMs - 1000) / 1000;
        model.advanceTo(at);
    }
    double inputFloat(std::uint16_t r) const {
        return pairFloat(model.input(r), model.input(r + 1));
    }
    // Takes the registers in the order they are read and splits each high byte first for the
    // tool's decoder. The pair carries the low word first: 0x1746, 0x405D is the float 0x405D1746,
    // about 3.4545.
    static double pairFloat(std::uint16_t first, std::uint16_t second) {
        return kv::Regs_to_Float(
            {static_cast<std::uint8_t>(first >> 8), static_cast<std::uint8_t>(first & 0xFF),
             static_cast<std::uint8_t>(second >> 8), static_cast<std::uint8_t>(second & 0xFF)});
    }
    std::uint8_t write(std::uint16_t start, std::vector<std::uint16_t> values) {
        return model.writeHolding(start, values);
    }
    MeterInstant at{1000, kNow};
    MeterModel model;
};

// Row r of the measurements: 4 floats from 4224 + 8 r.
double measured(const Meter& m, int row, int i) {
    // A float takes two registers, hence 2 * i. Index 0 to 2 is a phase, and for the power and
    // power factor rows index 3 is the total.
    return m.inputFloat(reg::kMeasurements + 8 * row + 2 * i);
}
// The order is that of the rows in the registers, because measured() multiplies the enumerator by
// 8; a new name in the middle would shift the rest.
enum Row { PhaseV, LineV, Current, Kw, Kvar, Kva, Pf };
double angle(const Meter& m, bool current, int i) {
    // The angles follow the seven rows, 7 × 8 = 56 registers on: three voltage angles in 6
    // registers, then three current angles.
    return m.inputFloat(reg::kMeasurements + 56 + (current ? 6 : 0) + 2 * i);
}
double energy(const Meter& m, int kind, int phase) { // phase 3: the total
    // Totals lie one float per kind, while the phase values are grouped by kind first: kind 4,
    // phase 2 is 24 + 4 = 28 registers into the phase block.
    return phase == 3 ? m.inputFloat(reg::kEnergyTotals + 2 * kind)
                      : m.inputFloat(reg::kPhaseEnergies + 6 * kind + 2 * phase);
}

} // namespace

// Every test makes a fresh Meter, often from a changed MeterConfig, and then writes registers or
// advances time. Writes go straight to the model, so exception codes are seen here as return
// values and not as frames.
class TestMeterModel : public QObject {
    Q_OBJECT
  private slots:
    void startRegisters_data();
    void startRegisters();
    void serialText_data();
    void serialText();
    void liveValuesAgree_data();
    void liveValuesAgree();
    void energiesGrowAndAddUp();
    void writes_data();
    void writes();
    void refusedBlockChangesNothing();
    void ratiosScaleTheMeasurements();
    void clockRunsFromTheWrittenTime();
    void clockRefusesImpossibleDates_data();
    void clockRefusesImpossibleDates();
    void clearGroupRestartsRecording();
    void configurationChangeClearsOnlyWhenTheShapeChanges();
    void recordWindow_data();
    void recordWindow();
    void startSettingsFromTheCommandLine();
    void lockedRegisterAnswersButKeepsItsValue();
};

// Pins the registers of a default meter at its start instant, by number rather than by the reg::
// names, so a wrong constant cannot hide itself. The begin counts follow from the data: 240 × 15
// minutes are 60 hours, 2.5 days, and so touch 3 days; 96 hours are exactly 4.
void TestMeterModel::startRegisters_data() {
    QTest::addColumn<bool>("holding");
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("value");
    QTest::newRow("address") << true << 4096 << 15;
    QTest::newRow("baud 19200") << true << 4097 << 2;
    QTest::newRow("stop bits") << true << 4098 << 1;
    QTest::newRow("wiring setting Auto") << true << 4100 << 0;
    QTest::newRow("PT ratio 1.0 in tenths") << true << 4129 << 10;
    QTest::newRow("CT ratio") << true << 4130 << 1;
    QTest::newRow("clock year") << true << 4131 << 11;
    QTest::newRow("clock second") << true << 4136 << 9;
    QTest::newRow("clock weekday Saturday") << true << 4137 << 6;
    QTest::newRow("G1 data counter") << true << 4148 << 8;
    QTest::newRow("G1 interval") << true << 4149 << 15;
    QTest::newRow("G1 channel 12") << true << 4161 << 12;
    QTest::newRow("G2 data counter") << true << 4163 << 4;
    QTest::newRow("G2 interval") << true << 4164 << 60;
    QTest::newRow("G2 channel 1") << true << 4165 << 7;
    QTest::newRow("interval pointer") << true << 4173 << 1;
    QTest::newRow("scroll time") << true << 4176 << 5;
    QTest::newRow("display position 1") << true << 4178 << 3;
    QTest::newRow("display position 50") << true << 4227 << 0;
    QTest::newRow("clear command reads 0") << true << 4114 << 0;
    QTest::newRow("measured wiring 3P4W") << false << 4292 << 5;
    QTest::newRow("phase sequence ABC") << false << 4293 << 1;
    QTest::newRow("G1 valid") << false << 4496 << 240;
    QTest::newRow("G2 valid") << false << 4497 << 96;
    QTest::newRow("G1 max") << false << 4498 << 240;
    QTest::newRow("G2 max") << false << 4499 << 96;
    QTest::newRow("G1 begin count: 240 x 15 min touch 3 days") << false << 4500 << 3;
    QTest::newRow("G2 begin count: 96 x 60 min touch 4 days") << false << 4501 << 4;
}

void TestMeterModel::startRegisters() {
    QFETCH(bool, holding);
    QFETCH(int, reg);
    QFETCH(int, value);
    const Meter m;
    const auto r = static_cast<std::uint16_t>(reg);
    QCOMPARE(int(holding ? m.model.holding(r) : m.model.input(r)), value);
}

void TestMeterModel::serialText_data() {
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("default") << QString() << QByteArray("KV4870SN00012345");
    // The length 16 is given because the text holds NULs, at which a plain string constructor
    // would stop.
    QTest::newRow("short, padded with NUL")
        << "AB1" << QByteArray("AB1\0\0\0\0\0\0\0\0\0\0\0\0\0", 16);
}

void TestMeterModel::serialText() {
    QFETCH(QString, serial);
    QFETCH(QByteArray, bytes);
    MeterConfig c;
    // An empty cell leaves the default serial of the configuration in place.
    if (!serial.isEmpty()) c.serial = serial.toStdString();
    const Meter m(c);
    QByteArray got;
    // Eight registers hold 16 characters, two in each with the first in the high byte.
    for (int r = 4108; r < 4116; ++r) {
        got.append(char(m.model.input(r) >> 8));
        got.append(char(m.model.input(r) & 0xFF));
    }
    QCOMPARE(got, bytes);
}

void TestMeterModel::liveValuesAgree_data() {
    QTest::addColumn<int>("afterMs");
    QTest::newRow("start") << 0;
    QTest::newRow("10.3 s") << 10300;
    QTest::newRow("20 min") << 1200000;
}

// Checks the values against each other by the laws of three-phase power, since the live values
// vary with time and have no fixed expectation beyond their ranges.
void TestMeterModel::liveValuesAgree() {
    QFETCH(int, afterMs);
    Meter m;
    m.advanceMs(afterMs);
    // About a hundred times the rounding error of a float, which leaves room for products of
    // several rounded values.
    const double rel = 1e-5; // single precision on the wire
    double p = 0, q = 0;
    for (int k = 0; k < 3; ++k) {
        const double u = measured(m, PhaseV, k), i = measured(m, Current, k);
        const double pf = measured(m, Pf, k);
        const double kw = measured(m, Kw, k), kvar = measured(m, Kvar, k),
                     kva = measured(m, Kva, k);
        QVERIFY2(u > 225 && u < 236, qPrintable(QString::number(u)));
        QVERIFY(i > 3 && i < 7);
        QVERIFY(pf > 0.9 && pf < 1.0);
        QVERIFY(std::abs(kva - u * i / 1000) < rel * kva);
        QVERIFY(std::abs(kw - kva * pf) < rel * kva);
        // Squaring doubles a relative error and three squares are combined here, so the tolerance
        // is four times as wide.
        QVERIFY(std::abs(kva * kva - kw * kw - kvar * kvar) < 4 * rel * kva * kva);
        // The phase shift is the voltage angle minus the current angle, and its cosine must be the
        // power factor of that phase.
        const double lag = angle(m, false, k) - angle(m, true, k);
        QVERIFY(std::abs(std::cos(lag * std::numbers::pi / 180) - pf) < 1e-4);
        p += kw;
        q += kvar;
    }
    QVERIFY(std::abs(measured(m, Kw, 3) - p) < rel * p);
    QVERIFY(std::abs(measured(m, Kvar, 3) - q) < rel * q);
    // The total apparent power is the root of P² + Q² over the summed powers, not the sum of the
    // three phase values; the total power factor is P divided by it.
    QVERIFY(std::abs(measured(m, Kva, 3) - std::hypot(p, q)) < rel * p);
    QVERIFY(std::abs(measured(m, Pf, 3) - p / std::hypot(p, q)) < rel);
    for (int k = 0; k < 3; ++k) {
        // Line voltage k lies between phase k and the next one, with the third going back to the
        // first. Its size comes from the law of cosines: two phases of 230 V that are 120 degrees
        // apart give about 398 V.
        const int n = (k + 1) % 3;
        const double ua = measured(m, PhaseV, k), ub = measured(m, PhaseV, n);
        const double d = (angle(m, false, k) - angle(m, false, n)) * std::numbers::pi / 180;
        const double ull = std::sqrt(ua * ua + ub * ub - 2 * ua * ub * std::cos(d));
        QVERIFY(std::abs(measured(m, LineV, k) - ull) < 1e-4 * ull);
        QVERIFY(ull > 390 && ull < 407);
    }
    const double f = m.inputFloat(reg::kFrequency);
    QVERIFY(f > 49.9 && f < 50.1);

    // The next poll, a third of a second later, sees other values.
    const double before = measured(m, PhaseV, 0);
    m.advanceMs(300);
    QVERIFY(measured(m, PhaseV, 0) != before);
}

// Adds up the power by itself for an hour of one-second steps and compares the result with the
// meter's counters.
void TestMeterModel::energiesGrowAndAddUp() {
    Meter m;
    const double start = energy(m, 0, 3);
    double expected = 0;
    for (int s = 0; s < 3600; ++s) {
        // kW held for one second are kW / 3600 in kWh. The power is read before each step, so
        // changes within the second are missed; the 1 % tolerance further down covers that.
        expected += measured(m, Kw, 3) / 3600.0;
        m.advanceMs(1000);
        for (int kind = 0; kind < 5; ++kind) {
            // Counter steps of 1/4096 kWh keep the sum exact.
            const double sum = energy(m, kind, 0) + energy(m, kind, 1) + energy(m, kind, 2);
            // A float has 24 significant bits, so with steps of 1/4096 it stays exact up to 4096
            // kWh; beyond that the sum could differ by rounding.
            QCOMPARE(energy(m, kind, 3), sum);
        }
    }
    const double grown = energy(m, 0, 3) - start;
    QVERIFY2(std::abs(grown - expected) < 0.01 * expected, qPrintable(QString::number(grown)));
    // 1280.75 is taken as the kVAh total at the start, and 4.75 below as that of kWh-. Both must
    // follow any change to the starting energies.
    QVERIFY(energy(m, 4, 3) - 1280.75 > grown); // kVAh grows faster than kWh
    QCOMPARE(energy(m, 1, 3), 4.75);            // nothing is exported: kWh- stays

    // One write clears all five kinds, the phase values as well as the totals.
    QCOMPARE(m.write(reg::kClearEnergy, {85}), std::uint8_t(0));
    for (int kind = 0; kind < 5; ++kind)
        for (int k = 0; k < 4; ++k)
            QCOMPARE(energy(m, kind, k), 0.0);
    m.advanceMs(60000);
    // Counting must go on after the clear: 0.05 kWh in one minute is an average of 3 kW.
    QVERIFY(energy(m, 0, 3) > 0.05);
}

// Exception 0 means accepted, 2 a register that cannot be written and 3 a value out of range. Each
// row then reads one register back: the new value after an accepted write, the starting value
// after a refused one.
void TestMeterModel::writes_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<int>("exception");
    QTest::addColumn<bool>("holding");
    QTest::addColumn<int>("readReg");
    QTest::addColumn<int>("readValue");
    QTest::newRow("address 20") << 4096 << QList<int>{20} << 0 << true << 4096 << 20;
    QTest::newRow("address 0 refused") << 4096 << QList<int>{0} << 3 << true << 4096 << 15;
    QTest::newRow("address 248 refused") << 4096 << QList<int>{248} << 3 << true << 4096 << 15;
    QTest::newRow("baud 9600") << 4097 << QList<int>{1} << 0 << true << 4097 << 1;
    QTest::newRow("baud code 3 refused") << 4097 << QList<int>{3} << 3 << true << 4097 << 2;
    QTest::newRow("two stop bits") << 4098 << QList<int>{2} << 0 << true << 4098 << 2;
    // The effect is read from the measured wiring code, an input register, and not from the
    // setting itself.
    QTest::newRow("wiring 3P3W 2CT") << 4100 << QList<int>{3} << 0 << false << 4292 << 3;
    QTest::newRow("wiring 6 refused") << 4100 << QList<int>{6} << 3 << false << 4292 << 5;
    // The ratio is held in tenths, so 62500 stands for 6250.0 and still fits in 16 bits.
    QTest::newRow("PT ratio 6250.0") << 4129 << QList<int>{62500} << 0 << true << 4129 << 62500;
    QTest::newRow("PT ratio 0 refused") << 4129 << QList<int>{0} << 3 << true << 4129 << 10;
    QTest::newRow("CT ratio 2400") << 4130 << QList<int>{2400} << 0 << true << 4130 << 2400;
    QTest::newRow("scroll time 15") << 4176 << QList<int>{15} << 0 << true << 4176 << 15;
    QTest::newRow("display 50 = 139") << 4227 << QList<int>{139} << 0 << true << 4227 << 139;
    QTest::newRow("display code 200 refused") << 4178 << QList<int>{200} << 3 << true << 4178 << 3;
    QTest::newRow("pointer 300") << 4173 << QList<int>{300} << 0 << true << 4173 << 300;
    // Writes both words of a float, low word first, and reads back the second.
    QTest::newRow("PT ratio 2 = 380/110")
        << 17554 << QList<int>{0x1746, 0x405D} << 0 << true << 17555 << 0x405D;
    // 0xBF80 in the high word is -1.0. After the refusal the register still has 0x3F80, the high
    // word of 1.0.
    QTest::newRow("PT ratio 2 negative refused")
        << 17554 << QList<int>{0, 0xBF80} << 3 << true << 17555 << 0x3F80;
    QTest::newRow("energy clear needs 85") << 4114 << QList<int>{84} << 3 << true << 4114 << 0;
    // The clear command is judged by the valid count, which would drop to 0 if the wrong code had
    // been accepted.
    QTest::newRow("group clear needs 51") << 4147 << QList<int>{1} << 3 << false << 4496 << 240;
    QTest::newRow("G1 data counter 13 refused") << 4148 << QList<int>{13} << 3 << true << 4148 << 8;
    QTest::newRow("G2 data counter 9 refused") << 4163 << QList<int>{9} << 3 << true << 4163 << 4;
    QTest::newRow("interval 7 refused") << 4149 << QList<int>{7} << 3 << true << 4149 << 15;
    QTest::newRow("channel code 15 refused") << 4150 << QList<int>{15} << 3 << true << 4150 << 1;
    QTest::newRow("reserved 4099 not writable") << 4099 << QList<int>{1} << 2 << true << 4099 << 0;
    // Register 4173 alone would take the 5. It keeps 1 because one register that cannot be written
    // refuses the whole block.
    QTest::newRow("a block over a gap") << 4173 << QList<int>{5, 0, 0} << 2 << true << 4173 << 1;
}

void TestMeterModel::writes() {
    QFETCH(int, start);
    QFETCH(QList<int>, values);
    QFETCH(int, exception);
    QFETCH(bool, holding);
    QFETCH(int, readReg);
    QFETCH(int, readValue);
    Meter m;
    std::vector<std::uint16_t> v(values.begin(), values.end());
    QCOMPARE(int(m.write(static_cast<std::uint16_t>(start), v)), exception);
    const auto r = static_cast<std::uint16_t>(readReg);
    QCOMPARE(int(holding ? m.model.holding(r) : m.model.input(r)), readValue);
}

void TestMeterModel::refusedBlockChangesNothing() {
    Meter m;
    // Group 1 block with a bad last channel code: the data counter must not change.
    std::vector<std::uint16_t> block{3, 5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 99};
    QCOMPARE(int(m.write(reg::kGroup1Config, block)), 3);
    QCOMPARE(int(m.model.holding(reg::kGroup1Config)), 8);
    QCOMPARE(m.model.validIntervals(0), 240);
    // Line settings follow an accepted write at once in the model; the line
    // applies them after the reply.
    QCOMPARE(int(m.write(reg::kAddress, {100, 1, 2})), 0);
    QCOMPARE(m.model.address(), 100);
    QCOMPARE(m.model.baud(), 9600);
    QCOMPARE(m.model.stopBits(), 2);
    QCOMPARE(int(m.write(reg::kWiring, {0})), 0);
    QCOMPARE(int(m.model.input(reg::kWiringCode)), 5); // Auto reports the measured wiring
}

// All readings are taken at the same instant. If time moved between them, the variation of the
// live values would mix with the effect of the ratios.
void TestMeterModel::ratiosScaleTheMeasurements() {
    Meter m;
    const double u = measured(m, PhaseV, 0), i = measured(m, Current, 0), p = measured(m, Kw, 3);
    QCOMPARE(int(m.write(reg::kPtRatio1, {25})), 0); // 2.5
    QCOMPARE(int(m.write(reg::kCtRatio, {100})), 0);
    QVERIFY(std::abs(measured(m, PhaseV, 0) - 2.5 * u) < 1e-4 * u);
    QVERIFY(std::abs(measured(m, Current, 0) - 100 * i) < 1e-4 * i * 100);
    // Power grows with both ratios: 2.5 × 100 = 250.
    QVERIFY(std::abs(measured(m, Kw, 3) - 250 * p) < 1e-4 * p * 250);
}

void TestMeterModel::clockRunsFromTheWrittenTime() {
    Meter m;
    // 27 January 2011, 09:05:03, a Thursday; the weekday written is ignored
    // in favour of the date's own.
    QCOMPARE(int(m.write(reg::kClock, {11, 1, 27, 9, 5, 3, 0})), 0);
    const auto clock = [&m] {
        QList<int> c;
        for (int r = 0; r < 7; ++r)
            c << m.model.holding(reg::kClock + r);
        return c;
    };
    QCOMPARE(clock(), (QList<int>{11, 1, 27, 9, 5, 3, 4}));
    // 65 seconds after 9:05:03 it is 9:06:08, so the seconds carry into the minutes.
    m.advanceMs(65000);
    QCOMPARE(clock(), (QList<int>{11, 1, 27, 9, 6, 8, 4}));
    // Only the seconds: the rest stays.
    QCOMPARE(int(m.write(reg::kClock + 5, {59})), 0);
    QCOMPARE(clock(), (QList<int>{11, 1, 27, 9, 6, 59, 4}));
    m.advanceMs(1000);
    QCOMPARE(clock(), (QList<int>{11, 1, 27, 9, 7, 0, 4}));
}

// Each row has one impossible field. 30 February is tried in 2012, a leap year. A weekday of 7 is
// refused although an acceptable weekday is replaced by the date's own.
void TestMeterModel::clockRefusesImpossibleDates_data() {
    QTest::addColumn<QList<int>>("fields");
    QTest::newRow("month 13") << QList<int>{11, 13, 1, 0, 0, 0, 0};
    QTest::newRow("30 February") << QList<int>{12, 2, 30, 0, 0, 0, 0};
    QTest::newRow("hour 24") << QList<int>{11, 1, 1, 24, 0, 0, 0};
    QTest::newRow("year 100") << QList<int>{100, 1, 1, 0, 0, 0, 0};
    QTest::newRow("weekday 7") << QList<int>{11, 1, 1, 0, 0, 0, 7};
}

void TestMeterModel::clockRefusesImpossibleDates() {
    QFETCH(QList<int>, fields);
    Meter m;
    QCOMPARE(int(m.write(reg::kClock, std::vector<std::uint16_t>(fields.begin(), fields.end()))),
             3);
    QCOMPARE(int(m.model.holding(reg::kClock + 1)), 3); // still March
}

void TestMeterModel::clearGroupRestartsRecording() {
    MeterConfig c;
    // The capacity is above the 240 intervals of the start, so that growth can be seen before the
    // limit is reached.
    c.lpMax = {250, 96};
    Meter m(c);
    m.advanceMs(2500);
    // This configuration records one interval per second: 2500 ms add two to the 240.
    QCOMPARE(int(m.model.input(reg::kValidIntervals)), 242); // grows while below its capacity
    QCOMPARE(int(m.write(reg::kClearGroup1, {51})), 0);
    QCOMPARE(int(m.model.input(reg::kValidIntervals)), 0);
    QCOMPARE(int(m.model.input(reg::kBeginCounts)), 0);
    QCOMPARE(int(m.model.input(reg::kValidIntervals + 1)), 96); // group 2 untouched
    m.advanceMs(2500);
    // Recording starts anew from the moment of the clear. The half second left over before it does
    // not count, or there would be three intervals after 5 seconds in all.
    QCOMPARE(int(m.model.input(reg::kValidIntervals)), 2);
    // A thousand more intervals fall due, but the valid count stops at the capacity of 250.
    m.advanceMs(1000 * 1000);
    QCOMPARE(int(m.model.input(reg::kValidIntervals)), 250);
    QCOMPARE(int(m.model.input(reg::kMaxIntervals)), 250);
}

// The shape is the data counter and the interval length. Other channel codes leave the stored
// intervals in place, while a new length clears the group written and not the other one.
void TestMeterModel::configurationChangeClearsOnlyWhenTheShapeChanges() {
    Meter m;
    std::vector<std::uint16_t> g2{4, 60, 6, 12, 13, 14, 1, 2, 3, 4};
    QCOMPARE(int(m.write(reg::kGroup2Config, g2)), 0); // same counter and interval
    QCOMPARE(int(m.model.input(reg::kValidIntervals + 1)), 96);
    QCOMPARE(int(m.model.holding(reg::kGroup2Config + 2)), 6);
    g2[1] = 15;
    QCOMPARE(int(m.write(reg::kGroup2Config, g2)), 0);
    QCOMPARE(int(m.model.input(reg::kValidIntervals + 1)), 0);
    QCOMPARE(int(m.model.holding(reg::kGroup2Config + 1)), 15);
    QCOMPARE(int(m.model.input(reg::kValidIntervals)), 240);
}

// A record has 3 stamp registers and 2 for each channel: with 12 channels, 4 records take 4 × 27 =
// 108 registers; with 8, 4 × 19 = 76. The last row starts at 95 of 96, so records 95 and 96 hold
// data while 97 and 98 must read as zeros.
void TestMeterModel::recordWindow_data() {
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("dataCounter");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("pointer");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("valid");
    QTest::newRow("G1 DC 8 from 1") << 1 << 8 << 15 << 1 << 4 << 240;
    QTest::newRow("G1 DC 12, 108 registers") << 1 << 12 << 5 << 37 << 4 << 240;
    QTest::newRow("G1 DC 3 at 300") << 1 << 3 << 15 << 300 << 2 << 400;
    QTest::newRow("G2 DC 8, 76 registers") << 2 << 8 << 30 << 90 << 4 << 96;
    QTest::newRow("G2 past the valid count") << 2 << 4 << 60 << 95 << 4 << 96;
}

void TestMeterModel::recordWindow() {
    QFETCH(int, group);
    QFETCH(int, dataCounter);
    QFETCH(int, interval);
    QFETCH(int, pointer);
    QFETCH(int, records);
    QFETCH(int, valid);
    MeterConfig c;
    c.lpIntervals = {valid, valid};
    // With the capacity equal to the valid count, the wait below can fill the group but not
    // overfill it.
    c.lpMax = c.lpIntervals;
    c.lpRecordMs = 1;
    Meter m(c);
    const auto base =
        static_cast<std::uint16_t>(group == 1 ? reg::kGroup1Config : reg::kGroup2Config);
    // Only a changed counter or interval clears the group. Rows that use the starting shape keep
    // their data, and the refill then leaves them at the same full count.
    QCOMPARE(int(m.write(base, {std::uint16_t(dataCounter), std::uint16_t(interval)})), 0);
    m.advanceMs(valid); // refills at one interval per ms
    QCOMPARE(m.model.validIntervals(group - 1), valid);
    QCOMPARE(int(m.write(reg::kIntervalPointer, {std::uint16_t(pointer)})), 0);

    const int size = 2 * dataCounter + 3;
    // The windows of the two groups lie 256 registers apart; within one, records follow each other
    // without gaps from the interval the pointer names.
    const int window = reg::kRecordWindow + 256 * (group - 1);
    for (int r = 0; r < records; ++r) {
        const int n = pointer + r;
        const auto at = [&](int k) {
            return m.model.input(static_cast<std::uint16_t>(window + r * size + k));
        };
        if (n > valid) {
            for (int k = 0; k < size; ++k)
                QCOMPARE(int(at(k)), 0);
            continue;
        }
        const CivilTime t = lpStamp(c.lpBaseLocalSeconds, interval, n);
        // The stamp packs two fields into each register, the first in the high byte: January 2011
        // is 11 × 256 + 1 = 2817.
        QCOMPARE(int(at(0)), (t.year - 2000) << 8 | t.month);
        QCOMPARE(int(at(1)), t.day << 8 | t.hour);
        QCOMPARE(int(at(2)), t.minute << 8 | t.second);
        // Channel 1 is in registers 3 and 4 after the stamp, and channel 12 in 25 and 26, the last
        // of a 27-register record.
        for (int ch = 1; ch <= dataCounter; ++ch)
            QCOMPARE(Meter::pairFloat(at(3 + 2 * (ch - 1)), at(4 + 2 * (ch - 1))),
                     double(lpValue(group, n, ch)));
    }
}

// Parses the options and builds the meter from the result, so both the parsing and the use of each
// setting are covered.
void TestMeterModel::startSettingsFromTheCommandLine() {
    std::string error;
    const auto o = parseOptions({"--ct-ratio", "200", "--pt-ratio", "25", "--pt-ratio2", "3.5",
                                 "--wiring-setting", "4", "--scroll-time", "9", "--display-items",
                                 "7,139", "--lp1-setup", "6,5,14,13", "--lp2-setup", "2,30"},
                                error);
    QVERIFY2(o, error.c_str());
    Meter m(o->meter);
    QCOMPARE(int(m.model.holding(reg::kCtRatio)), 200);
    QCOMPARE(int(m.model.holding(reg::kPtRatio1)), 25);
    QCOMPARE(Meter::pairFloat(m.model.holding(reg::kPtRatio2), m.model.holding(reg::kPtRatio2 + 1)),
             3.5);
    QCOMPARE(int(m.model.holding(reg::kWiring)), 4);
    QCOMPARE(int(m.model.holding(reg::kScrollTime)), 9);
    QCOMPARE(int(m.model.holding(reg::kDisplayItems)), 7);
    QCOMPARE(int(m.model.holding(reg::kDisplayItems + 1)), 139);
    QCOMPARE(int(m.model.holding(reg::kDisplayItems + 2)), 0); // after the list
    // Six data channels and a 5-minute interval, then two channel codes; the third channel was not
    // given and keeps its 3.
    const std::vector<int> g1{6, 5, 14, 13, 3}; // channels after the list keep their codes
    for (int i = 0; i < 5; ++i)
        QCOMPARE(int(m.model.holding(std::uint16_t(reg::kGroup1Config + i))), g1[std::size_t(i)]);
    QCOMPARE(int(m.model.holding(reg::kGroup2Config + 1)), 30);
    // A running meter would have cleared the group for this new shape, as
    // configurationChangeClearsOnlyWhenTheShapeChanges shows for group 2.
    QCOMPARE(m.model.validIntervals(0), 240); // set at start: the stored data stays
    // Values the meter would not take are refused on the command line.
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"--lp1-setup", "6,7"},
                                               {"--lp2-setup", "9,15"},
                                               {"--lp1-setup", "6,5,15"},
                                               {"--display-items", "13"},
                                               {"--pt-ratio2", "0"},
                                               {"--wiring-setting", "6"}})
        QVERIFY2(!parseOptions(bad, error), bad[0].c_str());
}

// The write returns 0 like any accepted one, so only reading the register back shows that the
// value did not change. The CT ratio proves that registers outside the list still take writes.
void TestMeterModel::lockedRegisterAnswersButKeepsItsValue() {
    MeterConfig c;
    c.ignoredWrites = {reg::kScrollTime};
    Meter m(c);
    QCOMPARE(int(m.write(reg::kScrollTime, {9})), 0);
    QCOMPARE(int(m.model.holding(reg::kScrollTime)), 5);
    QCOMPARE(int(m.write(reg::kCtRatio, {100})), 0);
    QCOMPARE(int(m.model.holding(reg::kCtRatio)), 100);
}

QTEST_APPLESS_MAIN(TestMeterModel)
#include "tst_meter_model.moc"
