/*
 * Turns a port number into a device name and a settings string into line parameters and byte
 * times. choosePort ranks the names it is given, and the portDeviceName overloads feed it the
 * environment alone. portSourceText and portChoiceHelp put its result into words for the user.
 * parseLineSettings sets a complete flag that lineTimeUs checks before it divides by the baud
 * rate. The functions keep no state between calls.
 */
#include "modbus/port_names.h"

#include <QStringList>
#include <utility>

namespace kv {

PortPlatform hostPortPlatform() {
#ifdef Q_OS_WIN
    return PortPlatform::Windows;
#else
    return PortPlatform::Unix;
#endif
}

QString portDefaultDevice(int n, PortPlatform platform) {
    // Unix numbers these devices from 0, so port 3 is COM3 on Windows but /dev/ttyS2 here.
    return platform == PortPlatform::Windows ? QStringLiteral("COM%1").arg(n)
                                             : QStringLiteral("/dev/ttyS%1").arg(n - 1);
}

QString portEnvironmentName(int n) {
    return QStringLiteral("KV4870_COM%1").arg(n);
}

PortChoice choosePort(int n, const PortChoiceInputs& inputs) {
    // The array order is the ranking. The pairs refer to the strings in inputs without copying
    // them.
    const std::pair<const QString&, PortSource> named[] = {
        {inputs.commandLine, PortSource::CommandLine},
        {inputs.environment, PortSource::Environment},
        {inputs.assignment, PortSource::Assignment},
    };
    // A name of blanks counts as not given, and " COM5 " is returned as "COM5".
    for (const auto& [device, source] : named)
        if (!device.trimmed().isEmpty()) return {device.trimmed(), source};
    return {portDefaultDevice(n, inputs.platform), PortSource::PlatformDefault};
}

QString portSourceText(int n, PortSource source) {
    switch (source) {
    case PortSource::CommandLine:
        return QStringLiteral("from --port %1=... on the command line").arg(n);
    case PortSource::Environment:
        return QStringLiteral("from %1").arg(portEnvironmentName(n));
    case PortSource::Assignment:
        return QStringLiteral("assigned under Port > Port devices");
    case PortSource::PlatformDefault:
        break;
    }
    return QStringLiteral("the default for port %1").arg(n);
}

QString portChoiceHelp(int n, const PortChoice& choice) {
    return QStringLiteral("Port %1 is %2 (%3). Another device: Port > Port devices, the "
                          "option --port %1=DEVICE or the variable %4.")
        .arg(QString::number(n), choice.device, portSourceText(n, choice.source),
             portEnvironmentName(n));
}

QString portDeviceName(int n, const std::function<QString(const QString&)>& env) {
    PortChoiceInputs inputs;
    inputs.environment = env(portEnvironmentName(n));
    return choosePort(n, inputs).device;
}

QString portDeviceName(int n) {
    return portDeviceName(n,
                          [](const QString& key) { return qEnvironmentVariable(qPrintable(key)); });
}

LineSettings parseLineSettings(const QString& text) {
    LineSettings s;
    const QStringList f = text.split(QLatin1Char(','));
    // "19200,n,8," still splits into four fields, the last one empty, and is turned down by the
    // stop-bit check below.
    if (f.size() != 4) return s;
    bool okBaud = false, okData = false;
    const int baud = f[0].trimmed().toInt(&okBaud);
    const QString parity = f[1].trimmed().toLower();
    const int data = f[2].trimmed().toInt(&okData);
    const QString stop = f[3].trimmed();
    if (!okBaud || baud <= 0 || !okData || data < 5 || data > 8) return s;
    if (parity != QLatin1String("n") && parity != QLatin1String("e") &&
        parity != QLatin1String("o"))
        return s;
    if (stop != QLatin1String("1") && stop != QLatin1String("2")) return s;
    // Fields are written only after every check has passed, so a rejected text returns the
    // defaults with complete false, not a mixture.
    s.baud = baud;
    s.parity = parity[0].toLatin1();
    s.dataBits = data;
    s.stopBits = stop.toInt();
    s.complete = true;
    return s;
}

QString lineSettingsText(const QString& baud, const QString& stopBits) {
    return QStringLiteral("%1,n,8,%2").arg(baud, stopBits);
}

QString lineSettingsText(int baud, int stopBits) {
    return lineSettingsText(QString::number(baud), QString::number(stopBits));
}

std::uint32_t lineTimeUs(const LineSettings& s, int bytes) {
    if (bytes <= 0 || !s.complete || s.baud <= 0) return 0;
    // One start bit, the data bits, a parity bit unless parity is 'n', and the stop bits:
    // "19200,n,8,1" gives 10.
    const int bitsPerByte = 1 + s.dataBits + (s.parity == 'n' ? 0 : 1) + s.stopBits;
    // The product is formed in 64 bits because at 10 bits a byte it passes the 32-bit int range
    // from 215 bytes on. 8 bytes at 19200 baud give 4166 us, the fraction cut off.
    return static_cast<std::uint32_t>(std::int64_t{bytes} * bitsPerByte * 1000000 / s.baud);
}

} // namespace kv
