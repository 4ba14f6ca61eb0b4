/*
 * Numbers each meter's records and keeps the last numbers in a JSON file. load fills the map at
 * the start, next counts up in memory only, and save writes the whole map; numbers not saved are
 * given out again after a restart.
 */
#include "logger/seq_store.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace kv::logger {

SeqStore::SeqStore(QString path) : path_(std::move(path)) {}

bool SeqStore::load(QString& error) {
    QFile f(path_);
    // A missing file is a first start, not an error.
    if (!f.exists()) return true;
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(path_, f.errorString());
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parse);
    if (!doc.isObject()) {
        error = QStringLiteral("%1: not a JSON object (%2); numbering starts again")
                    .arg(path_, parse.errorString());
        return false;
    }
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it.value().isDouble() && it.value().toDouble() >= 0)
            last_.insert(it.key(), std::uint64_t(it.value().toDouble()));
    return true;
}

std::uint64_t SeqStore::next(const QString& meter) {
    // An unknown meter starts from 0, so its first number is 1; a loaded 41 gives 42.
    return ++last_[meter];
}

bool SeqStore::save(QString& error) const {
    QJsonObject o;
    for (auto it = last_.begin(); it != last_.end(); ++it)
        o.insert(it.key(), qint64(it.value()));
    // QSaveFile replaces the old file only at commit, so a failed write leaves it whole.
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(QJsonDocument(o).toJson(QJsonDocument::Compact)) < 0 || !f.commit()) {
        error = QStringLiteral("%1: %2").arg(path_, f.errorString());
        return false;
    }
    return true;
}

} // namespace kv::logger
