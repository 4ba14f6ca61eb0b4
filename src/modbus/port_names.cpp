#include "modbus/port_names.h"

#include <QProcessEnvironment>
#include <QStringList>

namespace kv {

QString portDeviceName(int n, const std::function<QString(const QString&)>& env) {
#ifdef Q_OS_WIN
    (void)env;
    return QStringLiteral("COM%1").arg(n);
#else
    const QString named = env(QStringLiteral("KV4870_COM%1").arg(n));
    if (!named.isEmpty()) return named;
    return QStringLiteral("/dev/ttyS%1").arg(n - 1);
#endif
}

QString portDeviceName(int n) {
    const auto sys = QProcessEnvironment::systemEnvironment();
    return portDeviceName(n, [&sys](const QString& key) { return sys.value(key); });
}

LineSettings parseLineSettings(const QString& text) {
    LineSettings s;
    const QStringList f = text.split(QLatin1Char(','));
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
    s.baud = baud;
    s.parity = parity[0].toLatin1();
    s.dataBits = data;
    s.stopBits = stop.toInt();
    s.complete = true;
    return s;
}

} // namespace kv
