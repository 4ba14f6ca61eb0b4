// The phasor diagram's model: six arrows with their angles, magnitudes and
// tips on the unit circle, voltages and currents each on a round scale.
#include "commissioning/wiring_phasors.h"
#include "installation.h"

#include <QTest>
#include <cmath>

// Feeds simulated installations through kvtest::meterValues into kv::phasorDiagram and checks the
// six arrows that come back. Vectors 0 to 2 are the voltages and 3 to 5 the currents; each tip
// lies at value over scale from the centre, with one scale per group. Two slots compare a changed
// installation with an unchanged one instead of with fixed numbers. Every slot builds its own
// input, so none depends on another having run.
class TestWiringPhasors : public QObject {
    Q_OBJECT
  private slots:
    // A value exactly on a step keeps it (400 stays 400) and anything above moves to the next (401
    // gives 500), so an arrow never passes the circle. Zero, negative and NaN fall back to 1,
    // which keeps the later division defined.
    void roundScales_data() {
        QTest::addColumn<double>("largest");
        QTest::addColumn<double>("scale");
        QTest::newRow("230 V") << 230.0 << 250.0;
        QTest::newRow("5.2 A") << 5.2 << 6.0;
        QTest::newRow("exactly 400") << 400.0 << 400.0;
        QTest::newRow("401") << 401.0 << 500.0;
        QTest::newRow("63.5 kV") << 63500.0 << 80000.0;
        QTest::newRow("0.012 A") << 0.012 << 0.015;
        QTest::newRow("9.1") << 9.1 << 10.0;
        QTest::newRow("nothing") << 0.0 << 1.0;
        QTest::newRow("negative") << -3.0 << 1.0;
        QTest::newRow("not a number") << std::nan("") << 1.0;
    }
    void roundScales() {
        QFETCH(double, largest);
        QFETCH(double, scale);
        QCOMPARE(kv::roundScale(largest), scale);
    }

    void arrowsFollowTheValues() {
        kvtest::Installation in;
        in.u = {230, 225, 200};
        in.i = {5.2, 3.0, 0};
        in.iAngle = {330, 200, 0};
        const kv::PhasorDiagram d = kv::phasorDiagram(kvtest::meterValues(in));
        QCOMPARE(d.voltageScale, 250.0);
        QCOMPARE(d.currentScale, 6.0);
        const char* labels[] = {"Va", "Vb", "Vc", "Ia", "Ib", "Ic"};
        const double angles[] = {0, 240, 120, 330, 200, 0};
        // Each length is value over its group's scale: 230 / 250 = 0.92, 225 / 250 = 0.9, 3.0 / 6
        // = 0.5.
        const double lengths[] = {230 / 250.0, 225 / 250.0, 200 / 250.0, 5.2 / 6, 3.0 / 6, 0};
        for (int k = 0; k < 6; ++k) {
            const kv::Phasor& p = d.vectors[k];
            QCOMPARE(p.label, QString::fromLatin1(labels[k]));
            QCOMPARE(p.current, k >= 3);
            QCOMPARE(p.angle, angles[k]);
            // The magnitude stays in volts or amperes; only the tip is scaled.
            QCOMPARE(p.magnitude, k < 3 ? in.u[k] : in.i[k - 3]);
            QVERIFY(std::abs(std::hypot(p.x, p.y) - lengths[k]) < 1e-12);
        }
        // Counter-clockwise: Vb at 240° points down and to the left.
        QVERIFY(std::abs(d.vectors[1].x - 0.9 * -0.5) < 1e-12);
        // y counts upwards here: 0.9 · sin 240° is about -0.779, so a tip below the centre is
        // negative.
        QVERIFY(std::abs(d.vectors[1].y - 0.9 * -std::sqrt(3.0) / 2) < 1e-12);
        // Ia 30° behind Va: right and below.
        QVERIFY(d.vectors[3].x > 0 && d.vectors[3].y < 0);
    }

    void reversedCtPointsTheOtherWay() {
        kvtest::Installation in;
        const kv::PhasorDiagram healthy = kv::phasorDiagram(kvtest::meterValues(in));
        in.iAngle[1] += 180;
        const kv::PhasorDiagram reversed = kv::phasorDiagram(kvtest::meterValues(in));
        // Half a turn negates both coordinates, so the old and new tips of Ib must add up to zero.
        QVERIFY(std::abs(reversed.vectors[4].x + healthy.vectors[4].x) < 1e-12);
        QVERIFY(std::abs(reversed.vectors[4].y + healthy.vectors[4].y) < 1e-12);
        for (int k : {0, 1, 2, 3, 5}) {
            QCOMPARE(reversed.vectors[k].x, healthy.vectors[k].x);
            QCOMPARE(reversed.vectors[k].y, healthy.vectors[k].y);
        }
    }

    // A meter that counts clockwise: drawn the same way as the other, its
    // lagging current behind its voltage; the labels keep its own angles.
    void clockwiseMeterIsDrawnLagging() {
        kvtest::Installation in;
        const kv::PhasorDiagram ccw = kv::phasorDiagram(kvtest::meterValues(in));
        in.clockwise = true;
        const kv::MeterValues v = kvtest::meterValues(in);
        QVERIFY(std::abs(v.currentAngle[0] - 25.8419) < 1e-9); // Ia at +26°, lagging
        // Without the convention argument the same values would be drawn mirrored about the
        // horizontal axis, with Ia above Va.
        const kv::PhasorDiagram cw = kv::phasorDiagram(v, kv::AngleConvention::Clockwise);
        QCOMPARE(cw.convention, kv::AngleConvention::Clockwise);
        for (int k = 0; k < 6; ++k) {
            QVERIFY(std::abs(cw.vectors[k].x - ccw.vectors[k].x) < 1e-9);
            QVERIFY(std::abs(cw.vectors[k].y - ccw.vectors[k].y) < 1e-9);
        }
        // The label keeps the meter's +25.8419° although the tip is drawn at -25.8419°.
        QCOMPARE(cw.vectors[3].angle, v.currentAngle[0]);
        QVERIFY(cw.vectors[3].y < 0); // below Va: lagging
    }

    void missingArrowsAreNamed() {
        kvtest::Installation in;
        in.u[2] = 0;
        in.i[2] = 0;
        const kv::PhasorDiagram d = kv::phasorDiagram(kvtest::meterValues(in));
        QCOMPARE(kv::missingPhasorsText(d), QStringLiteral("Vc, Ic"));
        QVERIFY(d.vectors[2].missing() && !d.vectors[1].missing());
        QCOMPARE(kv::missingPhasorsText(kv::phasorDiagram(kvtest::meterValues({}))), QString());
    }

    void nothingMeasuredStaysAtTheCentre() {
        const kv::PhasorDiagram d = kv::phasorDiagram(kv::MeterValues{});
        for (const kv::Phasor& p : d.vectors) {
            // A scale of 0 would make this 0 / 0, and the NaN would not compare equal to 0.
            QCOMPARE(p.x, 0.0);
            QCOMPARE(p.y, 0.0);
        }
        QCOMPARE(d.voltageScale, 1.0);
    }
};

QTEST_MAIN(TestWiringPhasors)
#include "tst_wiring_phasors.moc"
