/*
 * Turns the meter's numeric codes into the texts shown for them. Constant tables are indexed by
 * the code itself or by its distance from the first code of a range, so an entry's position is its
 * meaning. The functions keep no state, and each decides for itself what a code outside its table
 * gives: nothing, or a fixed word.
 */
#include "meter/meter_code_texts.h"

#include <array>

namespace kv {

namespace {

// The display's own wiring texts, not the setting list's ("3P3W 2CT").
constexpr std::array<const char*, 6> kWiringTexts{"none",      "1P2W",      "1P3W",
                                                  "3P3W  2CT", "3P3W  3CT", "3P4W"};

// An entry's index is the value of the setting, so the order must stay. Against kWiringTexts only
// entry 0 ("Auto" for "none") and the number of blanks in the 3P3W texts differ, which is why the
// two tables can't be merged.
constexpr std::array<const char*, 6> kWiringSettingTexts{"Auto",     "1P2W",     "1P3W",
                                                         "3P3W 2CT", "3P3W 3CT", "3P4W"};

// Item codes 1 to 12, entry i standing for code i + 1. An entry put in the middle would shift the
// name of each code after it.
constexpr std::array<const char*, 12> kMeterItemNames{
    "Meter ID 1",      "Meter ID 2",          "Date",     "Time",     "Modbus Slave Address",
    "Modbus BaudRate", "PT Ratio * CT Ratio", "PT Ratio", "CT Ratio", "Kt",
    "Reset Counter",   "Modbus Stop Bit"};

// Item codes 101 to 141 in order. This is not the order of meterQuantities(): here the line
// voltages come before the currents, so an index into one list does not fit the other.
constexpr std::array<const char*, 41> kMeasurementItemNames{"Vln_a",
                                                            "Vln_b",
                                                            "Vln_c",
                                                            "Vln_avg",
                                                            "Vll_ab",
                                                            "Vll_bc",
                                                            "Vll_ca",
                                                            "Vll_avg",
                                                            "I_a",
                                                            "I_b",
                                                            "I_c",
                                                            "I_avg",
                                                            "kW_a",
                                                            "kW_b",
                                                            "kW_c",
                                                            "kW_total",
                                                            "kvar_a",
                                                            "kvar_b",
                                                            "kvar_c",
                                                            "kvar_total",
                                                            "kVA_a",
                                                            "kVA_b",
                                                            "kVA_c",
                                                            "kVA_total",
                                                            "PF_a",
                                                            "PF_b",
                                                            "PF_c",
                                                            "PF_avg",
                                                            "PhaseAngle_V_a",
                                                            "PhaseAngle_V_b",
                                                            "PhaseAngle_V_c",
                                                            "PhaseAngle_I_a",
                                                            "PhaseAngle_I_b",
                                                            "PhaseAngle_I_c",
                                                            "kWh_deliver",
                                                            "kWh_receiver",
                                                            "kvarh_lagging",
                                                            "kvarh_leading",
                                                            "kVAh",
                                                            "Demand_Time_Remain",
                                                            "Demand - kW"};

// The code of the first entry above. Codes 13 to 100 lie between the two item tables and have no
// name.
constexpr int kFirstMeasurementItem = 101;

} // namespace

QStringList wiringSettingTexts() {
    QStringList out;
    for (const char* t : kWiringSettingTexts)
        out << QString::fromLatin1(t);
    return out;
}

std::optional<QString> wiringText(std::uint8_t code) {
    // The code is unsigned, so the upper bound is the only one to test: 5 gives "3P4W", 6 gives
    // nothing.
    if (code >= kWiringTexts.size()) return std::nullopt;
    return QString::fromLatin1(kWiringTexts[code]);
}

QString phasorText(std::uint8_t code) {
    // Unlike wiringText this gives a text for every code: 0 and 3 to 255 all become "error".
    switch (code) {
    case 1:
        return QStringLiteral("ABC");
    case 2:
        return QStringLiteral("CBA");
    default:
        return QStringLiteral("error");
    }
}

std::optional<QString> displayItemName(std::uint8_t code) {
    // The test for 1 keeps code 0 from reading index -1. Code 12 reads index 11, "Modbus Stop
    // Bit".
    if (code >= 1 && code <= kMeterItemNames.size())
        return QString::fromLatin1(kMeterItemNames[code - 1]);
    // The subtraction is done in int, so a code below 101 turns negative and fails the next test
    // instead of wrapping round: 50 gives -51. Code 101 gives 0, "Vln_a", and 141 gives 40, the
    // last entry, while 142 is already outside.
    const int m = code - kFirstMeasurementItem;
    if (m >= 0 && m < static_cast<int>(kMeasurementItemNames.size()))
        return QString::fromLatin1(kMeasurementItemNames[m]);
    return std::nullopt;
}

} // namespace kv
