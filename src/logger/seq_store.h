#pragma once

#include <QHash>
#include <QString>
#include <cstdint>

namespace kv::logger {

// The per-meter sequence numbers, kept in one small file so that a restart
// goes on counting where the last run stopped.
class SeqStore {
  public:
    explicit SeqStore(QString path);
    // False with `error` when the file exists but cannot be read.
    bool load(QString& error);
    // The next number for `meter` (1 for a meter never seen).
    std::uint64_t next(const QString& meter);
    // Writes the numbers out (whole: a new file renamed over the old one).
    bool save(QString& error) const;

  private:
    QString path_;
    QHash<QString, std::uint64_t> last_;
};

} // namespace kv::logger
