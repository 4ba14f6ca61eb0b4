#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// A broken property ends the run like a crash, so libFuzzer keeps the input.
#define KV_FUZZ_CHECK(cond)                                                                        \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond);       \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace kvfuzz {

// Bytes in a heap block of exactly their size, so AddressSanitizer reports a
// read one past the end (a QByteArray copy would hide it behind its NUL).
class ExactBytes {
  public:
    ExactBytes(const std::uint8_t* data, std::size_t size)
        : size_(static_cast<qsizetype>(size)), bytes_(new char[size ? size : 1]) {
        if (size) std::memcpy(bytes_.get(), data, size);
    }
    QByteArrayView view() const { return QByteArrayView(bytes_.get(), size_); }
    // Shares the block; the array must not outlive this object.
    QByteArray array() const { return QByteArray::fromRawData(bytes_.get(), size_); }
    qsizetype size() const { return size_; }

  private:
    qsizetype size_;
    std::unique_ptr<char[]> bytes_;
};

// The operator's texts come typed (UTF-8) or from a single-byte code page.
inline QString textFrom(QByteArrayView bytes, bool utf8) {
    return utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

// CRC-16/MODBUS bit by bit, independent of the link's tables.
inline std::uint16_t referenceCrc16(QByteArrayView bytes) {
    std::uint16_t crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u)
                             : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

// True when `frame` holds its CRC (low byte first) over the bytes before it.
inline bool crcHolds(QByteArrayView frame) {
    if (frame.size() < 2) return false;
    const std::uint16_t crc = referenceCrc16(frame.first(frame.size() - 2));
    return static_cast<std::uint8_t>(frame[frame.size() - 2]) == (crc & 0xFF) &&
           static_cast<std::uint8_t>(frame[frame.size() - 1]) == (crc >> 8);
}

// "0.00" style: optional minus, digits, the separator, exactly `decimals` digits.
inline bool isFixedText(const QString& text, int decimals, QChar separator) {
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    qsizetype i = text.startsWith(u'-') ? 1 : 0;
    const qsizetype wholeStart = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    if (i == wholeStart || i >= text.size() || text[i] != separator) return false;
    const qsizetype fractionStart = ++i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i == text.size() && i - fractionStart == decimals;
}

} // namespace kvfuzz
