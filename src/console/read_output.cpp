/*
 * Turns one ReadRecord into UTF-8 bytes as aligned text, a JSON object, CSV or a line of Influx
 * line protocol. The functions share no state and keep the order of the record's fields, so a CSV
 * header fits the rows only when both come from records with the same field list. JSON and Influx
 * take a value as a number only if numberOf accepts it, while text and CSV print the field's text.
 */
#include "console/read_output.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <optional>

namespace kv::console {

namespace {

QString isoUtc(const QDateTime& at) {
    return at.toUTC().toString(Qt::ISODateWithMs);
}

QString csvField(const QString& text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer pair is added, so a"b becomes "a""b".
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// Line protocol tag values escape commas, equals signs and blanks.
QString influxTag(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c == u',' || c == u'=' || c == u' ' || c == u'\\') out += u'\\';
        out += c;
    }
    return out;
}

// The number a field's text shows; nothing for an empty or non-finite one.
std::optional<double> numberOf(const ReadField& f) {
    bool ok = false;
    const double v = f.text.toDouble(&ok);
    // A field not marked numeric is refused even if its text parses, so a serial made of digits
    // never turns into a number.
    if (!f.numeric || !ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

} // namespace

QByteArray formatText(const ReadRecord& record) {
    QString out;
    for (const ReadField& f : record.fields) {
        // Padding to 26 columns does not cut a longer name. The trim below removes the padding
        // again when the text is empty.
        QString line = f.name.leftJustified(26) + u' ' + f.text;
        if (!f.unit.isEmpty() && !f.text.isEmpty()) line += u' ' + f.unit;
        out += line.trimmed() + u'\n';
    }
    if (!record.complete) out += QStringLiteral("(incomplete pass)\n");
    return (out + u'\n').toUtf8();
}

QByteArray formatJson(const ReadRecord& record) {
    QJsonObject o;
    o.insert(QStringLiteral("time"), isoUtc(record.at));
    o.insert(QStringLiteral("complete"), record.complete);
    QJsonObject values;
    for (const ReadField& f : record.fields) {
        // Plain texts sit beside time and complete at the top level, and an empty one stays an
        // empty string. Numbers go under values with their unit.
        if (!f.numeric) {
            o.insert(f.key, f.text);
            continue;
        }
        const auto v = numberOf(f);
        QJsonObject value;
        // Null keeps the key in place when a pass brought no number.
        value.insert(QStringLiteral("value"), v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null));
        value.insert(QStringLiteral("unit"), f.unit);
        values.insert(f.key, value);
    }
    o.insert(QStringLiteral("values"), values);
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray csvHeader(const ReadRecord& record) {
    QStringList keys{QStringLiteral("time"), QStringLiteral("complete")};
    for (const ReadField& f : record.fields)
        keys << f.key;
    return (keys.join(u',') + u'\n').toUtf8();
}

QByteArray csvRow(const ReadRecord& record) {
    QStringList cells{isoUtc(record.at),
                      record.complete ? QStringLiteral("1") : QStringLiteral("0")};
    for (const ReadField& f : record.fields)
        cells << csvField(f.text);
    return (cells.join(u',') + u'\n').toUtf8();
}

QByteArray formatInflux(const ReadRecord& record) {
    QString line = QStringLiteral("kv4870");
    // The serial is the one tag. It is left out when empty, as line protocol allows no empty tag
    // value.
    for (const ReadField& f : record.fields)
        if (f.key == QStringLiteral("serial") && !f.text.isEmpty())
            line += QStringLiteral(",serial=") + influxTag(f.text);
    // This field is present in every record, so the field set is never empty, which line protocol
    // requires.
    QStringList fields{QStringLiteral("complete=") +
                       (record.complete ? QStringLiteral("true") : QStringLiteral("false"))};
    for (const ReadField& f : record.fields) {
        // The text itself is written, which keeps the window's decimals.
        if (numberOf(f)) fields << f.key + u'=' + f.text;
    }
    line += u' ' + fields.join(u',') + u' ' +
            QString::number(record.at.toMSecsSinceEpoch() * 1000000LL);
    return (line + u'\n').toUtf8();
}

} // namespace kv::console
