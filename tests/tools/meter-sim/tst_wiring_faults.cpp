// The simulated meter's wiring faults: parsed from the command line, served
// with consistent values (the tool's own decoder and cross-checks find
// nothing to object to) and showing the finding the wiring check names.
#include "commissioning/cross_checks.h"
#include "commissioning/wiring_checks.h"
#include "meter_model.h"
#include "sim_options.h"
#include "sim_pass_readings.h"

#include "finding_codes.h"

#include <QTest>

using namespace kv::sim;
using kvtest::simPassReadings;

namespace {

// Runs the program's own option parser and keeps only the meter part of the result. On refusal the
// result is empty and error holds the parser's message, which the tests inspect.
std::optional<MeterConfig> configOf(const QStringList& args, std::string& error) {
    std::vector<std::string> a;
    for (const QString& s : args)
        a.push_back(s.toStdString());
    const auto o = parseOptions(a, error);
    if (!o) return std::nullopt;
    return o->meter;
}

} // namespace

using kvtest::findingCodes;

// The first tests stop at the parsed configuration. The later ones build a meter from it and read
// it through the tool's decoder, so a fault is followed from its option text to the finding it
// causes.
class TestWiringFaults : public QObject {
    Q_OBJECT
  private slots:
    // Phase letters are accepted in either case and rotations with either sign. The refused rows
    // cover a missing, surplus or unknown argument, and a full turn of 360 degrees, which would
    // leave the currents where they were.
    void commandLine_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ct-reversed:B") << "ct-reversed:B" << true;
        QTest::newRow("ct-reversed:a") << "ct-reversed:a" << true;
        QTest::newRow("swap-currents:AB") << "swap-currents:AB" << true;
        QTest::newRow("missing-voltage:C") << "missing-voltage:C" << true;
        QTest::newRow("reverse-sequence") << "reverse-sequence" << true;
        QTest::newRow("rotate-currents:120") << "rotate-currents:120" << true;
        QTest::newRow("rotate-currents:-120") << "rotate-currents:-120" << true;
        QTest::newRow("no phase") << "ct-reversed" << false;
        QTest::newRow("phase D") << "ct-reversed:D" << false;
        QTest::newRow("two phases") << "missing-voltage:AB" << false;
        QTest::newRow("swap with itself") << "swap-currents:AA" << false;
        QTest::newRow("swap of one") << "swap-currents:A" << false;
        QTest::newRow("sequence with argument") << "reverse-sequence:1" << false;
        QTest::newRow("rotation 360") << "rotate-currents:360" << false;
        QTest::newRow("rotation not a number") << "rotate-currents:x" << false;
        QTest::newRow("rotation empty") << "rotate-currents:" << false;
        QTest::newRow("unknown") << "upside-down" << false;
    }
    void commandLine() {
        QFETCH(QString, fault);
        QFETCH(bool, valid);
        std::string error;
        const auto c = configOf({QStringLiteral("--wiring-fault"), fault}, error);
        QCOMPARE(c.has_value(), valid);
        // A refusal must name the option in its message. An accepted fault must also show up in
        // wiringFaults, so that text which parses but sets nothing fails the test.
        if (!valid)
            QVERIFY(error.find("--wiring-fault") != std::string::npos);
        else
            QVERIFY(c->wiringFaults.any());
    }

    // The last two columns count only for valid rows, since a refused command line yields no
    // configuration to compare them with.
    void habitsOnTheCommandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("clockwise");
        QTest::addColumn<bool>("arithmetic");
        QTest::newRow("defaults") << QStringList() << true << false << false;
        QTest::newRow("clockwise")
            << QStringList{"--angle-convention", "clockwise"} << true << true << false;
        QTest::newRow("counter-clockwise")
            << QStringList{"--angle-convention", "counter-clockwise"} << true << false << false;
        QTest::newRow("arithmetic")
            << QStringList{"--kva-sum", "arithmetic"} << true << false << true;
        QTest::newRow("vector") << QStringList{"--kva-sum", "vector"} << true << false << false;
        QTest::newRow("convention cw")
            << QStringList{"--angle-convention", "cw"} << false << false << false;
        QTest::newRow("kva sum") << QStringList{"--kva-sum", "sum"} << false << false << false;
    }
    void habitsOnTheCommandLine() {
        QFETCH(QStringList, args);
        QFETCH(bool, valid);
        QFETCH(bool, clockwise);
        QFETCH(bool, arithmetic);
        std::string error;
        const auto c = configOf(args, error);
        QCOMPARE(c.has_value(), valid);
        if (!valid) {
            // args[0] is the option name, which the message has to mention. The one row with an
            // empty list is valid and does not get here.
            QVERIFY2(error.find(args[0].toStdString()) != std::string::npos, error.c_str());
            return;
        }
        // Both habits are compared in every valid row, so an option that changed the other habit
        // as well would be caught.
        QCOMPARE(c->habits.clockwiseAngles, clockwise);
        QCOMPARE(c->habits.arithmeticKva, arithmetic);
    }

    // The upper-case letters after the colons are the help text's placeholders, P for a phase, PQ
    // for a pair and D for degrees, so the search is for the literal syntax and not for an
    // example.
    void helpNamesEveryFault() {
        const std::string help = helpText();
        for (const char* f : {"--wiring-fault", "ct-reversed:P", "swap-currents:PQ",
                              "missing-voltage:P", "reverse-sequence", "rotate-currents:D",
                              "--angle-convention", "--kva-sum", "--reported-wiring"})
            QVERIFY2(help.find(f) != std::string::npos, f);
    }

    // expected is compared as a whole list, so the order of the findings counts and an extra
    // finding fails the row just as a missing one does.
    void servedFaults_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("sequenceCode");
        const QString w = QStringLiteral("--wiring-fault");
        QTest::newRow("healthy") << QStringList() << QStringList() << 1;
        QTest::newRow("ct-reversed:B")
            << QStringList{w, "ct-reversed:B"} << QStringList{"ct-reversed:B"} << 1;
        QTest::newRow("swap-currents:AB")
            << QStringList{w, "swap-currents:AB"} << QStringList{"currents-swapped:AB"} << 1;
        // The finding names the pair in alphabetical order whichever way the option gave it, so CA
        // comes back as AC.
        QTest::newRow("swap-currents:CA")
            << QStringList{w, "swap-currents:CA"} << QStringList{"currents-swapped:AC"} << 1;
        QTest::newRow("missing-voltage:C")
            << QStringList{w, "missing-voltage:C"} << QStringList{"missing-voltage:C"} << 1;
        // Reversing the sequence changes both the angles and the sequence code the meter reports,
        // hence two findings and code 2. The next row forces the code back to 1, and only the
        // finding from the angles remains.
        QTest::newRow("reverse-sequence")
            << QStringList{w, "reverse-sequence"}
            << QStringList{"sequence-angles-cba", "sequence-code-cba"} << 2;
        QTest::newRow("reverse-sequence, code kept ABC")
            << QStringList{w, "reverse-sequence", "--phase-sequence", "1"}
            << QStringList{"sequence-angles-cba"} << 1;
        QTest::newRow("rotate-currents:120")
            << QStringList{w, "rotate-currents:120"} << QStringList{"currents-rotated:+120"} << 1;
        // Findings give a rotation as a signed angle: 240 - 360 = -120.
        QTest::newRow("rotate-currents:240")
            << QStringList{w, "rotate-currents:240"} << QStringList{"currents-rotated:-120"} << 1;
        QTest::newRow("two faults") << QStringList{w, "ct-reversed:A", w, "missing-voltage:B"}
                                    << QStringList{"ct-reversed:A", "missing-voltage:B"} << 1;
        // A meter that counts its angles clockwise, or adds up the phases' kVA.
        const QString cw = QStringLiteral("--angle-convention=clockwise");
        const QString sum = QStringLiteral("--kva-sum=arithmetic");
        // These rows repeat the faults under other reporting habits and expect the same findings,
        // so a habit must not be taken for a wiring fault or hide one. They also use the
        // option=value form, where the rows above pass two separate arguments.
        QTest::newRow("clockwise, healthy") << QStringList{cw} << QStringList() << 1;
        QTest::newRow("clockwise, ct-reversed:B")
            << QStringList{cw, w, "ct-reversed:B"} << QStringList{"ct-reversed:B"} << 1;
        QTest::newRow("clockwise, swap-currents:AB")
            << QStringList{cw, w, "swap-currents:AB"} << QStringList{"currents-swapped:AB"} << 1;
        QTest::newRow("clockwise, rotate-currents:120")
            << QStringList{cw, w, "rotate-currents:120"} << QStringList{"currents-rotated:+120"}
            << 1;
        QTest::newRow("clockwise, reverse-sequence")
            << QStringList{cw, w, "reverse-sequence"}
            << QStringList{"sequence-angles-cba", "sequence-code-cba"} << 2;
        QTest::newRow("clockwise, missing-voltage:C")
            << QStringList{cw, w, "missing-voltage:C"} << QStringList{"missing-voltage:C"} << 1;
        QTest::newRow("arithmetic kVA, healthy") << QStringList{sum} << QStringList() << 1;
        QTest::newRow("arithmetic kVA, ct-reversed:B")
            << QStringList{sum, w, "ct-reversed:B"} << QStringList{"ct-reversed:B"} << 1;
        QTest::newRow("arithmetic kVA, vector named")
            << QStringList{"--kva-sum", "vector", w, "ct-reversed:B"}
            << QStringList{"ct-reversed:B"} << 1;
        // Here the reported wiring differs from the one set, and this must be the only finding
        // although both habits are switched on as well.
        QTest::newRow("clockwise, arithmetic, set 3P4W, reports 3P3W 3CT")
            << QStringList{cw, sum, "--wiring-setting", "5", "--reported-wiring", "4"}
            << QStringList{"wiring-code"} << 1;
    }
    void servedFaults() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, expected);
        QFETCH(int, sequenceCode);
        std::string error;
        const auto config = configOf(args, error);
        QVERIFY2(config, error.c_str());
        MeterModel meter(*config, {1000, 1766059200});
        // Through half an hour of the values' slow swings (their periods are
        // 23 to 73 s), every 7 s.
        for (std::int64_t later = 0; later <= 1'800'000; later += 7'000) {
            // Both clocks are set from the start values and advance together: later = 7,000 adds
            // 7,000 ms to one and 7 s to the other. The steps are whole seconds, so the division
            // loses nothing.
            meter.advanceTo({1000 + later, 1766059200 + later / 1000});
            const auto v = kv::decodeMeterValues(simPassReadings(meter));
            QVERIFY(v);
            QCOMPARE(int(v->phaseSequenceCode), sequenceCode);
            // Findings are judged with the default limits, so a swing that crossed one of them
            // would change the list and fail the row.
            QCOMPARE(findingCodes(kv::wiringFindings(*v, kv::WiringLimits())), expected);
            const QList<kv::Finding> cross = kv::crossChecks(*v, kv::WiringLimits());
            // The faulty rows must pass this as well: a wiring fault alters what is measured, but
            // the served values still have to agree with each other. value(0) yields an empty
            // Finding for an empty list, so the message can be built even when there is nothing to
            // report.
            QVERIFY2(cross.isEmpty(),
                     qPrintable(cross.value(0).text + ' ' + cross.value(0).numbers));
        }
    }

    // The reversed phase counts its energy as received; the others deliver.
    void energiesFollowTheFault() {
        std::string error;
        const auto config =
            configOf({QStringLiteral("--wiring-fault"), QStringLiteral("ct-reversed:B")}, error);
        QVERIFY(config);
        MeterModel meter(*config, {0, 1766059200});
        const auto before = kv::decodeMeterValues(simPassReadings(meter));
        // One hour passes on both clocks, 3,600,000 ms and 3,600 s, so the growth in kWh equals
        // the mean power in kW.
        meter.advanceTo({3'600'000, 1766059200 + 3600});
        const auto after = kv::decodeMeterValues(simPassReadings(meter));
        // The energies are optional in the decoded values, so their presence is checked before
        // grew dereferences them.
        QVERIFY(before && after && before->phaseEnergy && after->phaseEnergy);
        // Only the growth is judged, which leaves the counters free to start above zero. Phases 0
        // to 2 are A to C; kind 0 is delivered and kind 1 received kWh, and kind 3 is leading
        // kvarh.
        const auto grew = [&](int phase, int kind) {
            return (*after->phaseEnergy)[phase][kind] - (*before->phaseEnergy)[phase][kind];
        };
        // The bound of 0.9 leaves room for the load to swing around 1 kW. The comparison with zero
        // can be exact because a counter that does not move gives the same number twice.
        QVERIFY(grew(1, 1) > 0.9 && grew(1, 0) == 0); // B: kWh- about 1 kWh in the hour
        QVERIFY(grew(0, 0) > 0.9 && grew(0, 1) == 0);
        QVERIFY(grew(2, 0) > 0.9 && grew(2, 1) == 0);
        QVERIFY(grew(1, 3) > 0 && grew(1, 2) == 0); // and its kvarh leading
        // The momentary values must agree with the counters: a phase that counts its energy as
        // received shows negative power and a negative power factor.
        QVERIFY(after->kW[1] < 0 && after->pf[1] < 0);
    }
};

QTEST_MAIN(TestWiringFaults)
#include "tst_wiring_faults.moc"
