/*
 * Turns the readings of one pass into the LogRecord the sinks get, and a record into its JSON
 * state and its meter key. buildLogRecord takes the fields from readRecord and keeps the wanted
 * ones twice, as typed quantities and as ready JSON text. It leaves seq at 0, so the number has to
 * be set before stateJson writes it out.
 */
#include "logger/log_record.h"

#include "records/read_output.h"
#include "records/read_record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace kv::logger {

QStringList failedReadsOf(const PassReadings& pass) {
    QStringList failed;
    // This block must have its exact size, so a partial one counts as failed; the other reads fail
    // only when empty.
    if (pass.pollBlock.size() != 564) failed << QStringLiteral("poll_block");
    if (pass.frequency.isEmpty()) failed << QStringLiteral("frequency");
    if (pass.phaseEnergy.isEmpty()) failed << QStringLiteral("phase_energy");
    if (pass.ratios.isEmpty()) failed << QStringLiteral("ratios");
    if (pass.ptRatio2.isEmpty()) failed << QStringLiteral("pt_ratio2");
    return failed;
}

LogRecord buildLogRecord(const PassReadings& pass, const QDateTime& lastReply, int address,
                         const QString& line, const QString& name, const QStringList& keep) {
    const ReadRecord read = readRecord(pass, lastReply);
    LogRecord r;
    r.time = lastReply;
    r.address = address;
    r.line = line;
    r.name = name;
    r.complete = pass.complete;
    r.failedReads = failedReadsOf(pass);
    for (const ReadField& f : read.fields) {
        // Taken before the filter below, so the record has its serial even when `keep` does not
        // list it.
        if (f.key == QStringLiteral("serial")) r.serial = f.text.trimmed();
        if (!f.numeric || (!keep.isEmpty() && !keep.contains(f.key))) continue;
        // The meter's number itself, as in the values object below, not the
        // window's rounding of it.
        const bool finite = f.value && std::isfinite(*f.value);
        // A missing or non-finite value still adds its quantity, without a number, so the key
        // stays in the list.
        r.quantities.append(
            {f.key, f.unit, finite ? std::optional<float>(float(*f.value)) : std::nullopt});
    }
    // The read command's own JSON builder gives the values object, so that one
    // parser reads both.
    QJsonObject values = QJsonDocument::fromJson(formatJson(read))
                             .object()
                             .value(QStringLiteral("values"))
                             .toObject();
    if (!keep.isEmpty())
        for (const QString& key : values.keys())
            if (!keep.contains(key)) values.remove(key);
    r.valuesJson = QJsonDocument(values).toJson(QJsonDocument::Compact);
    return r;
}

QString isoWithOffset(const QDateTime& time) {
    // Qt writes no offset for a plain local time, hence the conversion to a fixed offset first.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QByteArray stateJson(const LogRecord& r) {
    QJsonObject o;
    o.insert(QStringLiteral("time"), isoWithOffset(r.time));
    o.insert(QStringLiteral("serial"), r.serial);
    o.insert(QStringLiteral("address"), r.address);
    o.insert(QStringLiteral("line"), r.line);
    if (!r.name.isEmpty()) o.insert(QStringLiteral("name"), r.name);
    o.insert(QStringLiteral("seq"), qint64(r.seq));
    o.insert(QStringLiteral("complete"), r.complete);
    o.insert(QStringLiteral("failed_reads"), QJsonArray::fromStringList(r.failedReads));
    o.insert(QStringLiteral("values"), QJsonDocument::fromJson(r.valuesJson).object());
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Without a serial, address 12 on port 3 becomes "port 3#12".
QString meterKey(const LogRecord& r) {
    return r.serial.isEmpty() ? QStringLiteral("%1#%2").arg(r.line).arg(r.address) : r.serial;
}

} // namespace kv::logger
