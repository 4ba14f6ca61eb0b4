/*
 * Builds the table that ties each number the meter reports to its key, caption, unit, decimals and
 * place in a read's data. Builder appends entries one by one, and an entry's position is its
 * index, which the constants of namespace quantity name. The order of the calls in build() must
 * therefore match those constants. The table is made once, on first use, and then shared by the
 * decoder and by lookups by key.
 */
#include "meter/quantities.h"

#include "meter/poll_block.h"

#include <vector>

namespace kv {

namespace {

using std::size_t;

// Collects the entries in call order. An entry is a float unless the call names another form, as
// the registers do.
struct Builder {
    std::vector<MeterQuantity> out;
    void add(const QString& key, const QString& caption, const char* unit, int decimals,
             QuantityRead read, qsizetype byte, QuantityForm form = QuantityForm::Float) {
        out.push_back({key, caption, QString::fromLatin1(unit), decimals, read, byte, form});
    }
    // Four floats of the poll block, a b c and the average or total.
    void four(const char* key, const char* caption, const char* unit, int decimals, qsizetype first,
              const char* lastKey, const char* lastCaption) {
        // With key "voltage_n" and caption "Voltage-N" the first entry is "voltage_n_a",
        // "Voltage-N A". Floats are four bytes each, so the average or total stands at first + 12.
        const char* const keys[] = {"a", "b", "c", lastKey};
        const char* const captions[] = {"A", "B", "C", lastCaption};
        for (int i = 0; i < 4; ++i)
            add(QString::fromLatin1(key) + u'_' + QLatin1String(keys[i]),
                QString::fromLatin1(caption) + u' ' + QLatin1String(captions[i]), unit, decimals,
                QuantityRead::PollBlock, first + 4 * i);
    }
};

constexpr int kWide = 5;  // "0.00000"
constexpr int kPower = 7; // "0.0000000"

std::array<MeterQuantity, kQuantityCount> build() {
    Builder b;
    // Six runs of four fill indexes 0 to 23, which is where kPhaseVoltages to kPowerFactors point.
    b.four("voltage_n", "Voltage-N", "V", kWide, block::kPhaseVoltages, "avg", "Avg");
    b.four("current", "Current", "A", kWide, block::kCurrents, "avg", "Avg");
    b.four("kw", "kW", "kW", kPower, block::kActivePower, "total", "Total");
    b.four("kvar", "kvar", "kvar", kPower, block::kReactivePower, "total", "Total");
    b.four("kva", "kVA", "kVA", kPower, block::kApparentPower, "total", "Total");
    b.four("pf", "PF", "", kWide, block::kPowerFactors, "avg", "Avg");
    // The line voltages need pairs of phases as names, which four() can't give, so they are added
    // by hand at indexes 24 to 27.
    const char* const lineKeys[] = {"ab", "bc", "ca", "avg"};
    const char* const lineCaptions[] = {"AB", "BC", "CA", "Avg"};
    for (int i = 0; i < 4; ++i)
        b.add(QStringLiteral("voltage_b_") + QLatin1String(lineKeys[i]),
              QStringLiteral("Voltage-B ") + QLatin1String(lineCaptions[i]), "V", kWide,
              QuantityRead::PollBlock, block::kLineVoltages + 4 * i);
    // The angles have no average, so each run is three long: voltages at 28 to 30, currents at 31
    // to 33.
    const char* const phaseKeys[] = {"a", "b", "c"};
    const char* const phaseCaptions[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i)
        b.add(QStringLiteral("angle_v_") + QLatin1String(phaseKeys[i]),
              QStringLiteral("Angle-V ") + QLatin1String(phaseCaptions[i]), "deg", kWide,
              QuantityRead::PollBlock, block::kVoltageAngles + 4 * i);
    for (int i = 0; i < 3; ++i)
        b.add(QStringLiteral("angle_i_") + QLatin1String(phaseKeys[i]),
              QStringLiteral("Angle-I ") + QLatin1String(phaseCaptions[i]), "deg", kWide,
              QuantityRead::PollBlock, block::kCurrentAngles + 4 * i);
    // The byte counts from the start of the frequency read's own data, not from the poll block.
    b.add(QStringLiteral("frequency"), QStringLiteral("Frequency"), "Hz", 2,
          QuantityRead::Frequency, 0);

    // These three arrays run in step; entry j of each describes the same energy kind. The units
    // serve the phase energies below as well.
    const char* const energyKeys[] = {"kwh_plus", "kwh_minus", "kvarh_plus", "kvarh_minus", "kvah"};
    const char* const energyCaptions[] = {"kWh+", "kWh-", "kVarh+", "kVarh-", "kVAh"};
    const char* const energyUnits[] = {"kWh", "kWh", "kvarh", "kvarh", "kVAh"};
    for (int j = 0; j < 5; ++j)
        b.add(QString::fromLatin1(energyKeys[j]), QString::fromLatin1(energyCaptions[j]),
              energyUnits[j], kPower, QuantityRead::PollBlock, block::kEnergies + 4 * j);
    // The Total kWh page's rows; the meter keeps each kind's three phases together.
    const char* const rowKeys[] = {"kwh_deliver", "kwh_receiver", "kvarh_lagging", "kvarh_leading",
                                   "kvah"};
    const char* const rowCaptions[] = {"kWh-Deliver", "kWh-Receiver", "kVarh-Lagging",
                                       "kVarh-Leading", "kVAh"};
    // The list goes phase by phase, the data kind by kind: a kind takes 12 bytes for its three
    // phases, a phase 4 within it. For phase b (k = 1) and kvarh_lagging (j = 2) the index is 40 +
    // 5 + 2 = 47 and the byte 24 + 4 = 28.
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 5; ++j)
            b.add(QString::fromLatin1(rowKeys[j]) + u'_' + QLatin1String(phaseKeys[k]),
                  QString::fromLatin1(rowCaptions[j]) + QStringLiteral(" Phase ") +
                      QLatin1String(phaseCaptions[k]),
                  energyUnits[j], kPower, QuantityRead::PhaseEnergy, 12 * j + 4 * k);

    // This ratio and the CT ratio share one read of two registers, at bytes 0 and 2. PT ratio 2
    // sits between them in the list but has a read of its own and is a float.
    b.add(QStringLiteral("pt_ratio1"), QStringLiteral("PT Ratio 1"), "", 1, QuantityRead::Ratios, 0,
          QuantityForm::Tenths);
    b.add(QStringLiteral("pt_ratio2"), QStringLiteral("PT Ratio 2"), "", 4, QuantityRead::PtRatio2,
          0);
    b.add(QStringLiteral("ct_ratio"), QStringLiteral("CT Ratio"), "", 1, QuantityRead::Ratios, 2,
          QuantityForm::Count);
    const qsizetype groups[] = {block::kGroup1, block::kGroup2};
    // Groups count from 0 here and from 1 in the names: g = 0 gives "lp1_interval", "Group1
    // Interval". Each group adds four entries, 58 to 61 and 62 to 65.
    for (int g = 0; g < 2; ++g) {
        const QString key = QStringLiteral("lp%1_").arg(g + 1);
        const QString caption = QStringLiteral("Group%1 ").arg(g + 1);
        const auto count = [&](const char* k, const char* c, const char* unit, qsizetype byte) {
            b.add(key + QLatin1String(k), caption + QLatin1String(c), unit, 0,
                  QuantityRead::PollBlock, byte, QuantityForm::Count);
        };
        count("data_counter", "Data Counter", "", groups[g]);
        count("interval", "Interval", "min", groups[g] + 2);
        // The valid and max interval counts lie outside the group blocks, one register per group
        // side by side, hence the step of 2 g.
        count("valid_intervals", "Valid intervals", "", block::kLpValidIntervals + 2 * g);
        count("max_intervals", "Max intervals", "", block::kLpMaxIntervals + 2 * g);
    }

    std::array<MeterQuantity, kQuantityCount> list;
    // The copy writes as many entries as were added, so a quantity added or removed above needs
    // kQuantityCount changed with it. The assertion checks this in debug builds only.
    Q_ASSERT(b.out.size() == list.size());
    std::copy(b.out.begin(), b.out.end(), list.begin());
    return list;
}

} // namespace

const std::array<MeterQuantity, kQuantityCount>& meterQuantities() {
    // The static is initialised on the first call, once even when threads race for it, and
    // references to it stay valid until the program ends.
    static const std::array<MeterQuantity, kQuantityCount> list = build();
    return list;
}

std::optional<std::size_t> quantityIndex(QStringView key) {
    const auto& list = meterQuantities();
    // The key must match exactly, case included: "kw_total" gives 11, "kW_total" gives nothing.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].key == key) return i;
    return std::nullopt;
}

} // namespace kv
