/*
 * Flattens one decoded meter pass into a list of named fields, the text fields first and then one
 * numeric field per meter quantity. Each field carries the display text, and a separate machine
 * form where the two differ. Numeric fields keep the raw value, which machineNumber turns into
 * text on request.
 */
#include "records/read_record.h"

#include "meter/meter_values.h"
#include "polling/number_format.h"
#include "polling/poll_block_decode.h"

#include <charconv>
#include <cmath>

namespace kv {

namespace {

constexpr QChar kSeparator = u'.';

// The meter's clock in ISO 8601, without an offset: the meter keeps no time
// zone.
QString meterClockIso(const MeterValues& v) {
    const auto two = [&](std::size_t i) {
        return QStringLiteral("%1").arg(int(v.clockFields[i]), 2, 10, QLatin1Char('0'));
    };
    // The first arg call fills %1 with the year; the call with five arguments then fills %2 to %6
    // in one go.
    return QStringLiteral("%1-%2-%3T%4:%5:%6")
        .arg(2000 + int(v.clockFields[0]))
        .arg(two(1), two(2), two(3), two(4), two(5));
}

ReadField textField(const char* key, const char* name, const QString& text) {
    // The initialisers follow the member order of ReadField, so a member added in the middle there
    // shifts the values here.
    return {QString::fromLatin1(key),
            QString::fromLatin1(name),
            QString(),
            text,
            false,
            std::nullopt,
            false,
            false,
            QString()};
}

} // namespace

std::optional<QString> machineNumber(const ReadField& field) {
    if (!field.value || !std::isfinite(*field.value)) return std::nullopt;
    char buffer[64];
    // The cast to float picks the overload that prints the shortest single-precision text: a wire
    // value of 0.1 gives "0.1", while its double would give "0.10000000149011612".
    const auto r = field.single ? std::to_chars(buffer, buffer + sizeof buffer, float(*field.value))
                                : std::to_chars(buffer, buffer + sizeof buffer, *field.value);
    return QString::fromLatin1(buffer, r.ptr - buffer);
}

ReadRecord readRecord(const PassReadings& pass, const QDateTime& at) {
    ReadRecord r{at, pass.complete, {}};
    const MeterValues v = decodeReadings(pass);
    // Without a poll block there are no parameter texts, and the four text fields below are still
    // appended, but empty.
    const std::optional<ParameterTexts> p =
        v.pollBlock ? std::optional(parameterTexts(v, false)) : std::nullopt;

    r.fields.append(textField("serial", "Meter Serial", p ? p->Text3 : QString()));
    r.fields.append(textField("meter_time", "Meter Time", p ? p->Text5 : QString()));
    // back() is the meter time field just appended, so this line must stay directly behind it.
    if (p) r.fields.back().machineText = meterClockIso(v);
    r.fields.append(
        textField("wiring", "Wiring", p ? p->txt_Wiring.value_or(QString()) : QString()));
    // As `set --wiring` takes it: "3P3W 2CT", where the window's box shows "3P3W  2CT".
    if (r.fields.back().text.simplified() != r.fields.back().text)
        r.fields.back().machineText = r.fields.back().text.simplified();
    r.fields.append(textField("phase_sequence", "Phase Sequence", p ? p->txt_Phasor : QString()));

    const auto& list = meterQuantities();
    for (std::size_t q = 0; q < list.size(); ++q) {
        const MeterQuantity& m = list[q];
        // The quantity list and the decoded values share one index. The value is kept unrounded
        // here, while the text is made from shown(q) with the quantity's decimals.
        const std::optional<double>& value = v.quantities[q];
        ReadField f{m.key,
                    m.caption,
                    m.unit,
                    value ? formatFixed(v.shown(q), m.decimals, kSeparator) : QString(),
                    true,
                    value,
                    m.form == QuantityForm::Float,
                    m.form == QuantityForm::Count,
                    QString()};
        r.fields.append(std::move(f));
    }
    return r;
}

} // namespace kv
