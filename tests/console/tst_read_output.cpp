// The console's record of a pass and its four output formats.
#include "../polling/register_bytes.h"
#include "console/read_output.h"
#include "console/read_record.h"
#include "polling/meter_values.h"
#include "polling/poll_block_decode.h"

#include <QTest>

using namespace kv::console;

namespace {

// A field taken from a neighbouring slot of the block shows.
kv::PassReadings distinctPass() {
    kv::PassReadings pass;
    pass.pollBlock = kvtest::distinctFloatBlock(kv::kPollBlockBytes);
    kvtest::putReadsSixToNine(pass, 50.02, 25, 100, 3.5);
    pass.complete = true;
    return pass;
}

const ReadField* field(const ReadRecord& r, const QString& key) {
    for (const ReadField& f : r.fields)
        if (f.key == key) return &f;
    return nullptr;
}

ReadRecord smallRecord() {
    ReadRecord r;
    r.at = QDateTime(QDate(2026, 12, 18), QTime(10, 0, 1, 250), Qt::UTC);
    r.complete = true;
    r.fields = {{"serial", "Meter Serial", "", "SN 1,2=3", false},
                {"voltage_n_a", "Voltage-N A", "V", "230.10000", true},
                {"pf_a", "PF A", "", "0.95000", true},
                {"frequency", "Frequency", "Hz", "", true},
                {"kw_a", "kW A", "kW", "nan", true}};
    return r;
}

} // namespace

class TstReadOutput : public QObject {
    Q_OBJECT
  private slots:
    void everyNumberIsTheMetersValueForItsKey();
    void aPassWithoutReadsHasEveryFieldEmpty();
    void jsonObject();
    void csvHeaderAndQuotedRow();
    void influxLineSkipsMissingAndNonFinite();
    void textLines();
};

void TstReadOutput::everyNumberIsTheMetersValueForItsKey() {
    const kv::PassReadings pass = distinctPass();
    const auto v = kv::decodeMeterValues(pass);
    QVERIFY(v);
    const ReadRecord r = readRecord(pass, QDateTime::currentDateTime());
    QVERIFY(r.complete);
    QStringList keys;
    for (const ReadField& f : r.fields)
        keys << f.key;
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()); // no key twice

    const auto check = [&](const QString& key, double expected) {
        const ReadField* f = field(r, key);
        QVERIFY2(f, qPrintable(key));
        QVERIFY2(qAbs(f->text.toDouble() - expected) < 1e-4,
                 qPrintable(key + ": " + f->text + " vs " + QString::number(expected)));
    };
    const char* const phase[] = {"a", "b", "c"};
    const char* const four[] = {"a", "b", "c", "avg"};
    const char* const total[] = {"a", "b", "c", "total"};
    const char* const line[] = {"ab", "bc", "ca", "avg"};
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
    const char* const rows[] = {"kwh_deliver", "kwh_receiver", "kvarh_lagging", "kvarh_leading",
                                "kvah"};
    for (std::size_t j = 0; j < 5; ++j) {
        check(energy[j], v->energy[j]);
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
    const ReadRecord full = readRecord(distinctPass(), QDateTime::currentDateTime());
    const ReadRecord r = readRecord(kv::PassReadings{}, QDateTime::currentDateTime());
    QVERIFY(!r.complete);
    QCOMPARE(r.fields.size(), full.fields.size());
    for (const ReadField& f : r.fields)
        QVERIFY2(f.text.isEmpty(), qPrintable(f.key));
    const QByteArray json = formatJson(r);
    QVERIFY(json.contains("\"voltage_n_a\":{\"unit\":\"V\",\"value\":null}"));
}

void TstReadOutput::jsonObject() {
    QCOMPARE(formatJson(smallRecord()),
             QByteArray("{\"complete\":true,\"serial\":\"SN 1,2=3\",\"time\":\"2026-12-18T10:00:01."
                        "250Z\",\"values\":{\"frequency\":{\"unit\":\"Hz\",\"value\":null},"
                        "\"kw_a\":{\"unit\":\"kW\",\"value\":null},\"pf_a\":{\"unit\":\"\","
                        "\"value\":0.95},\"voltage_n_a\":{\"unit\":\"V\",\"value\":230.1}}}\n"));
}

void TstReadOutput::csvHeaderAndQuotedRow() {
    const ReadRecord r = smallRecord();
    QCOMPARE(csvHeader(r), QByteArray("time,complete,serial,voltage_n_a,pf_a,frequency,kw_a\n"));
    QCOMPARE(csvRow(r),
             QByteArray("2026-12-18T10:00:01.250Z,1,\"SN 1,2=3\",230.10000,0.95000,,nan\n"));
    ReadRecord quoted = r;
    quoted.fields[0].text = "say \"hi\"";
    QVERIFY(csvRow(quoted).contains(",\"say \"\"hi\"\"\","));
}

void TstReadOutput::influxLineSkipsMissingAndNonFinite() {
    QCOMPARE(formatInflux(smallRecord()),
             QByteArray("kv4870,serial=SN\\ 1\\,2\\=3 complete=true,voltage_n_a=230.10000,"
                        "pf_a=0.95000 1797588001250000000\n"));
    ReadRecord noSerial = smallRecord();
    noSerial.fields[0].text.clear();
    noSerial.complete = false;
    QVERIFY(formatInflux(noSerial).startsWith("kv4870 complete=false,"));
}

void TstReadOutput::textLines() {
    QCOMPARE(formatText(smallRecord()), QByteArray("Meter Serial               SN 1,2=3\n"
                                                   "Voltage-N A                230.10000 V\n"
                                                   "PF A                       0.95000\n"
                                                   "Frequency\n"
                                                   "kW A                       nan kW\n"
                                                   "\n"));
}

QTEST_GUILESS_MAIN(TstReadOutput)
#include "tst_read_output.moc"
