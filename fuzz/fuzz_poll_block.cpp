// The 564-byte poll block: any byte pattern decodes to well-formed texts, and
// a shorter block to nothing. Byte 0 of the input holds the display-item
// refresh flag and the decimal separator; the rest is the block.
#include "fuzz_support.h"
#include "polling/poll_block_decode.h"

namespace {

// First and Last are deduced from the array's type, so each array is walked over its own inclusive
// bounds and a caller can't pass a wrong range.
template <int First, int Last>
void checkFixed(const kv::TextArray<First, Last>& texts, int decimals, QChar separator) {
    for (int i = First; i <= Last; ++i)
        KV_FUZZ_CHECK(kvfuzz::isFixedText(texts(i), decimals, separator));
}

// An empty or negative text fails toUInt, so every entry has to be a whole number that fits 16
// bits: "65535" passes, "65536" aborts.
template <int First, int Last> void checkCounts(const kv::TextArray<First, Last>& texts) {
    for (int i = First; i <= Last; ++i) {
        bool ok = false;
        const uint n = texts(i).toUInt(&ok);
        KV_FUZZ_CHECK(ok && n <= 0xFFFF);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Byte 0 is read next, so an empty input has to leave here.
    if (size < 1) return 0;
    const bool refresh = data[0] & 1;
    const QChar separator = (data[0] & 2) ? u',' : u'.';
    // With size 1 the block is empty: data + 1 is then the end pointer, which ExactBytes doesn't
    // read from.
    const kvfuzz::ExactBytes block(data + 1, size - 1);

    const auto texts = kv::decodePollBlock(block.view(), refresh, separator);
    // Both decoders must refuse a short block. The return keeps the checks below from
    // dereferencing an empty result.
    if (block.size() < kv::kPollBlockBytes) {
        KV_FUZZ_CHECK(!texts);
        KV_FUZZ_CHECK(!kv::displayItemListText(block.view()));
        return 0;
    }
    KV_FUZZ_CHECK(texts);
    const kv::MeasurementTexts& m = texts->measurements;
    checkFixed(m.txt_I_Result, 5, separator);
    checkFixed(m.txt_W_Result, 7, separator);
    checkFixed(m.txt_Var_Result, 7, separator);
    checkFixed(m.txt_VA_Result, 7, separator);
    checkFixed(m.txt_V_Angle, 5, separator);
    checkFixed(m.txt_I_Angle, 5, separator);
    checkFixed(m.txt_PF_Result, 5, separator);
    checkFixed(m.txt_V_N, 5, separator);
    checkFixed(m.txt_V_B, 5, separator);
    checkFixed(m.txt_kWh, 7, separator);

    const kv::ParameterTexts& p = texts->parameters;
    KV_FUZZ_CHECK(p.Text3.size() <= 16 && !p.Text3.contains(QChar(0)));
    // Only the separators are counted, since random clock bytes need not make a real date.
    KV_FUZZ_CHECK(p.Text5.count(u'/') == 2 && p.Text5.count(u':') == 2);
    checkCounts(p.Text_LP_Data_Counter);
    checkCounts(p.Text_LP_interval);
    checkCounts(p.Text_LP_G1_Data);
    checkCounts(p.Text_LP_G2_Data);
    checkCounts(p.Text_Valid_int_num);
    checkCounts(p.Text_Max_int_num);
    // A NaN fails c >= 0, so it is caught here as well.
    for (double c : p.LP_Begin_Count)
        KV_FUZZ_CHECK(c >= 0 && c <= 0xFFFF);
    // Equality tests both directions, an unasked list as well as a missing one, and makes the
    // dereference below valid.
    KV_FUZZ_CHECK(p.txt_Display_Item.has_value() == refresh);
    if (refresh)
        KV_FUZZ_CHECK(p.txt_Display_Item->startsWith(QStringLiteral("Display Item  : \r\n")));
    return 0;
}
