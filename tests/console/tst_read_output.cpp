// The console's record of a pass and its four output formats.
#include "../polling/register_bytes.h"
#include "console/read_output.h"
#include "console/read_record.h"
#include "polling/meter_values.h"
#include "polling/poll_block_decode.h"

#include <QJsonDocument>
#include <QTest>

using namespace kv::console;

namespace {

// A field taken from a neighbouring slot of the block shows.
kv::PassReadings distinctPass() {
    kv::PassReadings pass;
    pass.pollBlock = kvtest::distinctFloatBlock(kv::kPollBlockBytes);
    // The 25 is the raw register value of the first PT ratio, which reads as 2.5 further down.
    kvtest::putReadsSixToNine(pass, 50.02, 25, 100, 3.5);
    pass.complete = true;
    return pass;
}

// The result points into r.fields, so the record has to outlive it and stay unchanged. An unknown
// key gives null, which the callers that look up computed keys check.
const ReadField* field(const ReadRecord& r, const QString& key) {
    for (const ReadField& f : r.fields)
        if (f.key == key) return &f;
    return nullptr;
}

// A record built by hand with one field for each case the formats treat differently: text, floats,
// a missing number, a NaN and an integer counter. The serial has to stay first, as tests change it
// through fields[0].
ReadRecord smallRecord() {
    ReadRecord r;
    // The 250 ms show whether a format keeps fractions of a second.
    r.at = QDateTime(QDate(2026, 12, 18), QTime(10, 0, 1, 250), Qt::UTC);
    r.complete = true;
    // The space, comma and equals sign in the serial each need escaping in an influx tag, and the
    // comma needs quotes in CSV. double(230.1f) is really 230.1000061..., yet the formats have to
    // print 230.1.
    r.fields = {{"serial", "Meter Serial", "", "SN 1,2=3", false, std::nullopt, false, false},
                {"voltage_n_a", "Voltage-N A", "V", "230.10000", true, double(230.1f), true},
                {"pf_a", "PF A", "", "0.95000", true, double(0.95f), true},
                {"frequency", "Frequency", "Hz", "", true, std::nullopt, true, false},
                {"kw_a", "kW A", "kW", "1.0000000", true, qQNaN(), true},
                {"lp1_data_counter", "Group1 Data Counter", "", "5", true, 5.0, false, true}};
    return r;
}

// Reply bytes of the IEEE single `bits`, low-order register first.
QByteArray floatBytes(std::uint32_t bits) {
    // Each register is sent high byte first, but the low register comes first: 0x4247F2B0 becomes
    // F2 B0 42 47.
    QByteArray b(4, '\0');
    b[0] = char(bits >> 8 & 0xFF);
    b[1] = char(bits & 0xFF);
    b[2] = char(bits >> 24);
    b[3] = char(bits >> 16 & 0xFF);
    return b;
}

// Gives the first match without its newline, or an empty array, which then fails the comparison in
// the caller.
QByteArray lineWith(const QByteArray& all, const QByteArray& start) {
    for (const QByteArray& line : all.split('\n'))
        if (line.startsWith(start)) return line;
    return {};
}

} // namespace

// The tests take two routes. Some build a record from a pass of raw reply bytes and compare it
// with the decoder's values, which checks the mapping from registers to keys and the handling of
// odd floats. The others format the small hand-made record and compare whole outputs byte for
// byte, which fixes punctuation, escaping and order.
class TstReadOutput : public QObject {
    Q_OBJECT
  private slots:
    void everyNumberIsTheMetersValueForItsKey();
    void aPassWithoutReadsHasEveryFieldEmpty();
    void machineFormatsCarryTheWireFloat_data();
    void machineFormatsCarryTheWireFloat();
    void jsonObject();
    void csvHeaderAndQuotedRow();
    void influxLineSkipsMissingAndNonFinite();
    void textLines();
};

// Decodes the same pass twice, once straight to meter values and once to a record, and compares
// them key by key. As the block's floats are distinct, a key wired to the wrong slot shows up as a
// wrong number.
void TstReadOutput::everyNumberIsTheMetersValueForItsKey() {
    const kv::PassReadings pass = distinctPass();
    const auto v = kv::decodeMeterValues(pass);
    QVERIFY(v);
    const ReadRecord r = readRecord(pass, QDateTime::currentDateTime());
    QVERIFY(r.complete);
    QStringList keys;
    for (const ReadField& f : r.fields)
        keys << f.key;
    // The set drops duplicates, so a repeated key makes it smaller than the list.
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()); // no key twice

    // A failed QVERIFY2 returns from the lambda only, so the failure is recorded and the remaining
    // keys are still checked.
    const auto check = [&](const QString& key, double expected) {
        const ReadField* f = field(r, key);
        QVERIFY2(f, qPrintable(key));
        // The text is rounded for display, hence the tolerance.
        QVERIFY2(qAbs(f->text.toDouble() - expected) < 1e-4,
                 qPrintable(key + ": " + f->text + " vs " + QString::number(expected)));
        // The machine formats' number is the meter's value itself, not the box's rounding.
        const auto exact = machineNumber(*f);
        QVERIFY2(exact, qPrintable(key));
        // Either match will do: a value that came from a float is printed with just enough digits
        // to give that float back, so 3.4545455 equals it as a float but not as a double.
        QVERIFY2(exact->toDouble() == expected || exact->toFloat() == float(expected),
                 qPrintable(key + ": " + *exact + " vs " + QString::number(expected, 'g', 17)));
    };
    const char* const phase[] = {"a", "b", "c"};
    const char* const four[] = {"a", "b", "c", "avg"};
    const char* const total[] = {"a", "b", "c", "total"};
    const char* const line[] = {"ab", "bc", "ca", "avg"};
    // The fourth element is an average for voltages, currents and power factor but a total for kW,
    // kvar and kVA, so the key lists differ while the index is shared.
    for (std::size_t i = 0; i < 4; ++i) {
        check(QString("voltage_n_%1").arg(four[i]), v->phaseVoltage[i]);
        check(QString("voltage_b_%1").arg(line[i]), v->lineVoltage[i]);
        check(QString("current_%1").arg(four[i]), v->current[i]);
        check(QString("kw_%1").arg(total[i]), v->kW[i]);
        check(QString("kvar_%1").arg(total[i]), v->kvar[i]);
        check(QString("kva_%1").arg(total[i]), v->kVA[i]);
        check(QString("pf_%1").arg(four[i]), v->pf[i]);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        check(QString("angle_v_%1").arg(phase[i]), v->voltageAngle[i]);
        check(QString("angle_i_%1").arg(phase[i]), v->currentAngle[i]);
    }
    const char* const energy[] = {"kwh_plus", "kwh_minus", "kvarh_plus", "kvarh_minus", "kvah"};
    // Runs parallel to `energy`: the same j picks the total and its phase values, for example
    // kwh_plus and kwh_deliver_a.
    const char* const rows[] = {"kwh_deliver", "kwh_receiver", "kvarh_lagging", "kvarh_leading",
                                "kvah"};
    for (std::size_t j = 0; j < 5; ++j) {
        check(energy[j], v->energy[j]);
        // phaseEnergy is indexed by phase first and kind second, the reverse of the order in the
        // key.
        for (std::size_t k = 0; k < 3; ++k)
            check(QString("%1_%2").arg(rows[j], phase[k]), (*v->phaseEnergy)[k][j]);
    }
    check("frequency", *v->frequency);
    check("pt_ratio1", *v->ptRatio);
    check("ct_ratio", *v->ctRatio);
    check("pt_ratio2", *v->ptRatio2);
    QCOMPARE(field(r, "frequency")->text, QString("50.02"));
    QCOMPARE(field(r, "pt_ratio1")->text, QString("2.5"));
    QCOMPARE(field(r, "kw_a")->unit, QString("kW"));
    QCOMPARE(field(r, "kvarh_leading_c")->name, QString("kVarh-Leading Phase C"));
}

void TstReadOutput::aPassWithoutReadsHasEveryFieldEmpty() {
    // Only its number of fields is used: an empty pass has to list as many fields as a full one,
    // so that CSV rows keep their columns.
    const ReadRecord full = readRecord(distinctPass(), QDateTime::currentDateTime());
    const ReadRecord r = readRecord(kv::PassReadings{}, QDateTime::currentDateTime());
    QVERIFY(!r.complete);
    QCOMPARE(r.fields.size(), full.fields.size());
    for (const ReadField& f : r.fields)
        QVERIFY2(f.text.isEmpty(), qPrintable(f.key));
    const QByteArray json = formatJson(r);
    // A missing number is null, not 0, and keeps its unit.
    QVERIFY(json.contains("\"voltage_n_a\":{\"value\":null,\"unit\":\"V\"}"));
}

// Each row gives the float's bit pattern, the number shared by the three machine formats and the
// line in the text format. An empty number means null in JSON, an empty CSV cell and no influx
// field at all.
void TstReadOutput::machineFormatsCarryTheWireFloat_data() {
    QTest::addColumn<bool>("ptRatio2"); // the float is PT ratio 2, else the frequency
    QTest::addColumn<quint32>("bits");
    QTest::addColumn<QByteArray>("number"); // json value, csv cell, influx field; empty: none
    QTest::addColumn<QByteArray>("textLine");
    QTest::newRow("49.987 Hz keeps its digits")
        << false << quint32(0x4247F2B0) << QByteArray("49.987")
        << QByteArray("Frequency                  49.99 Hz");
    // 380 / 110 = 3.4545..., printed with the digits a float needs by the machine formats and with
    // four decimals in the text.
    QTest::newRow("PT ratio 2 of 380:110") << true << quint32(0x405D1746) << QByteArray("3.4545455")
                                           << QByteArray("PT Ratio 2                 3.4545");
    // An exponent of all ones is NaN or infinity. The text names which of them the meter sent, so
    // it can't be mistaken for a missing reading.
    QTest::newRow("NaN frequency")
        << false << quint32(0x7FC00000) << QByteArray()
        << QByteArray("Frequency                  not a number (the meter sent NaN)");
    QTest::newRow("+inf frequency")
        << false << quint32(0x7F800000) << QByteArray()
        << QByteArray("Frequency                  not a number (the meter sent +inf)");
    QTest::newRow("-inf PT ratio 2")
        << true << quint32(0xFF800000) << QByteArray()
        << QByteArray("PT Ratio 2                 not a number (the meter sent -inf)");
    // The smallest float above zero, about 1.4e-45: one digit is enough to identify it, while two
    // decimals show 0.00.
    QTest::newRow("smallest subnormal") << false << quint32(0x00000001) << QByteArray("1e-45")
                                        << QByteArray("Frequency                  0.00 Hz");
}

void TstReadOutput::machineFormatsCarryTheWireFloat() {
    QFETCH(bool, ptRatio2);
    QFETCH(quint32, bits);
    QFETCH(QByteArray, number);
    QFETCH(QByteArray, textLine);
    kv::PassReadings pass = distinctPass();
    (ptRatio2 ? pass.ptRatio2 : pass.frequency) = floatBytes(bits);
    const ReadRecord r = readRecord(pass, QDateTime(QDate(2026, 12, 18), QTime(10, 0), Qt::UTC));
    const QByteArray key = ptRatio2 ? "pt_ratio2" : "frequency";

    const QByteArray json = formatJson(r);
    // The quote before the key and the comma after the number make this an exact match; 49.987
    // would not be found in 49.9870003.
    const QByteArray jsonValue =
        '"' + key + "\":{\"value\":" + (number.isEmpty() ? QByteArray("null") : number) + ',';
    QVERIFY2(json.contains(jsonValue), json.constData());
    // JSON has no NaN or infinity, so a bare nan in the output would make the whole object
    // unreadable.
    QVERIFY(QJsonDocument::fromJson(json).isObject());

    const QList<QByteArray> header = csvHeader(r).trimmed().split(',');
    const QList<QByteArray> row = csvRow(r).trimmed().split(',');
    // Compared before the cell is looked up, because the column found in the header is used as an
    // index into the row.
    QCOMPARE(row.size(), header.size());
    QCOMPARE(row[header.indexOf(key)], number);

    const QByteArray influx = formatInflux(r);
    // The comma before the key keeps it from matching the end of a longer one. The comma after the
    // number requires another field to follow.
    if (number.isEmpty())
        QVERIFY2(!influx.contains(',' + key + '='), influx.constData());
    else
        QVERIFY2(influx.contains(',' + key + '=' + number + ','), influx.constData());

    // The space after the name is part of the search, so a line with the bare name and no value
    // would not match.
    QCOMPARE(lineWith(formatText(r), ptRatio2 ? "PT Ratio 2 " : "Frequency "), textLine);
}

// The serial stands beside "values", not in it. The missing frequency and the NaN kw_a both become
// null, and the counter is written as 5 without decimals.
void TstReadOutput::jsonObject() {
    QCOMPARE(formatJson(smallRecord()),
             QByteArray("{\"time\":\"2026-12-18T10:00:01.250Z\",\"complete\":true,\"serial\":\"SN "
                        "1,2=3\",\"values\":{\"voltage_n_a\":{\"value\":230.1,\"unit\":\"V\"},"
                        "\"pf_a\":{\"value\":0.95,\"unit\":\"\"},\"frequency\":{\"value\":null,"
                        "\"unit\":\"Hz\"},\"kw_a\":{\"value\":null,\"unit\":\"kW\"},"
                        "\"lp1_data_counter\":{\"value\":5,\"unit\":\"\"}}}\n"));
}

// "0.95,,,5" shows the missing frequency and the NaN kw_a as empty cells, so the counter stays
// under its heading. A quote inside a cell is doubled, as CSV readers expect.
void TstReadOutput::csvHeaderAndQuotedRow() {
    const ReadRecord r = smallRecord();
    QCOMPARE(csvHeader(r), QByteArray("time,complete,serial,voltage_n_a,pf_a,frequency,kw_a,"
                                      "lp1_data_counter\n"));
    QCOMPARE(csvRow(r), QByteArray("2026-12-18T10:00:01.250Z,1,\"SN 1,2=3\",230.1,0.95,,,5\n"));
    ReadRecord quoted = r;
    quoted.fields[0].text = "say \"hi\"";
    QVERIFY(csvRow(quoted).contains(",\"say \"\"hi\"\"\","));
}

// The counter's 5i marks an integer field, and the time is in nanoseconds: 1797588001 s and 250
// ms. `complete` leads the fields, so the line has at least one even when no reading can be
// written.
void TstReadOutput::influxLineSkipsMissingAndNonFinite() {
    QCOMPARE(formatInflux(smallRecord()),
             QByteArray("kv4870,serial=SN\\ 1\\,2\\=3 complete=true,voltage_n_a=230.1,"
                        "pf_a=0.95,lp1_data_counter=5i 1797588001250000000\n"));
    ReadRecord noSerial = smallRecord();
    // Line protocol allows no empty tag value, so without a serial the whole tag goes, together
    // with its comma.
    noSerial.fields[0].text.clear();
    noSerial.complete = false;
    QVERIFY(formatInflux(noSerial).startsWith("kv4870 complete=false,"));
}

// Values start in one column after the padded names. A missing value leaves the bare name without
// trailing spaces, a NaN is spelled out, and the empty line at the end separates one pass from the
// next.
void TstReadOutput::textLines() {
    QCOMPARE(formatText(smallRecord()), QByteArray("Meter Serial               SN 1,2=3\n"
                                                   "Voltage-N A                230.10000 V\n"
                                                   "PF A                       0.95000\n"
                                                   "Frequency\n"
                                                   "kW A                       not a number (the "
                                                   "meter sent NaN)\n"
                                                   "Group1 Data Counter        5\n"
                                                   "\n"));
}

QTEST_GUILESS_MAIN(TstReadOutput)
#include "tst_read_output.moc"
