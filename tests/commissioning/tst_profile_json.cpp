// The profile file: what the writer writes the reader reads back unchanged,
// and every kind of bad file is refused with the field it is about.
#include "commissioning/profile_diff.h"
#include "commissioning/profile_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <cmath>

namespace {

// A profile with allowed values throughout, which the refusal tests spoil one place at a time.
// Several values sit at the end of their range: address 250, CT ratio 2400, scroll time 15. A
// value moved outside its range here would make the rows below fail for the wrong field.
kv::SettingsProfile sampleProfile() {
    kv::SettingsProfile p;
    p.meterSerial = QStringLiteral("KV4870SN00012345");
    p.savedAt = QDateTime(QDate(2026, 12, 18), QTime(19, 45, 7), Qt::UTC);
    p.toolVersion = QStringLiteral("1.0.0");
    kv::ProfileSettings& s = p.settings;
    s.address = 250;
    s.baudCode = 1;
    s.stopBits = 2;
    s.wiring = 3;
    s.ctRatio = 2400;
    s.ptRatio1Tenths = 1; // 0.1, the smallest
    s.ptRatio2 = float(380.0 / 110.0);
    s.scrollTime = 15;
    // Fills 50 distinct codes: places 0 to 10 hold 0 to 10, place 11 holds 12, and places 12 to 49
    // hold 102 to 139. Code 11 is stepped over because the reader refuses it.
    for (int i = 0; i < 50; ++i)
        s.displayItems[std::size_t(i)] = std::uint8_t(i < 11 ? i : i == 11 ? 12 : 90 + i);
    s.lpGroups[0] = {12, 60, {14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 1}};
    s.lpGroups[1] = {1, 1, {2, 2, 2, 2, 2, 2, 2, 14}};
    return p;
}

// `json` with the value at a dotted path ("settings.loadProfileGroup1.channels[3]")
// replaced, or removed when `value` is undefined.
QJsonObject edited(QJsonObject o, QStringList path, const QJsonValue& value) {
    // One path step per call: "channels[3]" splits into the key channels and index 3, while a
    // plain key leaves the index at -1.
    QString key = path.takeFirst();
    int index = -1;
    if (key.endsWith(u']')) {
        const qsizetype open = key.indexOf(u'[');
        index = key.mid(open + 1, key.size() - open - 2).toInt();
        key = key.left(open);
    }
    if (path.isEmpty() && index < 0) {
        if (value.isUndefined())
            o.remove(key);
        else
            o[key] = value;
        return o;
    }
    // An index ends the path: steps after it would be ignored.
    if (index >= 0) {
        QJsonArray a = o[key].toArray();
        a[index] = value;
        o[key] = a;
        return o;
    }
    // toObject() gives a copy, so the changed child has to be stored back under its key; the
    // recursion does this at each level on the way out.
    o[key] = edited(o[key].toObject(), path, value);
    return o;
}

// Starts from a fresh good file each time, so the named place is the only difference. An empty
// path splits into one empty key, which adds a field named "" at the top level.
QByteArray withField(const QString& path, const QJsonValue& value) {
    const QJsonObject good = QJsonDocument::fromJson(kv::profileToJson(sampleProfile())).object();
    return QJsonDocument(edited(good, path.split(u'.'), value)).toJson();
}

} // namespace

// Each _data slot fills the table for the test slot of the same name, which Qt Test then runs once
// per row. Written profiles must read back equal, spoiled files must be refused with the right
// field, and checkProfileSettings must name fields the same way for settings that did not come
// from a file.
class TestProfileJson : public QObject {
    Q_OBJECT
  private slots:
    void writtenProfileReadsBackUnchanged_data();
    void writtenProfileReadsBackUnchanged();
    void fileNamesItsFormatAndVersion();
    void badProfileNamesTheField_data();
    void badProfileNamesTheField();
    void checkOfMeterSettingsNamesTheField();
};

void TestProfileJson::writtenProfileReadsBackUnchanged_data() {
    QTest::addColumn<float>("ptRatio2");
    QTest::addColumn<int>("ptTenths");
    QTest::newRow("380/110, PT 0.1") << float(380.0 / 110.0) << 1;
    QTest::newRow("1/3, PT 6250") << float(1.0 / 3.0) << 62500;
    // The two ends of the normal float range, where a file with too few digits would give back a
    // neighbouring value or run out of range.
    QTest::newRow("smallest normal float, PT 2.5") << 1.17549435e-38f << 25;
    QTest::newRow("largest float, PT 1") << 3.40282347e38f << 10;
}

void TestProfileJson::writtenProfileReadsBackUnchanged() {
    QFETCH(float, ptRatio2);
    QFETCH(int, ptTenths);
    kv::SettingsProfile p = sampleProfile();
    p.settings.ptRatio2 = ptRatio2;
    p.settings.ptRatio1Tenths = std::uint16_t(ptTenths);
    const kv::ProfileReadResult r = kv::readProfile(kv::profileToJson(p));
    QVERIFY2(r.profile, qPrintable(r.error.text()));
    QCOMPARE(*r.profile, p);
    // Bit for bit, also where float comparison would forgive.
    QCOMPARE(std::memcmp(&r.profile->settings.ptRatio2, &ptRatio2, sizeof(float)), 0);
}

// Compares the file with literal texts and numbers instead of reading it through readProfile. A
// change made to writer and reader alike would pass the round trip but fail here, and files saved
// earlier depend on these names.
void TestProfileJson::fileNamesItsFormatAndVersion() {
    const QJsonObject o = QJsonDocument::fromJson(kv::profileToJson(sampleProfile())).object();
    QCOMPARE(o[QStringLiteral("format")].toString(), QStringLiteral("kv4870-settings-profile"));
    QCOMPARE(o[QStringLiteral("version")].toInt(), 1);
    QCOMPARE(o[QStringLiteral("savedAt")].toString(), QStringLiteral("2026-12-18T19:45:07Z"));
    const QJsonObject s = o[QStringLiteral("settings")].toObject();
    // The file holds values people can read, not register codes: baud code 1 stands as 9600,
    // wiring 3 by its name, and 1 tenth as 0.1.
    QCOMPARE(s[QStringLiteral("baudRate")].toInt(), 9600);
    QCOMPARE(s[QStringLiteral("wiring")].toString(), QStringLiteral("3P3W 2CT"));
    QCOMPARE(s[QStringLiteral("ptRatio1")].toDouble(), 0.1);
    QCOMPARE(s[QStringLiteral("loadProfileGroup2")]
                 .toObject()[QStringLiteral("channels")]
                 .toArray()
                 .size(),
             8);
}

void TestProfileJson::badProfileNamesTheField_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("says");
    // The path serves twice: it says which place to spoil and is the field the error must name, so
    // the reader's names have to match it exactly, index included.
    const auto row = [](const char* name, const QString& path, const QJsonValue& value,
                        const char* says) {
        // fromUtf8 is needed because some of the expected messages contain the full-width sign ！,
        // which Latin-1 cannot hold.
        QTest::newRow(name) << withField(path, value) << path << QString::fromUtf8(says);
    };
    QTest::newRow("not JSON") << QByteArray("{\"format\": ") << "file"
                              << "not JSON";
    QTest::newRow("a list") << QByteArray("[1, 2]") << "file"
                            << "no JSON object";
    QTest::newRow("empty") << QByteArray() << "file"
                           << "not JSON";
    QByteArray huge = kv::profileToJson(sampleProfile());
    // Spaces after the end leave the JSON valid, so only the size can be the reason; 70000 of them
    // pass the 65536 limit whatever the profile takes.
    huge.append(QByteArray(70000, ' '));
    QTest::newRow("huge") << huge << "file"
                          << "at most 65536 bytes";
    row("other format", QStringLiteral("format"), QStringLiteral("kv4870-lp"), "not \"kv4870");
    row("version 2", QStringLiteral("version"), 2, "2 is not a version this tool reads");
    row("version as text", QStringLiteral("version"), QStringLiteral("1"), "not a number");
    row("no version", QStringLiteral("version"), QJsonValue(QJsonValue::Undefined), "missing");
    row("unknown top field", QStringLiteral("comment"), QStringLiteral("x"), "not a field");
    // Found by fuzzing: a field without a name is still named.
    QTest::newRow("field without a name")
        << withField(QString(), QStringLiteral("x")) << QStringLiteral("\"\"") << "not a field";
    row("serial too long", QStringLiteral("meterSerial"), QStringLiteral("12345678901234567"),
        "longer than 16");
    row("date not a date", QStringLiteral("savedAt"), QStringLiteral("yesterday"), "not a date");
    row("no settings", QStringLiteral("settings"), QJsonValue(QJsonValue::Undefined), "missing");
    row("CT missing", QStringLiteral("settings.ctRatio"), QJsonValue(QJsonValue::Undefined),
        "missing");
    row("CT 0", QStringLiteral("settings.ctRatio"), 0, "CT Ratio Range : 1~2400！");
    row("CT 2401", QStringLiteral("settings.ctRatio"), 2401, "CT Ratio Range : 1~2400！");
    // In range but not whole; it gets the same message as a value out of range.
    row("CT 12.5", QStringLiteral("settings.ctRatio"), 12.5, "CT Ratio Range : 1~2400！");
    row("CT as text", QStringLiteral("settings.ctRatio"), QStringLiteral("100"),
        "must be a number");
    row("PT 7000", QStringLiteral("settings.ptRatio1"), 7000, "PT_Ratio Range : 0.1~6250！");
    // Rounded to tenths this would become 1, an allowed value, so the range has to be checked on
    // the number as written.
    row("PT 0.09", QStringLiteral("settings.ptRatio1"), 0.09, "PT_Ratio Range : 0.1~6250！");
    row("PT 2 zero", QStringLiteral("settings.ptRatio2"), 0, "PT Ratio 2");
    row("PT 2 negative", QStringLiteral("settings.ptRatio2"), -3, "PT Ratio 2");
    // A finite double, but above the largest float of about 3.4e38.
    row("PT 2 beyond a float", QStringLiteral("settings.ptRatio2"), 1e39, "out of range");
    // A default QJsonValue is null, not undefined: the field stays in the file, so the error is
    // about its type and not "missing".
    row("PT 2 null", QStringLiteral("settings.ptRatio2"), QJsonValue(), "must be a number");
    row("address 300", QStringLiteral("settings.address"), 300, "Address Range : 1~250！");
    row("address 0", QStringLiteral("settings.address"), 0, "Address Range : 1~250！");
    row("baud 4800", QStringLiteral("settings.baudRate"), 4800, "not 9600 or 19200");
    row("stop bits 3", QStringLiteral("settings.stopBits"), 3, "out of range (1 to 2)");
    row("wiring unknown", QStringLiteral("settings.wiring"), QStringLiteral("3P5W"),
        "must be one of Auto");
    row("wiring as code", QStringLiteral("settings.wiring"), 5, "must be one of");
    row("scroll time 2", QStringLiteral("settings.scrollTime"), 2, "out of range (3 to 15)");
    row("display item 11", QStringLiteral("settings.displayItems[4]"), 11,
        "not a display item code");
    row("display item 141", QStringLiteral("settings.displayItems[49]"), 141,
        "not a display item code");
    row("display items short", QStringLiteral("settings.displayItems"), QJsonArray{1, 2},
        "list of 50");
    // The good ctRatio stays beside the misspelt one, so nothing is missing and the unknown name
    // alone must be refused.
    row("unknown setting", QStringLiteral("settings.ctRatioo"), 5, "not a field");
    row("channel code 15", QStringLiteral("settings.loadProfileGroup1.channels[3]"), 15,
        "15 is not a channel code");
    row("channel code 0", QStringLiteral("settings.loadProfileGroup2.channels[7]"), 0,
        "0 is not a channel code");
    row("channel code fraction", QStringLiteral("settings.loadProfileGroup1.channels[0]"), 1.5,
        "whole number");
    row("group 1 channels short", QStringLiteral("settings.loadProfileGroup1.channels"),
        QJsonArray{1, 2, 3, 4, 5, 6, 7, 8}, "list of 12");
    row("group 2 counter 9", QStringLiteral("settings.loadProfileGroup2.dataCounter"), 9,
        "out of range (1 to 8)");
    row("group 1 interval 7", QStringLiteral("settings.loadProfileGroup1.interval"), 7,
        "7 is not an interval");
    // QJsonDocument keeps one of two values under the same key without a word.
    const QByteArray good = kv::profileToJson(sampleProfile());
    // Puts a second field into the bytes, since a QJsonObject cannot hold one key twice. The
    // search text must match the writer's spacing. If it is not found, QVERIFY2 leaves only this
    // lambda: the failure is recorded and that row is not added.
    const auto twice = [&good](const char* name, const char* after, const char* extra,
                               const char* field) {
        QByteArray b = good;
        const qsizetype at = b.indexOf(after);
        QVERIFY2(at >= 0, after);
        b.insert(at + qsizetype(qstrlen(after)), extra);
        QTest::newRow(name) << b << QString::fromLatin1(field) << QStringLiteral("given twice");
    };
    twice("CT ratio twice", "\"ctRatio\": 2400,", "\n\"ctRatio\": 200,", "settings.ctRatio");
    twice("CT ratio twice, escaped", "\"ctRatio\": 2400,", "\"ct\\u0052atio\":200,",
          "settings.ctRatio");
    // Found by fuzzing: a field without a name, twice, is still named.
    QTest::newRow("field without a name twice")
        << QByteArray("{\n \"\":\" \"   ,\"\": 1\n}\n") << QStringLiteral("\"\"") << "given twice";
    twice("format twice", "{", "\"format\": \"kv4870-settings-profile\",", "format");
    // Group 1 has an interval too, and that is no duplicate: keys count per object.
    twice("interval twice in group 2", "\"loadProfileGroup2\": {", "\"interval\": 5,",
          "settings.loadProfileGroup2.interval");
    row("group missing interval", QStringLiteral("settings.loadProfileGroup2.interval"),
        QJsonValue(QJsonValue::Undefined), "missing");
}

void TestProfileJson::badProfileNamesTheField() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, field);
    QFETCH(QString, says);
    const kv::ProfileReadResult r = kv::readProfile(bytes);
    QVERIFY(!r.profile);
    QCOMPARE(r.error.field, field);
    QVERIFY2(r.error.message.contains(says), qPrintable(r.error.message));
    QVERIFY(r.error.text().startsWith(field + QStringLiteral(": ")));
}

void TestProfileJson::checkOfMeterSettingsNamesTheField() {
    kv::ProfileSettings s = sampleProfile().settings;
    QVERIFY(!kv::checkProfileSettings(s));
    s.lpGroups[1].interval = 7; // a meter may hold what the window cannot set
    const auto e = kv::checkProfileSettings(s);
    QVERIFY(e);
    QCOMPARE(e->field, QStringLiteral("settings.loadProfileGroup2.interval"));
    // Back to good settings first, or the interval would still be wrong beside the baud code.
    s = sampleProfile().settings;
    s.baudCode = 3;
    // The struct calls it baudCode, but the error uses the name from the file.
    QCOMPARE(kv::checkProfileSettings(s)->field, QStringLiteral("settings.baudRate"));
}

QTEST_GUILESS_MAIN(TestProfileJson)
#include "tst_profile_json.moc"
