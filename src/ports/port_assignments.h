#pragma once

#include "modbus/port_names.h"

#include <QMap>
#include <QString>

class QSettings;

namespace kv {

// Which device (by its stable name) each port number 1..16 opens, kept in the
// user's settings. A device sits behind one number at most.
class PortAssignments {
  public:
    static constexpr int kFirstPort = 1;
    static constexpr int kLastPort = 16;

    explicit PortAssignments(QSettings& settings) : settings_(settings) {}

    QString assigned(int port) const; // empty when none
    QMap<int, QString> all() const;
    // The number `stable` is assigned to, or 0.
    int portOf(const QString& stable) const;
    // Assigns `stable` to `port`, taking it off any other number. False for a
    // number outside 1..16 or an empty name.
    bool assign(int port, const QString& stable);
    void unassign(int port);

  private:
    QSettings& settings_;
};

// The chooser the program opens its ports with: the command line's devices,
// then KV4870_COM<n>, then the assignments in the user's settings (read at
// every opening, so a change in Port devices counts at once), then the
// platform default.
PortChooser makePortChooser(QMap<int, QString> commandLine);

} // namespace kv
