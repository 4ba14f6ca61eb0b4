/*
 * Formats one scan hit as a readable line or a compact JSON object, each ending in a newline so
 * that hits can be written out one by one as they arrive.
 */
#include "console/scan_output.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kv::console {

QByteArray scanHitText(const ScanHit& hit) {
    const QString where = QStringLiteral("address %1, %2 baud, %3 stop bit%4")
                              .arg(hit.at.address)
                              .arg(hit.at.baud)
                              .arg(hit.at.stopBits)
                              .arg(hit.at.stopBits == 1 ? QString() : QStringLiteral("s"));
    // A refusal brings no serial, so this line ends with the exception code instead.
    if (hit.exceptionCode != 0)
        return (where +
                QStringLiteral(": refused the read (exception code %1)\n").arg(hit.exceptionCode))
            .toUtf8();
    return (where + QStringLiteral(": serial %1, reply in %2 ms\n")
                        .arg(hit.serial)
                        .arg(double(hit.responseUs) / 1000.0, 0, 'f', 1))
        .toUtf8();
}

QByteArray scanHitJson(const ScanHit& hit) {
    QJsonObject o;
    o.insert(QStringLiteral("address"), hit.at.address);
    o.insert(QStringLiteral("baud"), hit.at.baud);
    o.insert(QStringLiteral("stop_bits"), hit.at.stopBits);
    o.insert(QStringLiteral("serial"), hit.serial);
    // The division by 100 drops everything below a tenth of a millisecond before the conversion,
    // so 12345 becomes 123 and then 12.3.
    o.insert(QStringLiteral("response_ms"), double(hit.responseUs / 100) / 10.0);
    o.insert(QStringLiteral("exception_code"), hit.exceptionCode);
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace kv::console
