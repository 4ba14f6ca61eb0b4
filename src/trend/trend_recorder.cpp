/*
 * Writes a header and then rows to a file, counting the bytes that went out whole. start() must
 * come before append(); the open file itself is the recording flag, so closing it, by stop() or
 * after a failed write, turns later appends into no-ops that return no error.
 */
#include "trend/trend_recorder.h"

#include "files/whole_write.h"
#include "trend/trend_record_format.h"

#include <QDir>

namespace kv {

QString TrendRecorder::start(const QString& path, std::vector<std::size_t> channels) {
    // Ends a running recording first, since the same QFile is given a new name below.
    stop();
    rows_ = 0;
    whole_ = 0;
    channels_ = std::move(channels);
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return QObject::tr("%1 cannot be written: %2")
            .arg(QDir::toNativeSeparators(path), file_.errorString());
    return write(trendRecordHeader(channels_));
}

QString TrendRecorder::append(const QDateTime& at, const TrendSample& sample) {
    if (!isRecording()) return {};
    const QString error = write(trendRecordRow(at, sample, channels_));
    if (error.isEmpty()) ++rows_;
    return error;
}

void TrendRecorder::stop() {
    if (file_.isOpen()) file_.close();
}

QString TrendRecorder::write(const QByteArray& bytes) {
    const std::optional<QString> failed = writeWhole(file_, bytes);
    if (!failed) {
        whole_ += bytes.size();
        return {};
    }
    const QString reason =
        QObject::tr("Writing %1 failed after %2 rows: %3. The rows before are kept.")
            .arg(QDir::toNativeSeparators(file_.fileName()))
            .arg(rows_)
            .arg(*failed);
    // A half-written row would read as a broken line: the file ends after
    // the last whole one.
    const QString path = file_.fileName();
    // Closed before the cut, which works by path. whole_ leaves out the failed bytes, and is still
    // 0 if the header failed.
    file_.close();
    QFile::resize(path, whole_);
    return reason;
}

} // namespace kv
