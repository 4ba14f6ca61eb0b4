#pragma once

#include "modbus/float_codec.h"

#include <QByteArray>
#include <vector>

namespace kvtest {

// A value's four bytes as the meter sends them: low-order register first.
inline QByteArray wireFloat(double v) {
    const kv::FourBytes be = kv::Trans_4Bytes_to_Float(v);
    return QByteArray{reinterpret_cast<const char*>(be.data()) + 2, 2} +
           QByteArray{reinterpret_cast<const char*>(be.data()), 2};
}

// One record of the record window: year - 2000, month, day, hour, minute,
// second, then one float per channel.
inline QByteArray recordBytes(int yy, int mo, int d, int h, int mi, int s,
                              const std::vector<double>& values) {
    QByteArray b;
    for (int x : {yy, mo, d, h, mi, s})
        b.append(static_cast<char>(x));
    for (double v : values)
        b += wireFloat(v);
    return b;
}

} // namespace kvtest
