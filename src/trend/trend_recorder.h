#pragma once

#include "trend/trend_channels.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <vector>

namespace kv {

// Streams the passes' values into a CSV file, one row a pass, each row handed
// to the system as it comes: memory stays flat however long it records, and a
// crash or a pulled plug loses at most the row being written.
class TrendRecorder {
  public:
    // Creates (or empties) `path` and writes the header for `channels`.
    // Returns the reason when the file cannot be written; nothing records then.
    QString start(const QString& path, std::vector<std::size_t> channels);
    // Appends a row. When the write fails the recording stops, the file
    // keeps the rows written before (and no part of this one) and the reason
    // is returned.
    QString append(const QDateTime& at, const TrendSample& sample);
    void stop();

    bool isRecording() const { return file_.isOpen(); }
    QString path() const { return file_.fileName(); }
    qint64 rows() const { return rows_; }
    const std::vector<std::size_t>& channels() const { return channels_; }

  private:
    QString write(const QByteArray& bytes);

    QFile file_;
    std::vector<std::size_t> channels_;
    qint64 rows_ = 0;
    qint64 whole_ = 0; // bytes of the header and the rows written in full
};

} // namespace kv
