#pragma once

#include "meter/meter_values.h"
#include "meter/poll_block.h"
#include "polling/text_array.h"

#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace kv {

// The measurement boxes of the poll block. Members stand in the order the
// window sets them.
struct MeasurementTexts {
    TextArray<3, 6> txt_I_Result;   // current a, b, c, average: "0.00000"
    TextArray<3, 6> txt_W_Result;   // kW a, b, c, total: "0.0000000"
    TextArray<3, 6> txt_Var_Result; // kvar: "0.0000000"
    TextArray<3, 6> txt_VA_Result;  // kVA: "0.0000000"
    TextArray<0, 2> txt_V_Angle;    // "0.00000"
    TextArray<0, 2> txt_I_Angle;    // "0.00000"
    TextArray<3, 6> txt_PF_Result;  // "0.00000"
    TextArray<0, 3> txt_V_N;        // phase voltages a, b, c, average: "0.00000"
    TextArray<0, 3> txt_V_B;        // line voltages ab, bc, ca, average: "0.00000"
    TextArray<0, 4> txt_kWh;        // kWh+, kWh-, kvarh+, kvarh-, kVAh: "0.0000000"
};

// The parameter and load-profile status boxes of the poll block, in the order
// the window sets them.
struct ParameterTexts {
    QString Text5; // meter clock, "2011/1/27  9:5:3"
    QString Text3; // serial number, up to its first NUL
    TextArray<0, 1> Text_LP_Data_Counter;
    TextArray<0, 1> Text_LP_interval;
    TextArray<0, 11> Text_LP_G1_Data;
    TextArray<0, 7> Text_LP_G2_Data;
    TextArray<0, 1> Text_Valid_int_num;
    TextArray<0, 1> Text_Max_int_num;
    std::array<double, 2> LP_Begin_Count{};
    // Unset for wiring codes without a text: the box keeps what it shows.
    std::optional<QString> txt_Wiring;
    QString txt_Phasor;
    // Set only when the list was asked for; the window then lowers
    // Display_Item_Refresh.
    std::optional<QString> txt_Display_Item;
};

struct PollBlockTexts {
    MeasurementTexts measurements;
    ParameterTexts parameters;
};

// The texts of a pass's values; the values must hold its poll block.
MeasurementTexts measurementTexts(const MeterValues& values, QChar decimalSeparator);
ParameterTexts parameterTexts(const MeterValues& values, bool displayItemRefresh);
PollBlockTexts pollBlockTexts(const MeterValues& values, bool displayItemRefresh,
                              QChar decimalSeparator);
// "2011/1/27  9:5:3", the fields as they came, whether or not they make a date.
QString meterClockText(const MeterValues& values);
QString displayItemListText(const MeterValues& values);

// The same from the bytes of the poll block (decodeMeterValues reads them).
// Each returns nothing when `block` is shorter than the poll block.
std::optional<MeasurementTexts> decodeMeasurements(QByteArrayView block, QChar decimalSeparator);
std::optional<ParameterTexts> decodeParameters(QByteArrayView block, bool displayItemRefresh);
std::optional<PollBlockTexts> decodePollBlock(QByteArrayView block, bool displayItemRefresh,
                                              QChar decimalSeparator);

// The display-item list text from the poll block, or nothing when it is short.
std::optional<QString> displayItemListText(QByteArrayView block);

} // namespace kv
