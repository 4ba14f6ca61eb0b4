#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace kv {

// The path of the first member whose key an object of `json` repeats
// ("settings.ctRatio", "settings.loadProfileGroup1.channels"), or nothing.
// QJsonDocument keeps one of the values without saying so; a file that
// names a field twice is not one we can trust. `json` must already have
// parsed as JSON: the scan relies on its strings and brackets being whole.
std::optional<QString> firstDuplicateKey(QByteArrayView json);

} // namespace kv
