// The record of a pass and its four output formats.
#include "../polling/register_bytes.h"
#include "meter/meter_values.h"
#include "polling/poll_block_decode.h"
#include "records/read_output.h"
#include "records/read_record.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace kv;

namespace {

// A field taken from a neighbouring slot of the block shows.
kv::PassReadings distinctPass() {
    kv::PassReadings pass;
    pass.pollBlock = kvtest::distinctFloatBlock(kv::kPollBlockBytes);
    // In the checks below 50.02 appears as the frequency, 25 as a PT ratio 1 of 2.5 (the meter
    // keeps tenths) and 100 as the CT ratio.
    kvtest::putReadsSixToNine(pass, 50.02, 25, 100, 3.5);
    pass.complete = true;
    return pass;
}

// The pointer leads into r.fields, so it holds only while the record lives and its list is
// unchanged. An unknown key gives nullptr.
const ReadField* field(const ReadRecord& r, const QString& key) {
    for (const ReadField& f : r.fields)
        if (f.key == key) return &f;
    return nullptr;
}

// One field for each case the formatters treat differently: a text holding a blank, a comma and an
// equals sign, floats whose box text has trailing zeros, a number that was not read (empty text,
// no value), a NaN, and a whole-number counter.
ReadRecord smallRecord() {
    ReadRecord r;
    // The 250 ms are there to show that the time keeps its milliseconds; UTC makes the expected
    // text independent of the machine's time zone.
    r.at = QDateTime(QDate(2026, 12, 18), QTime(10, 0, 1, 250), Qt::UTC);
    r.complete = true;
    const QString none;
    r.fields = {
        {"serial", "Meter Serial", "", "SN 1,2=3", false, std::nullopt, false, false, none},
        {"voltage_n_a", "Voltage-N A", "V", "230.10000", true, double(230.1f), true, false, none},
        {"pf_a", "PF A", "", "0.95000", true, double(0.95f), true, false, none},
        {"frequency", "Frequency", "Hz", "", true, std::nullopt, true, false, none},
        {"kw_a", "kW A", "kW", "1.0000000", true, qQNaN(), true, false, none},
        {"lp1_data_counter", "Group1 Data Counter", "", "5", true, 5.0, false, true, none}};
    return r;
}

// Reply bytes of the IEEE single `bits`, low-order register first.
QByteArray floatBytes(std::uint32_t bits) {
    // The two registers are swapped, but the bytes within each stay high first: 0x4247F2B0 becomes
    // F2 B0 42 47.
    QByteArray b(4, '\0');
    b[0] = char(bits >> 8 & 0xFF);
    b[1] = char(bits & 0xFF);
    b[2] = char(bits >> 24);
    b[3] = char(bits >> 16 & 0xFF);
    return b;
}

// Returns the first line with that start, or an empty array, which then fails the caller's
// comparison.
QByteArray lineWith(const QByteArray& all, const QByteArray& start) {
    for (const QByteArray& line : all.split('\n'))
        if (line.startsWith(start)) return line;
    return {};
}

} // namespace

// Tests the path from a pass to printed bytes: readRecord turns raw reply bytes into a list of
// fields, and the formatters print that list as text, JSON, CSV or an InfluxDB line. Tests of the
// decoding start from distinctPass and go through readRecord; tests of pure formatting start from
// the hand-made smallRecord, so a decoding error cannot disturb them.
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
    void influxEscapesEveryCharacterItMust_data();
    void influxEscapesEveryCharacterItMust();
    void meterClockInTheMachineFormats();
    void keysAndColumnsAreTheDocumentedList();
};

void TstReadOutput::everyNumberIsTheMetersValueForItsKey() {
    const kv::PassReadings pass = distinctPass();
    // Each expected number read here from the bytes where the meter keeps it.
    const auto at = [](const QByteArray& bytes, qsizetype first) {
        // The cast keeps bytes above 0x7F from turning negative where char is signed.
        const auto u = [&](qsizetype i) { return std::uint8_t(bytes[first + i]); };
        return kv::Regs_to_Float({u(0), u(1), u(2), u(3)});
    };
    const QByteArray& block = pass.pollBlock;
    const ReadRecord r = readRecord(pass, QDateTime::currentDateTime());
    QVERIFY(r.complete);
    QStringList keys;
    for (const ReadField& f : r.fields)
        keys << f.key;
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()); // no key twice

    // Compares one field twice: its display text within a tolerance, because that text is rounded,
    // and its machine number exactly.
    const auto check = [&](const QString& key, double expected) {
        const ReadField* f = field(r, key);
        QVERIFY2(f, qPrintable(key));
        QVERIFY2(qAbs(f->text.toDouble() - expected) < 1e-4,
                 qPrintable(key + ": " + f->text + " vs " + QString::number(expected)));
        // The machine formats' number is the meter's value itself, not the box's rounding.
        const auto exact = machineNumber(*f);
        QVERIFY2(exact, qPrintable(key));
        // The machine number is a short decimal that reads back as the same float, not as the same
        // double: "49.987" as a double differs from the float's 49.98699951171875, but as a float
        // it is equal. Values such as 2.5 already match as doubles.
        QVERIFY2(exact->toDouble() == expected || exact->toFloat() == float(expected),
                 qPrintable(key + ": " + *exact + " vs " + QString::number(expected, 'g', 17)));
    };
    const char* const phase[] = {"a", "b", "c"};
    // The fourth slot of a group is an average for voltage, current and power factor, but a total
    // for the three powers.
    const char* const four[] = {"a", "b", "c", "avg"};
    const char* const total[] = {"a", "b", "c", "total"};
    const char* const line[] = {"ab", "bc", "ca", "avg"};
    // Seven groups of four floats lie back to back from byte 340, so each base is 16 above the one
    // before. kw_total, with i = 3, is read at 388 + 12 = 400.
    for (std::size_t i = 0; i < 4; ++i) {
        check(QString("voltage_n_%1").arg(four[i]), at(block, 340 + 4 * qsizetype(i)));
        check(QString("voltage_b_%1").arg(line[i]), at(block, 356 + 4 * qsizetype(i)));
        check(QString("current_%1").arg(four[i]), at(block, 372 + 4 * qsizetype(i)));
        check(QString("kw_%1").arg(total[i]), at(block, 388 + 4 * qsizetype(i)));
        check(QString("kvar_%1").arg(total[i]), at(block, 404 + 4 * qsizetype(i)));
        check(QString("kva_%1").arg(total[i]), at(block, 420 + 4 * qsizetype(i)));
        check(QString("pf_%1").arg(four[i]), at(block, 436 + 4 * qsizetype(i)));
    }
    // The angles have no fourth value, so these groups are 12 bytes long and end at byte 475. The
    // energies start at 480; the wiring code at byte 477 lies in between.
    for (std::size_t i = 0; i < 3; ++i) {
        check(QString("angle_v_%1").arg(phase[i]), at(block, 452 + 4 * qsizetype(i)));
        check(QString("angle_i_%1").arg(phase[i]), at(block, 464 + 4 * qsizetype(i)));
    }
    // The two lists run in parallel: entry j names a total in the poll block and the row of its
    // three phases in the separate phase-energy reply.
    const char* const energy[] = {"kwh_plus", "kwh_minus", "kvarh_plus", "kvarh_minus", "kvah"};
    const char* const rows[] = {"kwh_deliver", "kwh_receiver", "kvarh_lagging", "kvarh_leading",
                                "kvah"};
    for (std::size_t j = 0; j < 5; ++j) {
        check(energy[j], at(block, 480 + 4 * qsizetype(j)));
        // A row is three floats, 12 bytes: kvarh_leading_c has j = 3 and k = 2 and is read at 36 +
        // 8 = 44.
        for (std::size_t k = 0; k < 3; ++k)
            check(QString("%1_%2").arg(rows[j], phase[k]),
                  at(pass.phaseEnergy, qsizetype(12 * j + 4 * k)));
    }
    check("frequency", at(pass.frequency, 0));
    check("pt_ratio1", 2.5);
    check("ct_ratio", 100);
    check("pt_ratio2", at(pass.ptRatio2, 0));
    QCOMPARE(field(r, "frequency")->text, QString("50.02"));
    QCOMPARE(field(r, "pt_ratio1")->text, QString("2.5"));
    QCOMPARE(field(r, "kw_a")->unit, QString("kW"));
    QCOMPARE(field(r, "kvarh_leading_c")->name, QString("kVarh-Leading Phase C"));
}

void TstReadOutput::aPassWithoutReadsHasEveryFieldEmpty() {
    const ReadRecord full = readRecord(distinctPass(), QDateTime::currentDateTime());
    const ReadRecord r = readRecord(kv::PassReadings{}, QDateTime::currentDateTime());
    QVERIFY(!r.complete);
    // A pass without any reply still yields the full list of fields, so the CSV columns do not
    // shift between a good pass and a failed one.
    QCOMPARE(r.fields.size(), full.fields.size());
    for (const ReadField& f : r.fields)
        QVERIFY2(f.text.isEmpty(), qPrintable(f.key));
    const QByteArray json = formatJson(r);
    // A missing number keeps its key and unit; only the value becomes null.
    QVERIFY(json.contains("\"voltage_n_a\":{\"value\":null,\"unit\":\"V\"}"));
}

void TstReadOutput::machineFormatsCarryTheWireFloat_data() {
    QTest::addColumn<bool>("ptRatio2"); // the float is PT ratio 2, else the frequency
    QTest::addColumn<quint32>("bits");
    QTest::addColumn<QByteArray>("number"); // json value, csv cell, influx field; empty: none
    QTest::addColumn<QByteArray>("textLine");
    // The text line rounds to two decimals, while the machine formats keep what the float can tell
    // apart.
    QTest::newRow("49.987 Hz keeps its digits")
        << false << quint32(0x4247F2B0) << QByteArray("49.987")
        << QByteArray("Frequency                  49.99 Hz");
    // 380 / 110 is 3.454545...; 3.4545455 is the short decimal that reads back as this float, and
    // the text line stops at four decimals.
    QTest::newRow("PT ratio 2 of 380:110") << true << quint32(0x405D1746) << QByteArray("3.4545455")
                                           << QByteArray("PT Ratio 2                 3.4545");
    QTest::newRow("NaN frequency")
        << false << quint32(0x7FC00000) << QByteArray()
        << QByteArray("Frequency                  not a number (the meter sent NaN)");
    QTest::newRow("+inf frequency")
        << false << quint32(0x7F800000) << QByteArray()
        << QByteArray("Frequency                  not a number (the meter sent +inf)");
    QTest::newRow("-inf PT ratio 2")
        << true << quint32(0xFF800000) << QByteArray()
        << QByteArray("PT Ratio 2                 not a number (the meter sent -inf)");
    // Tiny but finite, so it must be printed as a number and not be treated like NaN; at two
    // decimals the text line shows 0.00.
    QTest::newRow("smallest subnormal") << false << quint32(0x00000001) << QByteArray("1e-45")
                                        << QByteArray("Frequency                  0.00 Hz");
}

void TstReadOutput::machineFormatsCarryTheWireFloat() {
    QFETCH(bool, ptRatio2);
    QFETCH(quint32, bits);
    QFETCH(QByteArray, number);
    QFETCH(QByteArray, textLine);
    // Only the one reading under test is replaced; the rest stays valid, so the fields around it
    // are printed as usual.
    kv::PassReadings pass = distinctPass();
    (ptRatio2 ? pass.ptRatio2 : pass.frequency) = floatBytes(bits);
    const ReadRecord r = readRecord(pass, QDateTime(QDate(2026, 12, 18), QTime(10, 0), Qt::UTC));
    const QByteArray key = ptRatio2 ? "pt_ratio2" : "frequency";

    // The comma closing the expected piece pins the end of the number, so extra digits would not
    // pass.
    const QByteArray json = formatJson(r);
    const QByteArray jsonValue =
        '"' + key + "\":{\"value\":" + (number.isEmpty() ? QByteArray("null") : number) + ',';
    QVERIFY2(json.contains(jsonValue), json.constData());
    QVERIFY(QJsonDocument::fromJson(json).isObject());

    const QList<QByteArray> header = csvHeader(r).trimmed().split(',');
    const QList<QByteArray> row = csvRow(r).trimmed().split(',');
    // Splitting at commas is enough while no cell holds one; a quoted comma would make the counts
    // differ here.
    QCOMPARE(row.size(), header.size());
    QCOMPARE(row[header.indexOf(key)], number);

    const QByteArray influx = formatInflux(r);
    // Line protocol has no null, so a value that is missing or not finite has to leave out its key
    // as well. The comma expected after a present value is there because neither key is the last
    // field.
    if (number.isEmpty())
        QVERIFY2(!influx.contains(',' + key + '='), influx.constData());
    else
        QVERIFY2(influx.contains(',' + key + '=' + number + ','), influx.constData());

    // The blank at the end of each label keeps a longer label with the same beginning from
    // matching.
    QCOMPARE(lineWith(formatText(r), ptRatio2 ? "PT Ratio 2 " : "Frequency "), textLine);
}

void TstReadOutput::jsonObject() {
    // JSON has no NaN, so the unread frequency and the NaN kW A both become null. The serial is
    // text and stands beside "values", not in it.
    QCOMPARE(formatJson(smallRecord()),
             QByteArray("{\"time\":\"2026-12-18T10:00:01.250Z\",\"complete\":true,\"serial\":\"SN "
                        "1,2=3\",\"values\":{\"voltage_n_a\":{\"value\":230.1,\"unit\":\"V\"},"
                        "\"pf_a\":{\"value\":0.95,\"unit\":\"\"},\"frequency\":{\"value\":null,"
                        "\"unit\":\"Hz\"},\"kw_a\":{\"value\":null,\"unit\":\"kW\"},"
                        "\"lp1_data_counter\":{\"value\":5,\"unit\":\"\"}}}\n"));
}

void TstReadOutput::csvHeaderAndQuotedRow() {
    const ReadRecord r = smallRecord();
    QCOMPARE(csvHeader(r), QByteArray("time,complete,serial,voltage_n_a,pf_a,frequency,kw_a,"
                                      "lp1_data_counter\n"));
    // The serial is quoted for its comma. The missing frequency and the NaN each leave an empty
    // cell, hence the three commas before the 5.
    QCOMPARE(csvRow(r), QByteArray("2026-12-18T10:00:01.250Z,1,\"SN 1,2=3\",230.1,0.95,,,5\n"));
    ReadRecord quoted = r;
    // This serial has no comma, so the quote marks alone must cause the quoting, and each one
    // inside is doubled.
    quoted.fields[0].text = "say \"hi\"";
    QVERIFY(csvRow(quoted).contains(",\"say \"\"hi\"\"\","));
}

void TstReadOutput::influxLineSkipsMissingAndNonFinite() {
    // The counter gets the suffix i, which marks an integer in line protocol. The time is in
    // nanoseconds: 1797588001.250 s gives 1797588001250000000.
    QCOMPARE(formatInflux(smallRecord()),
             QByteArray("kv4870,serial=SN\\ 1\\,2\\=3 complete=true,voltage_n_a=230.1,"
                        "pf_a=0.95,lp1_data_counter=5i 1797588001250000000\n"));
    // An empty tag value is not allowed in line protocol, so without a serial the tag goes
    // together with its comma. The complete field is still written, which keeps the line valid,
    // since a line needs at least one field.
    ReadRecord noSerial = smallRecord();
    noSerial.fields[0].text.clear();
    noSerial.complete = false;
    QVERIFY(formatInflux(noSerial).startsWith("kv4870 complete=false,"));
}

void TstReadOutput::textLines() {
    // Labels are padded to 27 characters. A line without a value ends right after its label,
    // without padding; a field without a unit has no blank at the end; an empty line closes the
    // pass.
    QCOMPARE(formatText(smallRecord()), QByteArray("Meter Serial               SN 1,2=3\n"
                                                   "Voltage-N A                230.10000 V\n"
                                                   "PF A                       0.95000\n"
                                                   "Frequency\n"
                                                   "kW A                       not a number (the "
                                                   "meter sent NaN)\n"
                                                   "Group1 Data Counter        5\n"
                                                   "\n"));
}

// The serial tag and the string fields as InfluxDB must read them back.
void TstReadOutput::influxEscapesEveryCharacterItMust_data() {
    // The same characters go through two sets of rules. A tag value escapes blank, comma and
    // equals sign; a quoted string field escapes only the quote mark and the backslash.
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("wiring");
    QTest::addColumn<QByteArray>("tag");   // after "kv4870,serial="
    QTest::addColumn<QByteArray>("field"); // after ",wiring="
    QTest::newRow("plain") << "SN1"
                           << "3P4W" << QByteArray("SN1") << QByteArray("\"3P4W\"");
    QTest::newRow("space") << "SN 1"
                           << "3P3W 2CT" << QByteArray("SN\\ 1") << QByteArray("\"3P3W 2CT\"");
    QTest::newRow("comma") << "a,b"
                           << "x,y" << QByteArray("a\\,b") << QByteArray("\"x,y\"");
    QTest::newRow("equals") << "a=b"
                            << "x=y" << QByteArray("a\\=b") << QByteArray("\"x=y\"");
    // In C++ source each backslash is written twice: the tag keeps its single backslash, and the
    // field doubles it.
    QTest::newRow("backslash, once") << "a\\b"
                                     << "x\\y" << QByteArray("a\\b") << QByteArray("\"x\\\\y\"");
    QTest::newRow("quote") << "a\"b"
                           << "x\"y" << QByteArray("a\"b") << QByteArray("\"x\\\"y\"");
    QTest::newRow("all of them") << "a b,c=d\\e\"f"
                                 << "p q,r=s\\t\"u" << QByteArray("a\\ b\\,c\\=d\\e\"f")
                                 << QByteArray("\"p q,r=s\\\\t\\\"u\"");
    // A line break would end the record early, so it becomes a blank, which the tag then has to
    // escape like any other blank.
    QTest::newRow("line break") << "a\nb"
                                << "x\ny" << QByteArray("a\\ b") << QByteArray("\"x y\"");
}

void TstReadOutput::influxEscapesEveryCharacterItMust() {
    QFETCH(QString, serial);
    QFETCH(QString, wiring);
    QFETCH(QByteArray, tag);
    QFETCH(QByteArray, field);
    ReadRecord r = smallRecord();
    r.fields[0].text = serial;
    // Inserted right after the serial, so wiring is the first field after complete, ahead of
    // voltage_n_a, as the expected start of the line has it.
    r.fields.insert(1, {"wiring", "Wiring", "", wiring, false, std::nullopt, false, false, {}});
    const QByteArray line = formatInflux(r);
    QVERIFY2(line.startsWith("kv4870,serial=" + tag + " complete=true,wiring=" + field +
                             ",voltage_n_a=230.1,"),
             line.constData());
    // The one line break is the end of the record; a second would mean that a break in a value got
    // through.
    QCOMPARE(line.count('\n'), 1);
}

void TstReadOutput::meterClockInTheMachineFormats() {
    kv::PassReadings pass = distinctPass();
    const char clock[] = {26, 11, 30, 17, 42, 8}; // year of the century .. second
    // Registers arrive high byte first, so the odd offsets 71, 73 .. 81 are the low bytes of six
    // registers in a row.
    for (int i = 0; i < 6; ++i)
        pass.pollBlock[71 + 2 * i] = clock[i];
    pass.pollBlock[477] = 3; // wiring 3P3W 2CT
    const ReadRecord r = readRecord(pass, QDateTime(QDate(2026, 12, 18), QTime(10, 0), Qt::UTC));
    // The display text leaves the second unpadded (8), while the machine formats below write ISO
    // 8601 with two digits (08).
    QCOMPARE(field(r, "meter_time")->text, QString("2026/11/30  17:42:8")); // the window's box
    QVERIFY(formatText(r).contains("Meter Time                 2026/11/30  17:42:8\n"));
    QVERIFY(formatJson(r).contains("\"meter_time\":\"2026-11-30T17:42:08\""));
    QVERIFY(formatInflux(r).contains(",meter_time=\"2026-11-30T17:42:08\",wiring=\"3P3W 2CT\","));
    // The wiring as set --wiring takes it, the window's two blanks in text only.
    QVERIFY(formatText(r).contains("Wiring                     3P3W  2CT\n"));
    QVERIFY(formatJson(r).contains("\"wiring\":\"3P3W 2CT\""));
    const QList<QByteArray> header = csvHeader(r).trimmed().split(',');
    QCOMPARE(csvRow(r).trimmed().split(',').at(header.indexOf("meter_time")),
             QByteArray("2026-11-30T17:42:08"));
}

// The whole list of keys, in order, as the README's table of read's output
// names them: a key renamed, dropped or moved shows here.
void TstReadOutput::keysAndColumnsAreTheDocumentedList() {
    QStringList ordered{"voltage_n_a", "voltage_n_b", "voltage_n_c", "voltage_n_avg"};
    // Runs in parallel with the quantities below: current and pf end in an average, the three
    // powers in a total.
    const char* const fourth[] = {"avg", "total", "total", "total", "avg"};
    const char* const quantities[] = {"current", "kw", "kvar", "kva", "pf"};
    for (int q = 0; q < 5; ++q) {
        for (const char* p : {"a", "b", "c"})
            ordered << QString("%1_%2").arg(quantities[q], p);
        ordered << QString("%1_%2").arg(quantities[q], fourth[q]);
    }
    // The output order is not the order in the poll block: voltage_b comes after pf here, though
    // its bytes directly follow those of voltage_n.
    ordered << QStringList{"voltage_b_ab", "voltage_b_bc", "voltage_b_ca", "voltage_b_avg",
                           "angle_v_a",    "angle_v_b",    "angle_v_c",    "angle_i_a",
                           "angle_i_b",    "angle_i_c",    "frequency",    "kwh_plus",
                           "kwh_minus",    "kvarh_plus",   "kvarh_minus",  "kvah"};
    // The phase is the outer loop, so all five energies of phase a come before those of phase b.
    for (const char* p : {"a", "b", "c"})
        for (const char* e :
             {"kwh_deliver", "kwh_receiver", "kvarh_lagging", "kvarh_leading", "kvah"})
            ordered << QString("%1_%2").arg(e, p);
    ordered << QStringList{"pt_ratio1", "pt_ratio2", "ct_ratio"};
    for (const char* g : {"lp1", "lp2"})
        for (const char* k : {"data_counter", "interval", "valid_intervals", "max_intervals"})
            ordered << QString("%1_%2").arg(g, k);
    // These fields are not numbers. In CSV they come right after time and complete; in JSON they
    // are members of the outer object.
    const QStringList text{"serial", "meter_time", "wiring", "phase_sequence"};

    const ReadRecord r = readRecord(distinctPass(), QDateTime::currentDateTime());
    // The order of the keys is checked here, on the CSV header, because QJsonObject does not keep
    // the order of its members.
    QCOMPARE(QString::fromUtf8(csvHeader(r)),
             (QStringList{"time", "complete"} + text + ordered).join(',') + '\n');
    const QJsonObject o = QJsonDocument::fromJson(formatJson(r)).object();
    QCOMPARE(QStringList(o.keys()), (QStringList{"complete", "meter_time", "phase_sequence",
                                                 "serial", "time", "values", "wiring"}));
    const QJsonObject v = o.value("values").toObject();
    // QJsonObject returns its keys sorted, so the expected list is sorted too; this comparison
    // finds missing or extra keys only.
    QStringList sortedKeys = ordered;
    sortedKeys.sort();
    QCOMPARE(QStringList(v.keys()), sortedKeys);
}

QTEST_GUILESS_MAIN(TstReadOutput)
#include "tst_read_output.moc"
