#include "records/read_output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <optional>

namespace kv {

namespace {

QString isoUtc(const QDateTime& at) {
    return at.toUTC().toString(Qt::ISODateWithMs);
}

QString csvField(const QString& text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// Line protocol tag values escape commas, equals signs and blanks; a
// backslash before anything else stands for itself (InfluxDB keeps "\\\\" as
// two backslashes), and a line break cannot be in a line at all.
QString influxTag(const QString& text) {
    QString out;
    for (QChar c : text) {
        if (c == u'\n' || c == u'\r') c = u' ';
        if (c == u',' || c == u'=' || c == u' ') out += u'\\';
        out += c;
    }
    return out;
}

// A string field value: in quotes, with quotes and backslashes escaped.
QString influxString(const QString& text) {
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == u'\n' || c == u'\r') c = u' ';
        if (c == u'"' || c == u'\\') out += u'\\';
        out += c;
    }
    return out + u'"';
}

QString machineText(const ReadField& f) {
    return f.machineText.isEmpty() ? f.text : f.machineText;
}

// A JSON string with its quotes.
QString jsonString(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// What the text format shows for a value that is not a number.
QString notANumberText(double v) {
    if (std::isnan(v)) return QStringLiteral("NaN");
    return v > 0 ? QStringLiteral("+inf") : QStringLiteral("-inf");
}

} // namespace

QByteArray formatText(const ReadRecord& record) {
    QString out;
    for (const ReadField& f : record.fields) {
        QString line = f.name.leftJustified(26) + u' ';
        if (f.value && !std::isfinite(*f.value)) {
            line +=
                QStringLiteral("not a number (the meter sent %1)").arg(notANumberText(*f.value));
        } else {
            line += f.text;
            if (!f.unit.isEmpty() && !f.text.isEmpty()) line += u' ' + f.unit;
        }
        out += line.trimmed() + u'\n';
    }
    if (!record.complete) out += QStringLiteral("(incomplete pass)\n");
    return (out + u'\n').toUtf8();
}

// Written by hand: QJsonDocument would print a float of the wire with the
// digits of its double, not the shortest text of the float itself.
QByteArray formatJson(const ReadRecord& record) {
    QStringList top{QStringLiteral("\"time\":") + jsonString(isoUtc(record.at)),
                    QStringLiteral("\"complete\":") +
                        (record.complete ? QStringLiteral("true") : QStringLiteral("false"))};
    QStringList values;
    for (const ReadField& f : record.fields) {
        if (!f.numeric) {
            top << jsonString(f.key) + u':' + jsonString(machineText(f));
            continue;
        }
        values << jsonString(f.key) + QStringLiteral(":{\"value\":") +
                      machineNumber(f).value_or(QStringLiteral("null")) +
                      QStringLiteral(",\"unit\":") + jsonString(f.unit) + u'}';
    }
    top << QStringLiteral("\"values\":{") + values.join(u',') + u'}';
    return (u'{' + top.join(u',') + QStringLiteral("}\n")).toUtf8();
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
        cells << (f.numeric ? machineNumber(f).value_or(QString()) : csvField(machineText(f)));
    return (cells.join(u',') + u'\n').toUtf8();
}

QByteArray formatInflux(const ReadRecord& record) {
    QString line = QStringLiteral("kv4870");
    for (const ReadField& f : record.fields)
        if (f.key == QStringLiteral("serial") && !f.text.isEmpty())
            line += QStringLiteral(",serial=") + influxTag(f.text);
    QStringList fields{QStringLiteral("complete=") +
                       (record.complete ? QStringLiteral("true") : QStringLiteral("false"))};
    for (const ReadField& f : record.fields) {
        if (!f.numeric) {
            // The meter's clock, wiring and phase sequence as string fields.
            if (f.key != QStringLiteral("serial") && !f.text.isEmpty())
                fields << f.key + u'=' + influxString(machineText(f));
            continue;
        }
        if (const auto v = machineNumber(f))
            fields << f.key + u'=' + *v + (f.integer ? QStringLiteral("i") : QString());
    }
    line += u' ' + fields.join(u',') + u' ' +
            QString::number(record.at.toMSecsSinceEpoch() * 1000000LL);
    return (line + u'\n').toUtf8();
}

} // namespace kv
