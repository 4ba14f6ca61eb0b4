// The window on line with the simulated meter over a pseudo-terminal: what the
// poll passes show and what they put on the wire.
#include "sim_rig.h"

#include <QDateTime>
#include <QLineEdit>
#include <QTest>
#include <algorithm>

using kvtest::number;
using kvtest::ReadRequest;
using kvtest::SimRig;
using kvtest::WireEntry;

namespace {

// The reads of one pass, in order, to the default address 15.
const ReadRequest kPass[] = {{15, 3, 4096, 100}, {15, 3, 4196, 50}, {15, 4, 4096, 20},
                             {15, 4, 4224, 90},  {15, 4, 4480, 22}, {15, 4, 4222, 2},
                             {15, 4, 4308, 30},  {15, 3, 4129, 2},  {15, 3, 17554, 2}};

} // namespace

class TestE2ePoll : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void boxesShowTheMeter();
    void passesFollowEachOtherOnTheWire();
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
    QVERIFY(f.Is_On_Line);
    QCOMPARE(f.txt_Online->text(), QStringLiteral("On Line"));
    for (int k = 0; k < 3; ++k) {
        const auto i = std::size_t(k);
        QVERIFY2(number(f.txt_V_N[i]) > 225 && number(f.txt_V_N[i]) < 235,
                 qPrintable(f.txt_V_N[i]->text()));
        QVERIFY2(number(f.txt_V_B[i]) > 390 && number(f.txt_V_B[i]) < 407,
                 qPrintable(f.txt_V_B[i]->text()));
        QVERIFY2(number(f.txt_I_Result[i + 3]) > 4 && number(f.txt_I_Result[i + 3]) < 7,
                 qPrintable(f.txt_I_Result[i + 3]->text()));
    }
    QCOMPARE(f.txt_V_N[0]->text().section('.', 1).size(), 5); // "0.00000"
    // The meter starts at 1206.5 kWh delivered and counts on slowly.
    QVERIFY2(number(f.txt_kWh[0]) >= 1206.5 && number(f.txt_kWh[0]) < 1207.5,
             qPrintable(f.txt_kWh[0]->text()));
    QCOMPARE(f.txt_kWh[0]->text().section('.', 1).size(), 7); // "0.0000000"
    QVERIFY(number(f.txt_kWh[5]) >= 400.25 && number(f.txt_kWh[5]) < 401);
    QVERIFY(number(f.txtFrequency) > 49 && number(f.txtFrequency) < 51);
    QCOMPARE(f.Text3->text(), QStringLiteral("KV4870SN00012345"));
    const QDateTime meterClock =
        QDateTime::fromString(f.Text5->text(), QStringLiteral("yyyy/M/d  H:m:s"));
    QVERIFY2(meterClock.isValid(), qPrintable(f.Text5->text()));
    QVERIFY2(std::abs(meterClock.secsTo(QDateTime::currentDateTime())) <= 5,
             qPrintable(f.Text5->text()));
    QCOMPARE(f.txt_Wiring->text(), QStringLiteral("3P4W"));
    QCOMPARE(f.txt_Phasor->text(), QStringLiteral("ABC"));
    QCOMPARE(f.txt_PTRatio->text(), QStringLiteral("1.0"));
    QCOMPARE(f.txt_CTRatio->text(), QStringLiteral("1.0"));
    QCOMPARE(f.txtPTRatio2->text(), QStringLiteral("1.0000"));
    QCOMPARE(f.Text_LP_Data_Counter[0]->text(), QStringLiteral("8"));
    QCOMPARE(f.Text_Valid_int_num[0]->text(), QStringLiteral("240"));

    // Live values move between passes.
    const QString voltage = f.txt_V_N[0]->text();
    const QString current = f.txt_I_Result[3]->text();
    QVERIFY(rig.waitPasses(2));
    QVERIFY(f.txt_V_N[0]->text() != voltage || f.txt_I_Result[3]->text() != current);
    QVERIFY(f.Is_On_Line);
}

void TestE2ePoll::passesFollowEachOtherOnTheWire() {
    SimRig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.goOnLine());
    QVERIFY(rig.waitPasses(5));
    QVERIFY(rig.form->Is_On_Line);

    std::vector<WireEntry> frames;
    for (const WireEntry& e : rig.wire())
        if (e.kind != WireEntry::Kind::Note) frames.push_back(e);
    // Request/reply pairs from the first request on; the last pair may be open.
    QVERIFY(!frames.empty() && frames.front().fromTool());
    const std::size_t pairs = frames.size() / 2;
    QVERIFY(pairs >= 4 * std::size(kPass));

    std::vector<double> silences;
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
        silences.push_back(request.ms - (before.ms + kvtest::frameMs(before.bytes.size(), 19200)));
    }
    // The line is silent at least 12 ms before every request, also before the
    // first read of a pass: the next pass starts at once, not at a later tick.
    // The upper bound is the poll wait plus the silence plus scheduling.
    const auto [low, high] = std::minmax_element(silences.begin(), silences.end());
    qInfo("silence before a request: %.1f ms to %.1f ms", *low, *high);
    QVERIFY2(*low >= 12.0, QByteArray::number(*low).constData());
    QVERIFY2(*high < 60.0, QByteArray::number(*high).constData());
}

QTEST_MAIN(TestE2ePoll)
#include "tst_e2e_poll.moc"
