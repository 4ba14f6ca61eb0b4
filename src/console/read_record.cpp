/*
 * Builds the console's record from the raw replies of one poll pass. Shared decoders supply the
 * window's texts, while the numeric values are read again from the same bytes at fixed offsets, so
 * they do not carry the rounding of the texts. readRecord appends the fields in a fixed order
 * through Builder, and a reply that does not decode leaves its fields in place with empty texts.
 * machineNumber later turns a stored value into digits for programs.
 */
#include "console/read_record.h"

#include "polling/poll_block_decode.h"
#include "polling/poll_reads_decode.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace kv::console {

namespace {

constexpr QChar kSeparator = u'.';

// The IEEE single of the register pair at `first` (low-order register first),
// NaN and infinities as they are; nothing when the bytes are not there.
std::optional<double> wireFloat(QByteArrayView bytes, qsizetype first) {
    if (bytes.size() < first + 4) return std::nullopt;
    const auto b = [&](qsizetype i) { return std::uint32_t(std::uint8_t(bytes[first + i])); };
    // Each register has its high byte first, but the second register holds the upper half. Bytes
    // 00 00 43 66 therefore give 0x43660000, which is 230.0.
    const std::uint32_t bits = b(2) << 24 | b(3) << 16 | b(0) << 8 | b(1);
    return double(std::bit_cast<float>(bits));
}

// The meter's clock (low bytes of holding 4131..4136) in ISO 8601, without
// an offset: the meter keeps no time zone. Empty when the block is short.
QString meterClockIso(QByteArrayView block) {
    // The last byte used is at index 81, so 82 bytes are needed. The clock's registers start at
    // byte 70, and their low bytes are the odd indexes 71 to 81.
    if (block.size() < 82) return {};
    const auto two = [&](qsizetype i) {
        return QStringLiteral("%1").arg(int(std::uint8_t(block[i])), 2, 10, QLatin1Char('0'));
    };
    return QStringLiteral("%1-%2-%3T%4:%5:%6")
        .arg(2000 + int(std::uint8_t(block[71])))
        .arg(two(73), two(75), two(77), two(79), two(81));
}

std::optional<double> wireRegister(QByteArrayView bytes, qsizetype hi) {
    if (bytes.size() < hi + 2) return std::nullopt;
    // The high byte comes first, so 01 2C reads as 300.
    return double(std::uint8_t(bytes[hi]) << 8 | std::uint8_t(bytes[hi + 1]));
}

// Appends to the list it refers to, which must outlive it. The helpers add a field first and then
// complete it through back(), so nothing may be appended between those two steps.
struct Builder {
    QList<ReadField>& out;
    void add(const char* key, const QString& name, const char* unit, const QString& text,
             bool numeric = true) {
        out.append({QString::fromLatin1(key), name, QString::fromLatin1(unit), text, numeric,
                    std::nullopt, false, false, QString()});
    }
    // A float of the wire at `first` in `bytes`.
    void addFloat(const char* key, const QString& name, const char* unit, const QString& text,
                  QByteArrayView bytes, qsizetype first) {
        add(key, name, unit, text);
        // The text decides whether there is a value. An empty text leaves none even if the bytes
        // are there, so a field never shows blank in one form and a number in another.
        out.back().value = text.isEmpty() ? std::nullopt : wireFloat(bytes, first);
        out.back().single = true;
    }
    // A whole number the window shows as `text`.
    void addCount(const char* key, const QString& name, const char* unit, const QString& text,
                  std::optional<double> value) {
        add(key, name, unit, text);
        // As with floats, no text means no value.
        out.back().value = text.isEmpty() ? std::nullopt : value;
        out.back().integer = true;
    }
};

const char* const kPhaseKeys[] = {"a", "b", "c"};

} // namespace

std::optional<QString> machineNumber(const ReadField& field) {
    // NaN and infinities are kept in the field's value but have no machine form.
    if (!field.value || !std::isfinite(*field.value)) return std::nullopt;
    char buffer[64];
    // to_chars without a precision writes the shortest digits that read back to the same number. A
    // single must be narrowed to float first: 0.1 held as a single prints as 0.1, but as a double
    // it would print as 0.10000000149011612.
    const auto r = field.single ? std::to_chars(buffer, buffer + sizeof buffer, float(*field.value))
                                : std::to_chars(buffer, buffer + sizeof buffer, *field.value);
    // The shortest form of a double fits easily in 64 characters, so the result needs no error
    // check. to_chars writes no terminator, hence the explicit length.
    return QString::fromLatin1(buffer, r.ptr - buffer);
}

ReadRecord readRecord(const PassReadings& pass, const QDateTime& at) {
    ReadRecord r{at, pass.complete, {}};
    const auto block = decodePollBlock(pass.pollBlock, false, kSeparator);
    // Default texts stand in for a block that does not decode, so the steps below still append
    // every field.
    const MeasurementTexts m = block ? block->measurements : MeasurementTexts{};
    const ParameterTexts p = block ? block->parameters : ParameterTexts{};
    Builder b{r.fields};
    const auto q = [](const char* s) { return QString::fromLatin1(s); };

    b.add("serial", q("Meter Serial"), "", p.Text3, false);
    b.add("meter_time", q("Meter Time"), "", p.Text5, false);
    // Changes the field just added, so it must stay directly after the add for meter_time.
    r.fields.back().machineText = meterClockIso(pass.pollBlock);
    b.add("wiring", q("Wiring"), "", p.txt_Wiring.value_or(QString()), false);
    // As `set --wiring` takes it: "3P3W 2CT", where the window's box shows "3P3W  2CT".
    if (r.fields.back().text.simplified() != r.fields.back().text)
        r.fields.back().machineText = r.fields.back().text.simplified();
    b.add("phase_sequence", q("Phase Sequence"), "", p.txt_Phasor, false);

    const char* const rows[] = {"a", "b", "c", "avg"};
    const char* const rowNames[] = {"A", "B", "C", "Avg"};
    const QByteArrayView poll = pass.pollBlock;
    // Adds three phases and a closing average or total. The four floats lie 4 bytes apart from
    // firstByte: for voltage_n, A is at 340, B at 344, C at 348 and the average at 352.
    const auto four = [&](const char* key, const char* caption, const char* unit, auto get,
                          const char* lastKey, const char* lastName, qsizetype firstByte) {
        for (int i = 0; i < 4; ++i) {
            const QByteArray k = QByteArray(key) + '_' + (i == 3 ? lastKey : rows[i]);
            b.addFloat(k.constData(), q(caption) + u' ' + q(i == 3 ? lastName : rowNames[i]), unit,
                       get(i), poll, firstByte + 4 * i);
        }
    };
    four(
        "voltage_n", "Voltage-N", "V", [&](int i) { return m.txt_V_N(i); }, "avg", "Avg", 340);
    // The text getters from here to the power factor number these rows 3 to 6, hence i + 3, while
    // the byte offset still counts from 0.
    four(
        "current", "Current", "A", [&](int i) { return m.txt_I_Result(i + 3); }, "avg", "Avg", 372);
    four(
        "kw", "kW", "kW", [&](int i) { return m.txt_W_Result(i + 3); }, "total", "Total", 388);
    four(
        "kvar", "kvar", "kvar", [&](int i) { return m.txt_Var_Result(i + 3); }, "total", "Total",
        404);
    four(
        "kva", "kVA", "kVA", [&](int i) { return m.txt_VA_Result(i + 3); }, "total", "Total", 420);
    four(
        "pf", "PF", "", [&](int i) { return m.txt_PF_Result(i + 3); }, "avg", "Avg", 436);
    const char* const lineRows[] = {"ab", "bc", "ca", "avg"};
    const char* const lineNames[] = {"AB", "BC", "CA", "Avg"};
    // The line voltages fill bytes 356 to 371, between the phase voltages and the currents.
    for (int i = 0; i < 4; ++i)
        b.addFloat((QByteArray("voltage_b_") + lineRows[i]).constData(),
                   q("Voltage-B ") + q(lineNames[i]), "V", m.txt_V_B(i), poll, 356 + 4 * i);
    for (int i = 0; i < 3; ++i)
        b.addFloat((QByteArray("angle_v_") + kPhaseKeys[i]).constData(),
                   q("Angle-V ") + q(rowNames[i]), "deg", m.txt_V_Angle(i), poll, 452 + 4 * i);
    for (int i = 0; i < 3; ++i)
        b.addFloat((QByteArray("angle_i_") + kPhaseKeys[i]).constData(),
                   q("Angle-I ") + q(rowNames[i]), "deg", m.txt_I_Angle(i), poll, 464 + 4 * i);

    // Frequency has a reply of its own, so its offset starts at 0 and it can be missing while the
    // poll block is there.
    b.addFloat("frequency", q("Frequency"), "Hz",
               decodeFrequency(pass.frequency, kSeparator).value_or(QString()), pass.frequency, 0);

    const char* const energyKeys[] = {"kwh_plus", "kwh_minus", "kvarh_plus", "kvarh_minus", "kvah"};
    const char* const energyNames[] = {"kWh+", "kWh-", "kVarh+", "kVarh-", "kVAh"};
    const char* const energyUnits[] = {"kWh", "kWh", "kvarh", "kvarh", "kVAh"};
    // Index j must mean the same quantity in the three arrays, in txt_kWh and in the wire order
    // from byte 480.
    for (int j = 0; j < 5; ++j)
        b.addFloat(energyKeys[j], q(energyNames[j]), energyUnits[j], m.txt_kWh(j), poll,
                   480 + 4 * j);

    // The per-phase energies of the Total kWh page; its TOTAL column repeats
    // the totals above.
    const auto phaseEnergy = decodePhaseEnergy(pass.phaseEnergy, m.txt_kWh, kSeparator);
    const char* const rowKeys[] = {"kwh_deliver", "kwh_receiver", "kvarh_lagging", "kvarh_leading",
                                   "kvah"};
    const char* const pageRows[] = {"kWh-Deliver", "kWh-Receiver", "kVarh-Lagging", "kVarh-Leading",
                                    "kVAh"};
    // Texts run by phase and wire bytes by quantity, so the two indexes differ. For kvarh_lagging
    // of phase B, k is 1 and j is 2: the text is number 12 and the float starts at byte 28. Texts
    // 0 to 4 are skipped as the totals.
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 5; ++j)
            b.addFloat((QByteArray(rowKeys[j]) + '_' + kPhaseKeys[k]).constData(),
                       q(pageRows[j]) + q(" Phase ") + q(rowNames[k]), energyUnits[j],
                       phaseEnergy ? (*phaseEnergy)(5 + 5 * k + j) : QString(), pass.phaseEnergy,
                       12 * j + 4 * k);

    const auto ratios = decodeRatios(pass.ratios, kSeparator);
    const auto tenths = wireRegister(pass.ratios, 0);
    b.add("pt_ratio1", q("PT Ratio 1"), "", ratios ? ratios->txt_PTRatio : QString());
    // The register counts tenths, so 1205 gives 120.5. The field is marked neither single nor
    // integer, and machineNumber prints it as a double.
    if (ratios && tenths) r.fields.back().value = *tenths / 10.0;
    b.addFloat("pt_ratio2", q("PT Ratio 2"), "",
               decodePtRatio2(pass.ptRatio2, kSeparator).value_or(QString()), pass.ptRatio2, 0);
    // The CT ratio is the second register of the same reply, a whole number without scaling.
    b.addCount("ct_ratio", q("CT Ratio"), "", ratios ? ratios->txt_CTRatio : QString(),
               wireRegister(pass.ratios, 2));

    // The counter and interval of the second group lie 30 bytes after those of the first, at 134
    // and 136. The interval counts are packed by kind instead: valid ones at 552 and 554, maximum
    // ones at 556 and 558.
    for (int g = 0; g < 2; ++g) {
        const QByteArray k = "lp" + QByteArray::number(g + 1) + '_';
        const QString group = QStringLiteral("Group%1 ").arg(g + 1);
        b.addCount((k + "data_counter").constData(), group + q("Data Counter"), "",
                   p.Text_LP_Data_Counter(g), wireRegister(poll, 104 + 30 * g));
        b.addCount((k + "interval").constData(), group + q("Interval"), "min",
                   p.Text_LP_interval(g), wireRegister(poll, 106 + 30 * g));
        b.addCount((k + "valid_intervals").constData(), group + q("Valid intervals"), "",
                   p.Text_Valid_int_num(g), wireRegister(poll, 552 + 2 * g));
        b.addCount((k + "max_intervals").constData(), group + q("Max intervals"), "",
                   p.Text_Max_int_num(g), wireRegister(poll, 556 + 2 * g));
    }
    return r;
}

} // namespace kv::console
