#pragma once

#include "meter/meter_values.h"

#include <QDateTime>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace kvtest {

// An installation as the meter would measure it, written as phasors: each
// phase's voltage and current (magnitude, angle in degrees). meterValues()
// derives every other value the meter reports from them, exactly.
struct Installation {
    std::array<double, 3> u{230.0, 230.0, 230.0};
    std::array<double, 3> uAngle{0.0, 240.0, 120.0};
    std::array<double, 3> i{5.0, 5.0, 5.0};
    std::array<double, 3> iAngle{-25.8419, 214.1581, 94.1581}; // PF 0.9 lagging
    double frequency = 50.0;
    std::uint16_t wiringSetting = 0;
    // The wiring the meter reports it works with; 0: the setting's, 3P4W under Auto.
    std::uint8_t wiringCode = 0;
    std::uint8_t sequenceCode = 1;
    std::uint16_t ctRatio = 1;
    QDateTime meterClock{QDate(2026, 12, 18), QTime(12, 0, 0)};
    // Line voltages as the meter reports them, when not those of the phasors.
    std::optional<std::array<double, 3>> lineVoltage;
    // The meter counts its angles clockwise: it reports 360° minus the
    // angles above (B at 120° with sequence ABC); its kvar stays positive
    // for a lagging current.
    bool clockwise = false;

    // The current of phase k at PF `pf` lagging its own voltage.
    Installation& lagging(int k, double pf) {
        iAngle[k] = uAngle[k] - std::acos(pf) * 180.0 / std::numbers::pi;
        return *this;
    }
};

inline kv::MeterValues meterValues(const Installation& in) {
    kv::MeterValues v;
    const auto rad = [](double d) { return d * std::numbers::pi / 180.0; };
    double p = 0, q = 0;
    for (int k = 0; k < 3; ++k) {
        v.phaseVoltage[k] = in.u[k];
        v.current[k] = in.i[k];
        v.voltageAngle[k] = in.uAngle[k];
        v.currentAngle[k] = in.iAngle[k];
        const double s = in.u[k] * in.i[k] / 1000.0;
        const double phi = rad(in.uAngle[k] - in.iAngle[k]);
        v.kVA[k] = s;
        v.kW[k] = s * std::cos(phi);
        v.kvar[k] = s * std::sin(phi);
        v.pf[k] = s > 0 ? std::cos(phi) : 1.0;
        p += v.kW[k];
        q += v.kvar[k];
        const int n = (k + 1) % 3;
        v.lineVoltage[k] = std::hypot(
            in.u[k] * std::cos(rad(in.uAngle[k])) - in.u[n] * std::cos(rad(in.uAngle[n])),
            in.u[k] * std::sin(rad(in.uAngle[k])) - in.u[n] * std::sin(rad(in.uAngle[n])));
    }
    if (in.lineVoltage)
        std::copy(in.lineVoltage->begin(), in.lineVoltage->end(), v.lineVoltage.begin());
    const auto mean = [](const std::array<double, 4>& x) { return (x[0] + x[1] + x[2]) / 3.0; };
    v.phaseVoltage[3] = mean(v.phaseVoltage);
    v.lineVoltage[3] = mean(v.lineVoltage);
    v.current[3] = mean(v.current);
    v.kW[3] = p;
    v.kvar[3] = q;
    v.kVA[3] = std::hypot(p, q);
    v.pf[3] = v.kVA[3] > 0 ? p / v.kVA[3] : 1.0;
    v.energy = {1200.0, 6.0, 360.0, 9.0, 1500.0};
    v.phaseEnergy = std::array<std::array<double, 5>, 3>{{{400.0, 2.0, 120.0, 3.0, 500.0},
                                                          {400.0, 2.0, 120.0, 3.0, 500.0},
                                                          {400.0, 2.0, 120.0, 3.0, 500.0}}};
    v.frequency = in.frequency;
    v.wiringSetting = in.wiringSetting;
    v.wiringCode = in.wiringCode != 0      ? in.wiringCode
                   : in.wiringSetting != 0 ? std::uint8_t(in.wiringSetting)
                                           : std::uint8_t(5);
    v.phaseSequenceCode = in.sequenceCode;
    v.ctRatio = in.ctRatio;
    v.ptRatio = 1.0;
    v.ptRatio2 = 1.0;
    v.serial = QStringLiteral("KV4870SN00012345");
    v.address = 15;
    v.baudCode = 2;
    v.stopBits = 1;
    v.meterClock = in.meterClock;
    if (in.clockwise)
        for (int k = 0; k < 3; ++k) {
            v.voltageAngle[k] = std::fmod(360.0 - std::fmod(v.voltageAngle[k], 360.0), 360.0);
            v.currentAngle[k] =
                std::fmod(720.0 - std::fmod(v.currentAngle[k] + 360.0, 360.0), 360.0);
        }
    return v;
}

} // namespace kvtest
