#include "loadprofile/lp_records.h"

#include "modbus/float_codec.h"

#include <cmath>

namespace kv {

std::array<std::uint8_t, 2> lpIntervalPointerBytes(int n) {
    return {static_cast<std::uint8_t>((n >> 8) & 0xFF), static_cast<std::uint8_t>(n & 0xFF)};
}

std::uint16_t lpRecordWindowStart(int group) {
    return group == 0 ? reg::kLpRecordWindow1.start : reg::kLpRecordWindow2.start;
}

namespace {

// Adds one to a string of decimal digits ("" counts as 0).
QString incremented(QString digits) {
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != u'9') {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        digits[i] = u'0';
    }
    return u'1' + digits;
}

} // namespace

QString lpValueText(double v) {
    if (!std::isfinite(v)) return QString::number(v);
    const bool negative = v < 0;
    // The 15 significant digits a double reliably carries, so that 0.98765
    // rounds up as the operator reads it, not as its binary neighbour does.
    const QString e = QString::number(std::fabs(v), 'e', 14); // d.ddddddddddddddde+XX
    QString digits = e.left(1) + e.mid(2, 14);
    const int exponent = e.mid(17).toInt();
    // The value times 10^4 is digits * 10^shift.
    const int shift = exponent - 10;
    QString scaled;
    if (shift >= 0) {
        scaled = digits + QString(shift, u'0');
    } else {
        const int cut = -shift;
        if (cut > digits.size()) digits = QString(cut - digits.size(), u'0') + digits;
        scaled = digits.left(digits.size() - cut);
        if (digits[digits.size() - cut] >= u'5') scaled = incremented(scaled);
    }
    while (scaled.size() > 5 && scaled.startsWith(u'0'))
        scaled.remove(0, 1);
    if (scaled.size() < 5) scaled = QString(5 - scaled.size(), u'0') + scaled;
    return (negative ? QStringLiteral("-") : QString()) + scaled.left(scaled.size() - 4) + u'.' +
           scaled.right(4);
}

std::optional<LpRecord> decodeRecord(const QByteArray& bytes, int r, int dc) {
    if (r < 0 || dc < 0) return std::nullopt;
    const qsizetype recordBytes = lpRecordBytes(dc);
    // Records 0..r fit; divided rather than multiplied so that no r or dc overflows.
    if (bytes.size() / recordBytes <= r) return std::nullopt;
    const qsizetype base = r * recordBytes;
    const auto b = [&](int k) { return static_cast<std::uint8_t>(bytes[base + k]); };
    LpRecord rec;
    rec.date = QStringLiteral("%1/%2/%3").arg(b(0) + 2000).arg(b(1)).arg(b(2));
    rec.time = QStringLiteral("%1:%2:%3").arg(b(3)).arg(b(4)).arg(b(5));
    for (int c = 0; c < dc; ++c) {
        const FourBytes f{b(6 + 4 * c), b(7 + 4 * c), b(8 + 4 * c), b(9 + 4 * c)};
        rec.values << lpValueText(Regs_to_Float(f));
    }
    return rec;
}

} // namespace kv
