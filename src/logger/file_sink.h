#pragma once

#include "logger/log_config.h"
#include "logger/sink.h"

#include <QDate>
#include <QFile>

namespace kv::logger {

// Records into files of one day each (the record's local date):
// kv4870-YYYY-MM-DD.lp in line protocol, or kv4870-YYYY-MM-DD.csv in the
// tidy form time,serial,address,line,quantity,value,unit (one row a quantity).
class FileSink final : public Sink {
  public:
    explicit FileSink(FilesEntry entry);
    QString name() const override { return QStringLiteral("files"); }
    void publish(const LogRecord& record) override;
    void close() override;

    // What an error left unwritten is said once per file, not per record.
    QString lastError() const { return error_; }

  private:
    bool openFor(const QDate& day);
    FilesEntry entry_;
    QFile file_;
    QDate day_;
    QString error_;
};

// The tidy CSV rows of one record (no header).
QByteArray tidyCsvRows(const LogRecord& record);

} // namespace kv::logger
