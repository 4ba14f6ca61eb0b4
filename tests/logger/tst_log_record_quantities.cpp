// A record's quantities carry the meter's numbers, as its values object does.
#include "logger/log_record.h"

#include "../polling/register_bytes.h"
#include "meter/poll_block.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <bit>

namespace {

// A float's two registers go out low word first, and each register high byte first. 0x4247F2B0
// thus becomes F2 B0 42 47.
QByteArray floatBytes(quint32 bits) {
    // The low-order register first, each high byte first.
    const char b[] = {char(bits >> 8), char(bits), char(bits >> 24), char(bits >> 16)};
    return QByteArray(b, 4);
}

// An empty result keeps "no such quantity" apart from a quantity whose value is 0.
std::optional<float> quantity(const kv::logger::LogRecord& r, const QString& key) {
    for (const auto& q : r.quantities)
        if (q.key == key) return q.value;
    return std::nullopt;
}

} // namespace

class TestLogRecordQuantities : public QObject {
    Q_OBJECT
  private slots:
    void theMetersFloatNotTheWindowsRounding_data() {
        QTest::addColumn<quint32>("bits");
        QTest::addColumn<bool>("finite");
        QTest::newRow("49.987 Hz, shown 49.99") << quint32(0x4247F2B0) << true;
        QTest::newRow("NaN") << quint32(0x7FC00000) << false;
        QTest::newRow("+inf, shown 1.00") << quint32(0x7F800000) << false;
    }
    void theMetersFloatNotTheWindowsRounding() {
        QFETCH(quint32, bits);
        QFETCH(bool, finite);
        kv::PassReadings pass;
        pass.pollBlock = QByteArray(kv::kPollBlockBytes, '\0');
        kvtest::putReadsSixToNine(pass, 50, 25, 100, 1);
        // Set after the helper, so that the row's bits are what the record is built from.
        pass.frequency = floatBytes(bits);
        const auto r = kv::logger::buildLogRecord(pass, QDateTime::currentDateTime(), 1,
                                                  QStringLiteral("port 1"), QString(), {});
        const QJsonObject values = QJsonDocument::fromJson(r.valuesJson).object();

        const std::optional<float> hz = quantity(r, QStringLiteral("frequency"));
        // A NaN or an infinity must leave no number among the quantities.
        QCOMPARE(hz.has_value(), finite);
        const QJsonValue json = values.value("frequency").toObject().value("value");
        // A missing key would read as undefined, for which isNull() is false, so the two
        // non-finite rows need an explicit null in the JSON.
        QCOMPARE(json.isNull(), !finite);
        if (finite) {
            // Exact equality is meant: a value that went through the shown 49.99 would differ from
            // the meter's 49.987. Narrowing the JSON double must give back the same float too.
            QVERIFY(*hz == std::bit_cast<float>(bits));
            QVERIFY(float(json.toDouble()) == *hz);
        }
    }
};

QTEST_GUILESS_MAIN(TestLogRecordQuantities)
#include "tst_log_record_quantities.moc"
