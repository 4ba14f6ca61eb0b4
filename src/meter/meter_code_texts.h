#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace kv {

// txt_Wiring for a wiring code; nothing for codes 6..255 (the box keeps its text).
std::optional<QString> wiringText(std::uint8_t code);

// The entries of the wiring setting list, in the order of their values (holding
// 4100: 0 "Auto" .. 5 "3P4W").
QStringList wiringSettingTexts();

// txt_Phasor for a phase-sequence code.
QString phasorText(std::uint8_t code);

// The name the display-item list shows for an item code; nothing when the code
// has no name (0 included).
std::optional<QString> displayItemName(std::uint8_t code);

} // namespace kv
