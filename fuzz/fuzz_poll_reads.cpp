// Reads 6 to 9 of a pass on replies of any length. Byte 0 of the input picks
// the decoder and the decimal separator; the rest is Rx_Buffer.
#include "fuzz_support.h"
#include "meter/block_bytes.h"
#include "polling/poll_reads_decode.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // Bit 2 is separate from the two bits that pick the decoder: a first byte of 6 runs case 2
    // with a comma.
    const QChar separator = (data[0] & 4) ? u',' : u'.';
    const kvfuzz::ExactBytes rx(data + 1, size - 1);
    const QByteArrayView v = rx.view();

    switch (data[0] & 3) {
    case 0: {
        const auto t = kv::decodeFrequency(v, separator);
        // The equality works both ways: 3 bytes must give nothing, and 4 or more must decode
        // whatever they hold. The other cases test their own minimum length alike.
        KV_FUZZ_CHECK(t.has_value() == (v.size() >= 4));
        if (t) KV_FUZZ_CHECK(kvfuzz::isFixedText(*t, 2, separator));
        break;
    }
    case 1: {
        kv::TextArray<0, 4> totals;
        // The totals are "0x" to "4x", which no number formatter would produce, so the comparison
        // below shows that they pass through unchanged.
        for (int j = 0; j <= 4; ++j)
            totals(j) = QString::number(j) + u'x';
        const auto t = kv::decodePhaseEnergy(v, totals, separator);
        KV_FUZZ_CHECK(t.has_value() == (v.size() >= 60));
        if (!t) break;
        // Entries 5 to 19 are the fifteen numbers taken from the reply; 20 to 24 repeat the totals
        // handed in.
        for (int i = 5; i <= 19; ++i)
            KV_FUZZ_CHECK(kvfuzz::isFixedText((*t)(i), 7, separator));
        for (int j = 0; j <= 4; ++j)
            KV_FUZZ_CHECK((*t)(20 + j) == totals(j));
        break;
    }
    case 2: {
        const auto t = kv::decodeRatios(v, separator);
        KV_FUZZ_CHECK(t.has_value() == (v.size() >= 4));
        if (!t) break;
        KV_FUZZ_CHECK(kvfuzz::isFixedText(t->txt_PTRatio, 1, separator));
        KV_FUZZ_CHECK(kvfuzz::isFixedText(t->txt_CTRatio, 1, separator));
        // Read back, the texts give the register values again.
        auto number = [&](QString s) { return s.replace(separator, u'.').toDouble(); };
        // The PT register holds tenths: 1234 shows as "123.4". Times 10 in binary floating point
        // can land just beside 1234, hence the rounding.
        KV_FUZZ_CHECK(std::lround(number(t->txt_PTRatio) * 10) == kv::registerAt(v, 0));
        // The CT ratio is a whole number shown with one decimal, so "5.0" parses to exactly 5 and
        // plain equality will do.
        KV_FUZZ_CHECK(number(t->txt_CTRatio) == kv::registerAt(v, 2));
        break;
    }
    case 3: {
        const auto t = kv::decodePtRatio2(v, separator);
        KV_FUZZ_CHECK(t.has_value() == (v.size() >= 4));
        if (t) KV_FUZZ_CHECK(kvfuzz::isFixedText(*t, 4, separator));
        break;
    }
    }
    return 0;
}
