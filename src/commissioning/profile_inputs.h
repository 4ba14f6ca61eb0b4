#pragma once

#include "commissioning/profile_data.h"

#include <QList>
#include <QString>

namespace kv {

// What one of the window's input controls must show for a profile's setting
// to be written: the text to pick from its list (or to type where the list
// is editable, or into a box), and how the operator calls what the list
// offers, for the refusal "the list of <what> does not offer <text>".
struct ProfileInput {
    QString control; // design name, "Combo_G1_Setting(3)" for an array's element
    QString text;
    QString what;
    bool operator==(const ProfileInput&) const = default;
};

// Every control a profile's settings fill, the display item at position
// `displayPosition` (0-based) with its position.
QList<ProfileInput> profileInputs(const ProfileSettings& planned, int displayPosition);

} // namespace kv
