#pragma once

#include "../polling/register_bytes.h"
#include "meter/pass_readings.h"
#include "polling/poll_block_decode.h"
#include "trend/trend_channels.h"

#include <QByteArray>
#include <cmath>

namespace kvtest {

// A complete pass whose every trend channel c holds base + c (frequency and
// phase energies included), as the meter would send it.
inline kv::PassReadings trendPass(double base) {
    kv::PassReadings pass;
    pass.pollBlock = QByteArray(kv::kPollBlockBytes, '\0');
    for (int c = 0; c < 34; ++c) // V-N .. Angle-I: consecutive floats from byte 340
        putFloat(pass.pollBlock, 340 + 4 * c, base + c);
    for (int j = 0; j < 5; ++j) // kWh+ .. kVAh, channels 35..39
        putFloat(pass.pollBlock, 480 + 4 * j, base + 35 + j);
    pass.frequency = QByteArray(4, '\0');
    putFloat(pass.frequency, 0, base + 34);
    pass.phaseEnergy = QByteArray(60, '\0');
    for (int k = 0; k < 3; ++k) // channel 40 + 5k + j is kind j of phase k
        for (int j = 0; j < 5; ++j)
            putFloat(pass.phaseEnergy, 12 * j + 4 * k, base + 40 + 5 * k + j);
    pass.complete = true;
    return pass;
}

// The value channel c of trendPass(base) carries, as the meter's float.
inline float trendPassValue(double base, std::size_t c) {
    return static_cast<float>(base + double(c));
}

} // namespace kvtest
