/*
 * Sorts device names into serial, network or invalid, and writes a network address back as text.
 * The prefix test and the parser share one scheme table, while networkAddressText spells the
 * prefixes out itself, so a changed scheme has to be entered in both places. Parsing goes from the
 * scheme to the host and then the port, and the first problem found ends it with an error text.
 */
#include "modbus/network_address.h"

namespace kv {

namespace {
struct Scheme {
    QLatin1StringView prefix;
    NetworkFraming framing;
};
// Neither prefix begins with the other, so a name matches one entry at most and the order here
// does not matter.
constexpr Scheme kSchemes[] = {
    {QLatin1StringView("tcp://"), NetworkFraming::ModbusTcp},
    {QLatin1StringView("rtu+tcp://"), NetworkFraming::RtuOverTcp},
};

DeviceNameParse invalid(const QString& name, const QString& why) {
    DeviceNameParse p;
    p.kind = DeviceNameParse::Kind::Invalid;
    p.error = QStringLiteral("%1: %2").arg(name, why);
    return p;
}
} // namespace

bool isNetworkDeviceName(const QString& name) {
    const QString t = name.trimmed();
    for (const Scheme& s : kSchemes)
        if (t.startsWith(s.prefix, Qt::CaseInsensitive)) return true;
    return false;
}

DeviceNameParse parseDeviceName(const QString& name) {
    const QString t = name.trimmed();
    const Scheme* scheme = nullptr;
    for (const Scheme& s : kSchemes)
        if (t.startsWith(s.prefix, Qt::CaseInsensitive)) scheme = &s;
    // The default result is Kind::Serial, so a name such as COM3 comes back without an error.
    if (!scheme) return {};
    const QString rest = t.mid(scheme->prefix.size());
    QString host;
    QString portText;
    bool portGiven = false;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0) return invalid(t, QStringLiteral("the IPv6 address has no closing ']'"));
        // For "[::1]:4001" close is 4: the host becomes "::1" without its brackets, and ":4001" is
        // left over.
        host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':')))
                return invalid(t, QStringLiteral("expected ':PORT' after the address"));
            portText = after.mid(1);
            portGiven = true;
        }
    } else {
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0 && rest.indexOf(QLatin1Char(':')) != colon)
            return invalid(t, QStringLiteral("an IPv6 address goes in brackets: [::1]:502"));
        host = colon >= 0 ? rest.left(colon) : rest;
        if (colon >= 0) {
            portText = rest.mid(colon + 1);
            portGiven = true;
        }
    }
    if (host.isEmpty()) return invalid(t, QStringLiteral("no host is named (HOST:PORT)"));
    for (const QChar c : host)
        if (c.isSpace() || c == QLatin1Char('/') || c == QLatin1Char('@'))
            return invalid(t, QStringLiteral("the host name '%1' is not a host name").arg(host));
    std::uint16_t port = 502;
    if (portGiven) {
        bool ok = false;
        // toInt would take "+502" as 502, hence the separate test for the sign.
        const int value = portText.toInt(&ok);
        if (!ok || value < 1 || value > 65535 || portText.startsWith(QLatin1Char('+')))
            return invalid(
                t,
                QStringLiteral("the TCP port '%1' is not a number from 1 to 65535").arg(portText));
        port = static_cast<std::uint16_t>(value);
    } else if (scheme->framing == NetworkFraming::RtuOverTcp) {
        return invalid(t, QStringLiteral("a transparent gateway's TCP port must be given "
                                         "(rtu+tcp://HOST:PORT)"));
    }
    DeviceNameParse p;
    p.kind = DeviceNameParse::Kind::Network;
    p.address = {scheme->framing, host, port};
    return p;
}

QString networkAddressText(const NetworkAddress& a) {
    const QString scheme = a.framing == NetworkFraming::ModbusTcp ? QStringLiteral("tcp://")
                                                                  : QStringLiteral("rtu+tcp://");
    // The host is stored without brackets; they have to return here, or parseDeviceName would
    // refuse the text for its several colons.
    const QString host =
        a.host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(a.host) : a.host;
    return scheme + host + QLatin1Char(':') + QString::number(a.port);
}

} // namespace kv
