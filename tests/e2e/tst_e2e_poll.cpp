// The window on line with the simulated meter over a pseudo-terminal: what the
// poll passes show and what they put on the wire.
#include "form_controls.h"
#include "main_form_internals.h"
#include "patience.h"
#include "sim_rig.h"
#include "ui/lockable_combo_box.h"

#include <QDateTime>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <cstring>

using kvtest::control;
using kvtest::number;
using kvtest::ReadRequest;
using kvtest::SimRig;
using kvtest::WireEntry;

namespace {

// The reads of one pass, in order, to the default address 15.
const ReadRequest kPass[] = {{15, 3, 4096, 100}, {15, 3, 4196, 50}, {15, 4, 4096, 20},
                             {15, 4, 4224, 90},  {15, 4, 4480, 22}, {15, 4, 4222, 2},
                             {15, 4, 4308, 30},  {15, 3, 4129, 2},  {15, 3, 17554, 2}};

// Register `i` (0-based) of a reply's data, high byte first.
quint16 reg(const QByteArray& data, int i) {
    return quint16(quint8(data[2 * i]) << 8 | quint8(data[2 * i + 1]));
}

// The float in registers i and i + 1, the low-order register first.
double floatAt(const QByteArray& data, int i) {
    const quint32 bits = quint32(reg(data, i + 1)) << 16 | reg(data, i);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QString fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

} // namespace

class TestE2ePoll : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void boxesShowTheMeter();
    void boxesShowTheLastPassOnTheWire();
    void passesFollowEachOtherOnTheWire();
    void silentMeterWithEmptyAddressBox();
};

void TestE2ePoll::init() {
    if (!SimRig::simAvailable()) QSKIP("the simulated meter has not been built");
}

void TestE2ePoll::boxesShowTheMeter() {
    SimRig rig;
    QVERIFY(rig.start());
    kv::MainForm& f = *rig.form;
    QVERIFY(rig.goOnLine());
    QVERIFY(rig.waitPasses(2));

    QVERIFY2(rig.messages.shown.empty(), qPrintable(rig.messages.texts().join(' ')));
    QVERIFY(f.isOnLine());
    QCOMPARE(control<QLineEdit>(f, "txt_Online")->text(), QStringLiteral("On Line"));
    for (int k = 0; k < 3; ++k) {
        const auto i = std::size_t(k);
        QVERIFY2(number(control<QLineEdit>(f, "txt_V_N", i)) > 225 &&
                     number(control<QLineEdit>(f, "txt_V_N", i)) < 235,
                 qPrintable(control<QLineEdit>(f, "txt_V_N", i)->text()));
        QVERIFY2(number(control<QLineEdit>(f, "txt_V_B", i)) > 390 &&
                     number(control<QLineEdit>(f, "txt_V_B", i)) < 407,
                 qPrintable(control<QLineEdit>(f, "txt_V_B", i)->text()));
        QVERIFY2(number(control<QLineEdit>(f, "txt_I_Result", i + 3)) > 4 &&
                     number(control<QLineEdit>(f, "txt_I_Result", i + 3)) < 7,
                 qPrintable(control<QLineEdit>(f, "txt_I_Result", i + 3)->text()));
    }
    QCOMPARE(control<QLineEdit>(f, "txt_V_N", 0)->text().section('.', 1).size(),
             5); // "0.00000"
    // The meter starts at 1206.5 kWh delivered and counts on slowly.
    QVERIFY2(number(control<QLineEdit>(f, "txt_kWh", 0)) >= 1206.5 &&
                 number(control<QLineEdit>(f, "txt_kWh", 0)) < 1207.5,
             qPrintable(control<QLineEdit>(f, "txt_kWh", 0)->text()));
    QCOMPARE(control<QLineEdit>(f, "txt_kWh", 0)->text().section('.', 1).size(),
             7); // "0.0000000"
    QVERIFY(number(control<QLineEdit>(f, "txt_kWh", 5)) >= 400.25 &&
            number(control<QLineEdit>(f, "txt_kWh", 5)) < 401);
    QVERIFY(number(control<QLineEdit>(f, "txtFrequency")) > 49 &&
            number(control<QLineEdit>(f, "txtFrequency")) < 51);
    QCOMPARE(control<QLineEdit>(f, "Text3")->text(), QStringLiteral("KV4870SN00012345"));
    const QDateTime meterClock = QDateTime::fromString(control<QLineEdit>(f, "Text5")->text(),
                                                       QStringLiteral("yyyy/M/d  H:m:s"));
    QVERIFY2(meterClock.isValid(), qPrintable(control<QLineEdit>(f, "Text5")->text()));
    QVERIFY2(std::abs(meterClock.secsTo(QDateTime::currentDateTime())) <= 5,
             qPrintable(control<QLineEdit>(f, "Text5")->text()));
    QCOMPARE(control<QLineEdit>(f, "txt_Wiring")->text(), QStringLiteral("3P4W"));
    QCOMPARE(control<QLineEdit>(f, "txt_Phasor")->text(), QStringLiteral("ABC"));
    QCOMPARE(control<QLineEdit>(f, "txt_PTRatio")->text(), QStringLiteral("1.0"));
    QCOMPARE(control<QLineEdit>(f, "txt_CTRatio")->text(), QStringLiteral("1.0"));
    QCOMPARE(control<QLineEdit>(f, "txtPTRatio2")->text(), QStringLiteral("1.0000"));
    QCOMPARE(control<QLineEdit>(f, "Text_LP_Data_Counter", 0)->text(), QStringLiteral("8"));
    QCOMPARE(control<QLineEdit>(f, "Text_Valid_int_num", 0)->text(), QStringLiteral("240"));

    // Live values move between passes.
    const QString voltage = control<QLineEdit>(f, "txt_V_N", 0)->text();
    const QString current = control<QLineEdit>(f, "txt_I_Result", 3)->text();
    QVERIFY(rig.waitPasses(2));
    QVERIFY(control<QLineEdit>(f, "txt_V_N", 0)->text() != voltage ||
            control<QLineEdit>(f, "txt_I_Result", 3)->text() != current);
    QVERIFY(f.isOnLine());
}

// Every box against the replies of the last pass, decoded here from the
// meter's wire log by the register map: a swapped column, phase or register
// would show another box's number.
void TestE2ePoll::boxesShowTheLastPassOnTheWire() {
    SimRig rig;
    QVERIFY(rig.start());
    kv::MainForm& f = *rig.form;
    QVERIFY(rig.goOnLine());
    QVERIFY(rig.waitPasses(3));
    // Between two passes: off line now, the boxes keep the last pass's values.
    QVERIFY(!kv::MainFormInternals::passRunning(f));
    control<QPushButton>(f, "On_Line")->click();
    QVERIFY(!f.isOnLine());

    std::vector<WireEntry> frames;
    for (const WireEntry& e : rig.wire())
        if (e.kind != WireEntry::Kind::Note) frames.push_back(e);
    const std::size_t n = std::size(kPass);
    QVERIFY(frames.size() >= 2 * n);
    // The log ends with the last pass: nine requests, each answered.
    std::vector<QByteArray> data;
    for (std::size_t k = 0; k < n; ++k) {
        const WireEntry& request = frames[frames.size() - 2 * n + 2 * k];
        const WireEntry& reply = frames[frames.size() - 2 * n + 2 * k + 1];
        QVERIFY(request.fromTool() && reply.toTool());
        QVERIFY(kvtest::readRequestOf(request.bytes) == kPass[k]);
        QCOMPARE(reply.bytes.size(), 5 + 2 * kPass[k].quantity);
        data.push_back(reply.bytes.mid(3, 2 * kPass[k].quantity));
    }
    const QByteArray& block = data[3];  // input registers 4224 ...
    const QByteArray& phases = data[6]; // input registers 4308 ...

    QStringList wrong;
    const auto expect = [&](const QLineEdit* box, const QString& text) {
        if (box->text() != text) wrong << box->objectName() + " " + box->text() + " != " + text;
    };
    for (int i = 0; i < 4; ++i) {
        const auto at = std::size_t(i);
        expect(control<QLineEdit>(f, "txt_V_N", at), fixed(floatAt(block, 0 + 2 * i), 5));
        expect(control<QLineEdit>(f, "txt_V_B", at), fixed(floatAt(block, 8 + 2 * i), 5));
        expect(control<QLineEdit>(f, "txt_I_Result", at + 3), fixed(floatAt(block, 16 + 2 * i), 5));
        expect(control<QLineEdit>(f, "txt_W_Result", at + 3), fixed(floatAt(block, 24 + 2 * i), 7));
        expect(control<QLineEdit>(f, "txt_Var_Result", at + 3),
               fixed(floatAt(block, 32 + 2 * i), 7));
        expect(control<QLineEdit>(f, "txt_VA_Result", at + 3),
               fixed(floatAt(block, 40 + 2 * i), 7));
        expect(control<QLineEdit>(f, "txt_PF_Result", at + 3),
               fixed(floatAt(block, 48 + 2 * i), 5));
    }
    for (int i = 0; i < 3; ++i) {
        expect(control<QLineEdit>(f, "txt_V_Angle", i), fixed(floatAt(block, 56 + 2 * i), 5));
        expect(control<QLineEdit>(f, "txt_I_Angle", i), fixed(floatAt(block, 62 + 2 * i), 5));
    }
    for (int j = 0; j < 5; ++j) {
        expect(control<QLineEdit>(f, "txt_kWh", j), fixed(floatAt(block, 70 + 2 * j), 7));
        expect(control<QLineEdit>(f, "txt_kWh", 20 + j),
               control<QLineEdit>(f, "txt_kWh", j)->text());
        for (int k = 0; k < 3; ++k)
            expect(control<QLineEdit>(f, "txt_kWh", 5 + 5 * k + j),
                   fixed(floatAt(phases, 6 * j + 2 * k), 7));
    }
    expect(control<QLineEdit>(f, "txtFrequency"), fixed(floatAt(data[5], 0), 2));
    expect(control<QLineEdit>(f, "txt_PTRatio"), fixed(reg(data[7], 0) / 10.0, 1));
    expect(control<QLineEdit>(f, "txt_CTRatio"), fixed(reg(data[7], 1), 1));
    expect(control<QLineEdit>(f, "txtPTRatio2"), fixed(floatAt(data[8], 0), 4));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("; ")));
    // The meter's phases differ, so a swap of phases would show.
    QVERIFY(control<QLineEdit>(f, "txt_V_N", 0)->text() !=
            control<QLineEdit>(f, "txt_V_N", 1)->text());
    QVERIFY(control<QLineEdit>(f, "txt_I_Result", 3)->text() !=
            control<QLineEdit>(f, "txt_I_Result", 4)->text());
    QVERIFY(control<QLineEdit>(f, "txt_kWh", 5)->text() !=
            control<QLineEdit>(f, "txt_kWh", 10)->text());
}

void TestE2ePoll::passesFollowEachOtherOnTheWire() {
    SimRig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.goOnLine());
    QVERIFY(rig.waitPasses(5));
    QVERIFY(rig.form->isOnLine());

    std::vector<WireEntry> frames;
    for (const WireEntry& e : rig.wire())
        if (e.kind != WireEntry::Kind::Note) frames.push_back(e);
    // Request/reply pairs from the first request on; the last pair may be open.
    QVERIFY(!frames.empty() && frames.front().fromTool());
    const std::size_t pairs = frames.size() / 2;
    QVERIFY(pairs >= 4 * std::size(kPass));

    // The silence before each request; the first reads of passes kept apart.
    std::vector<double> firstReads, withinPass;
    for (std::size_t k = 0; k < pairs; ++k) {
        const WireEntry& request = frames[2 * k];
        const WireEntry& reply = frames[2 * k + 1];
        const QByteArray at = QByteArray::number(qulonglong(k));
        QVERIFY2(request.fromTool() && reply.toTool(), at.constData());
        QVERIFY2(kvtest::readRequestOf(request.bytes) == kPass[k % std::size(kPass)],
                 (at + ": " + request.bytes.toHex(' ')).constData());
        QCOMPARE(reply.bytes.size(), 5 + 2 * kPass[k % std::size(kPass)].quantity);
        if (k == 0) continue;
        const WireEntry& before = frames[2 * k - 1];
        const double silence =
            request.ms - (before.ms + kvtest::frameMs(before.bytes.size(), 19200));
        (k % std::size(kPass) == 0 ? firstReads : withinPass).push_back(silence);
    }
    const auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    std::vector<double> all = firstReads;
    all.insert(all.end(), withinPass.begin(), withinPass.end());
    const auto [low, high] = std::minmax_element(all.begin(), all.end());
    const double tickMs = control<QTimer>(*rig.form, "Timer1Sec")->interval();
    qInfo("silence before a request: %.1f ms to %.1f ms; median %.1f ms before a pass, "
          "%.1f ms within one",
          *low, *high, median(firstReads), median(withinPass));
    // The line is silent at least 12 ms before every request.
    QVERIFY2(*low >= 12.0, QByteArray::number(*low).constData());
    // The next pass starts as soon as the last one ends, not at the regular
    // tick: no request waits a tick's length, and the first read of a pass
    // waits about as long as the others (medians, so that one late wake-up of
    // a loaded machine does not count; a pass waiting for a tick would add
    // half a tick on average).
    QVERIFY2(*high < tickMs, QByteArray::number(*high).constData());
    QVERIFY2(median(firstReads) < median(withinPass) + tickMs / 4,
             QByteArray::number(median(firstReads)).constData());
}

// The meter falls silent while the address box is empty (a refused entry
// empties it): the fifth failed attempt takes the tool off line, without the
// "No Address！" of the On Line press, and the reason stays in the status line.
void TestE2ePoll::silentMeterWithEmptyAddressBox() {
    SimRig rig;
    QVERIFY(rig.start());
    kv::MainForm& f = *rig.form;
    QVERIFY(rig.goOnLine());
    QVERIFY(rig.waitPasses(1));
    control<kv::LockableComboBox>(f, "Combo_Modbus_add_sel")->setEditText(QString());
    QVERIFY(rig.control("always\nfault silence\n"));

    QTRY_VERIFY_WITH_TIMEOUT(!f.isOnLine(), kvtest::kPatienceMs);
    QVERIFY2(rig.messages.shown.empty(), qPrintable(rig.messages.texts().join(' ')));
    QVERIFY(!rig.port.portOpen());
    QVERIFY(!control<QTimer>(f, "Timer1Sec")->isActive());
    QCOMPARE(control<QPushButton>(f, "On_Line")->text(), QStringLiteral("On Line"));
    QCOMPARE(control<QLineEdit>(f, "Text6")->text(),
             QStringLiteral("Communication Error! Retry 5 times!"));
    // The requests the silent meter struck: five attempts of one read.
    std::vector<QByteArray> struck;
    const std::vector<WireEntry> wire = rig.wire();
    for (std::size_t i = 0; i + 1 < wire.size(); ++i)
        if (wire[i].fromTool() && wire[i + 1].kind == WireEntry::Kind::Note)
            struck.push_back(wire[i].bytes);
    QCOMPARE(struck.size(), std::size_t(5));
    QVERIFY(std::all_of(struck.begin(), struck.end(),
                        [&](const QByteArray& b) { return b == struck[0]; }));
}

QTEST_MAIN(TestE2ePoll)
#include "tst_e2e_poll.moc"
