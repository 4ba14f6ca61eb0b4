#include "console/read_record.h"

#include "polling/poll_block_decode.h"
#include "polling/poll_reads_decode.h"

namespace kv::console {

namespace {

constexpr QChar kSeparator = u'.';

struct Builder {
    QList<ReadField>& out;
    void add(const char* key, const QString& name, const char* unit, const QString& text,
             bool numeric = true) {
        out.append({QString::fromLatin1(key), name, QString::fromLatin1(unit), text, numeric});
    }
};

const char* const kPhaseKeys[] = {"a", "b", "c"};

} // namespace

ReadRecord readRecord(const PassReadings& pass, const QDateTime& at) {
    ReadRecord r{at, pass.complete, {}};
    const auto block = decodePollBlock(pass.pollBlock, false, kSeparator);
    const MeasurementTexts m = block ? block->measurements : MeasurementTexts{};
    const ParameterTexts p = block ? block->parameters : ParameterTexts{};
    Builder b{r.fields};
    const auto q = [](const char* s) { return QString::fromLatin1(s); };

    b.add("serial", q("Meter Serial"), "", p.Text3, false);
    b.add("meter_time", q("Meter Time"), "", p.Text5, false);
    b.add("wiring", q("Wiring"), "", p.txt_Wiring.value_or(QString()), false);
    b.add("phase_sequence", q("Phase Sequence"), "", p.txt_Phasor, false);

    const char* const rows[] = {"a", "b", "c", "avg"};
    const char* const rowNames[] = {"A", "B", "C", "Avg"};
    const auto four = [&](const char* key, const char* caption, const char* unit, auto get,
                          const char* lastKey, const char* lastName) {
        for (int i = 0; i < 4; ++i) {
            const QByteArray k = QByteArray(key) + '_' + (i == 3 ? lastKey : rows[i]);
            b.add(k.constData(), q(caption) + u' ' + q(i == 3 ? lastName : rowNames[i]), unit,
                  get(i));
        }
    };
    four(
        "voltage_n", "Voltage-N", "V", [&](int i) { return m.txt_V_N(i); }, "avg", "Avg");
    four(
        "current", "Current", "A", [&](int i) { return m.txt_I_Result(i + 3); }, "avg", "Avg");
    four(
        "kw", "kW", "kW", [&](int i) { return m.txt_W_Result(i + 3); }, "total", "Total");
    four(
        "kvar", "kvar", "kvar", [&](int i) { return m.txt_Var_Result(i + 3); }, "total", "Total");
    four(
        "kva", "kVA", "kVA", [&](int i) { return m.txt_VA_Result(i + 3); }, "total", "Total");
    four(
        "pf", "PF", "", [&](int i) { return m.txt_PF_Result(i + 3); }, "avg", "Avg");
    const char* const lineRows[] = {"ab", "bc", "ca", "avg"};
    const char* const lineNames[] = {"AB", "BC", "CA", "Avg"};
    for (int i = 0; i < 4; ++i)
        b.add((QByteArray("voltage_b_") + lineRows[i]).constData(),
              q("Voltage-B ") + q(lineNames[i]), "V", m.txt_V_B(i));
    for (int i = 0; i < 3; ++i)
        b.add((QByteArray("angle_v_") + kPhaseKeys[i]).constData(), q("Angle-V ") + q(rowNames[i]),
              "deg", m.txt_V_Angle(i));
    for (int i = 0; i < 3; ++i)
        b.add((QByteArray("angle_i_") + kPhaseKeys[i]).constData(), q("Angle-I ") + q(rowNames[i]),
              "deg", m.txt_I_Angle(i));

    b.add("frequency", q("Frequency"), "Hz",
          decodeFrequency(pass.frequency, kSeparator).value_or(QString()));

    const char* const energyKeys[] = {"kwh_plus", "kwh_minus", "kvarh_plus", "kvarh_minus", "kvah"};
    const char* const energyNames[] = {"kWh+", "kWh-", "kVarh+", "kVarh-", "kVAh"};
    const char* const energyUnits[] = {"kWh", "kWh", "kvarh", "kvarh", "kVAh"};
    for (int j = 0; j < 5; ++j)
        b.add(energyKeys[j], q(energyNames[j]), energyUnits[j], m.txt_kWh(j));

    // The per-phase energies of the Total kWh page; its TOTAL column repeats
    // the totals above.
    const auto phaseEnergy = decodePhaseEnergy(pass.phaseEnergy, m.txt_kWh, kSeparator);
    const char* const rowKeys[] = {"kwh_deliver", "kwh_receiver", "kvarh_lagging", "kvarh_leading",
                                   "kvah"};
    const char* const pageRows[] = {"kWh-Deliver", "kWh-Receiver", "kVarh-Lagging", "kVarh-Leading",
                                    "kVAh"};
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 5; ++j)
            b.add((QByteArray(rowKeys[j]) + '_' + kPhaseKeys[k]).constData(),
                  q(pageRows[j]) + q(" Phase ") + q(rowNames[k]), energyUnits[j],
                  phaseEnergy ? (*phaseEnergy)(5 + 5 * k + j) : QString());

    const auto ratios = decodeRatios(pass.ratios, kSeparator);
    b.add("pt_ratio1", q("PT Ratio 1"), "", ratios ? ratios->txt_PTRatio : QString());
    b.add("pt_ratio2", q("PT Ratio 2"), "",
          decodePtRatio2(pass.ptRatio2, kSeparator).value_or(QString()));
    b.add("ct_ratio", q("CT Ratio"), "", ratios ? ratios->txt_CTRatio : QString());

    for (int g = 0; g < 2; ++g) {
        const QByteArray k = "lp" + QByteArray::number(g + 1) + '_';
        const QString group = QStringLiteral("Group%1 ").arg(g + 1);
        b.add((k + "data_counter").constData(), group + q("Data Counter"), "",
              p.Text_LP_Data_Counter(g));
        b.add((k + "interval").constData(), group + q("Interval"), "min", p.Text_LP_interval(g));
        b.add((k + "valid_intervals").constData(), group + q("Valid intervals"), "",
              p.Text_Valid_int_num(g));
        b.add((k + "max_intervals").constData(), group + q("Max intervals"), "",
              p.Text_Max_int_num(g));
    }
    return r;
}

} // namespace kv::console
