/*
 * Encodes control texts and list positions into the register or byte writes of the setting
 * commands, with nullopt for input that fails its check. List positions go through
 * fromListIndex(), checked texts through fromCheck(), and whole configuration blocks through
 * groupBlock(). Nothing is sent and no state is kept here; the result depends on the arguments
 * alone. addressFollowUp() stands apart: it works out which list entry to show after an address
 * write.
 */
#include "settings/setting_values.h"

#include "settings/decimal_number.h"
#include "settings/input_checks.h"

namespace kv {

namespace {
// These counts bound the accepted list positions, so they must change together with the lists.
// kBaudRates here is a count; including setting_lists.h, which has an array of that name, would
// make its use in baudRateWrite() ambiguous.
constexpr int kBaudRates = 2;
constexpr int kStopBitChoices = 2;
constexpr int kScrollTimes = 13; // 3 .. 15
constexpr int kWirings = 6;

RegisterWrite single(std::uint16_t start, std::uint16_t value) {
    return {start, {value}};
}

// A list position plus `offset`, when the position is one of the list's `count`.
std::optional<RegisterWrite> fromListIndex(std::uint16_t start, int index, int count, int offset) {
    // The scroll list has 13 entries and offset 3: position 0 sends 3, position 12 sends 15, and
    // both -1 (nothing selected) and 13 are refused.
    if (index < 0 || index >= count) return std::nullopt;
    return single(start, static_cast<std::uint16_t>(index + offset));
}

std::optional<std::uint16_t> registerValue(const QString& text) {
    // The upper bound keeps the cast below from cutting off bits.
    const auto v = wholeNumberInRange(text, 0, 0xFFFF);
    if (!v) return std::nullopt;
    return static_cast<std::uint16_t>(*v);
}

std::optional<RegisterWrite> groupBlock(std::uint16_t start, int size, const QStringList& texts) {
    // All or nothing: a wrong number of texts or a single refused text drops the block, so a write
    // never covers only part of it.
    if (texts.size() != size) return std::nullopt;
    RegisterWrite w{start, {}};
    for (const QString& t : texts) {
        const auto v = registerValue(t);
        if (!v) return std::nullopt;
        w.values.push_back(*v);
    }
    return w;
}

std::optional<RegisterWrite> fromCheck(std::uint16_t start, const CheckResult<std::uint16_t>& c) {
    if (!c.accepted) return std::nullopt;
    return single(start, c.value);
}
} // namespace

std::optional<RegisterWrite> setTimeWrite(const QDateTime& now) {
    if (!now.isValid()) return std::nullopt;
    const QDate d = now.date();
    const QTime t = now.time();
    // 2024 gives 24. For year -1 the first remainder is -1, and adding 100 makes it 99, so the
    // cast to unsigned gets no negative value.
    const int yearOfCentury = ((d.year() % 100) + 100) % 100; // floor, also for years < 0
    // Sunday turns from 7 into 0; Monday to Saturday keep 1 to 6.
    const int dayOfWeek = d.dayOfWeek() % 7;                  // Qt: Monday 1 .. Sunday 7
    return RegisterWrite{
        reg::kClock.start,
        {static_cast<std::uint16_t>(yearOfCentury), static_cast<std::uint16_t>(d.month()),
         static_cast<std::uint16_t>(d.day()), static_cast<std::uint16_t>(t.hour()),
         static_cast<std::uint16_t>(t.minute()), static_cast<std::uint16_t>(t.second()),
         static_cast<std::uint16_t>(dayOfWeek)}};
}

std::optional<RegisterWrite> modbusAddressWrite(const QString& text) {
    return fromCheck(reg::kModbusAddress.start, checkModbusAddress(text));
}

std::optional<RegisterWrite> baudRateWrite(int listIndex) {
    return fromListIndex(reg::kBaudRate.start, listIndex, kBaudRates, 1);
}

std::optional<RegisterWrite> stopBitWrite(int listIndex) {
    return fromListIndex(reg::kStopBits.start, listIndex, kStopBitChoices, 1);
}

std::optional<RegisterWrite> ctRatioWrite(const QString& text) {
    return fromCheck(reg::kCtRatio.start, checkCtRatio(text));
}

std::optional<RegisterWrite> ptRatioWrite(const QString& text) {
    return fromCheck(reg::kPtRatio.start, checkPtRatio(text));
}

RegisterWrite mfgSerialDisplayWrite() {
    return single(reg::kMfgSerialDisplay.start, 1);
}

std::optional<RegisterWrite> scrollTimeWrite(int listIndex) {
    return fromListIndex(reg::kScrollTime.start, listIndex, kScrollTimes, 3);
}

std::optional<RegisterWrite> displayItemWrite(const QString& itemText, int positionIndex) {
    const auto code = registerValue(itemText);
    // The position is added to the start register, so one outside the block would address a
    // register that isn't a display item.
    if (!code || positionIndex < 0 || positionIndex >= reg::kDisplayItems.count)
        return std::nullopt;
    return single(static_cast<std::uint16_t>(reg::kDisplayItems.start + positionIndex), *code);
}

std::optional<RegisterWrite> wiringWrite(int listIndex) {
    return fromListIndex(reg::kWiring.start, listIndex, kWirings, 0);
}

RegisterWrite clearKwhWrite() {
    return single(reg::kClearKwh.start, kClearKwhValue);
}

RegisterWrite clearGroup1Write() {
    return single(reg::kClearGroup1.start, kClearGroupValue);
}

RegisterWrite clearGroup2Write() {
    return single(reg::kClearGroup2.start, kClearGroupValue);
}

std::optional<RegisterWrite> group1SettingWrite(const QStringList& comboTexts) {
    return groupBlock(reg::kGroup1Block.start, reg::kGroup1Block.count, comboTexts);
}

std::optional<RegisterWrite> group2SettingWrite(const QStringList& comboTexts) {
    return groupBlock(reg::kGroup2Block.start, reg::kGroup2Block.count, comboTexts);
}

FourBytes ptRatio2Bytes(double ratio) {
    const FourBytes Float_Bytes = Trans_4Bytes_to_Float(ratio);
    // Swaps the two halves and keeps the order inside each: bytes A B C D go out as C D A B.
    return {Float_Bytes[2], Float_Bytes[3], Float_Bytes[0], Float_Bytes[1]};
}

std::optional<ByteWrite> ptRatio2Write(const QString& primaryText, const QString& secondaryText) {
    if (primaryText.isEmpty() || secondaryText.isEmpty()) return std::nullopt;
    const CheckResult<double> ratio = checkPtRatio2(primaryText, secondaryText);
    if (!ratio.accepted) return std::nullopt;
    return ByteWrite{reg::kPtRatio2.start, ptRatio2Bytes(ratio.value)};
}

bool groupSettingNeedsConfirmation(const QString& chosenCounter, const QString& reportedCounter) {
    return reportedCounter.isEmpty() || chosenCounter != reportedCounter;
}

AddressSelection addressFollowUp(std::uint16_t newAddress, int pickedIndex,
                                 const QStringList& selEntries) {
    const QString text = QString::number(newAddress);
    // The size before appending is the position the new entry will get: with 60 entries it lands
    // at 60. The caller must append before it selects.
    if (newAddress > 60) return {text, static_cast<int>(selEntries.size())};
    // The picked position goes before the search because indexOf() would return the first of
    // several equal entries. If no entry matches, indexOf() gives -1, which stands for no
    // selection.
    if (pickedIndex >= 0 && pickedIndex < selEntries.size() && selEntries[pickedIndex] == text)
        return {QString(), pickedIndex};
    return {QString(), static_cast<int>(selEntries.indexOf(text))};
}

} // namespace kv
