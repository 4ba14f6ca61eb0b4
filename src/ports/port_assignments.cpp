/*
 * Keeps the table of port numbers and device names in the settings, one key per number, and builds
 * the chooser that consults it. Numbers outside the range read as unassigned and are never
 * written.
 */
#include "ports/port_assignments.h"

#include <QSettings>

namespace kv {

namespace {

QString key(int port) {
    return QStringLiteral("PortAssignments/port%1").arg(port);
}

bool validPort(int port) {
    return port >= PortAssignments::kFirstPort && port <= PortAssignments::kLastPort;
}

} // namespace

QString PortAssignments::assigned(int port) const {
    return validPort(port) ? settings_.value(key(port)).toString() : QString();
}

QMap<int, QString> PortAssignments::all() const {
    QMap<int, QString> out;
    for (int n = kFirstPort; n <= kLastPort; ++n)
        if (const QString s = assigned(n); !s.isEmpty()) out.insert(n, s);
    return out;
}

int PortAssignments::portOf(const QString& stable) const {
    // An unassigned number reads as an empty string, so an empty name would otherwise match the
    // first free number.
    for (int n = kFirstPort; n <= kLastPort; ++n)
        if (!stable.isEmpty() && assigned(n) == stable) return n;
    return 0;
}

bool PortAssignments::assign(int port, const QString& stable) {
    // Trimming serves only this test; the name is stored and compared exactly as given.
    if (!validPort(port) || stable.trimmed().isEmpty()) return false;
    // Moving a device from 3 to 5 removes the entry for 3 before 5 is written, so no device keeps
    // two numbers.
    for (int n = kFirstPort; n <= kLastPort; ++n)
        if (n != port && assigned(n) == stable) unassign(n);
    settings_.setValue(key(port), stable);
    settings_.sync();
    return true;
}

void PortAssignments::unassign(int port) {
    if (!validPort(port)) return;
    settings_.remove(key(port));
    settings_.sync();
}

// The chooser owns its copy of the map and can outlive the caller's. A number missing from the map
// yields an empty string.
PortChooser makePortChooser(QMap<int, QString> commandLine) {
    return [commandLine = std::move(commandLine)](int n) {
        QSettings settings;
        PortChoiceInputs inputs;
        inputs.commandLine = commandLine.value(n);
        inputs.environment = qEnvironmentVariable(qPrintable(portEnvironmentName(n)));
        inputs.assignment = PortAssignments(settings).assigned(n);
        return choosePort(n, inputs);
    };
}

} // namespace kv
