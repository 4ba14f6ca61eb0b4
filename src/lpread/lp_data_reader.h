#pragma once

#include "lpread/lp_data.h"

#include <QByteArray>
#include <QByteArrayView>
#include <atomic>
#include <functional>

namespace kv {

// Reads the load-profile CSV files the download writes, handed over in pieces
// of any size so that a large file is read in chunks:
//   "Date : <date>  <time>"           starts a section
//   "Date,Time,<name 1>,...,<name DC>"  its channels
//   "2011/1/27,8:5:0,230.5000,..."    one line per record
// Lines end in CR LF or LF. A file may hold several header pairs with other
// channels, and records before any header (a file the download had to create
// again). A file that is not of this format, holds a NUL or binary bytes, or a
// value that is no number stops the reading with an error naming the file
// and line; a record whose date or time is no valid moment is passed over with
// a warning naming the file and line, and so is a last line without its
// line end (a file cut short while it was written).
class LpDataReader {
  public:
    explicit LpDataReader(QString fileName);
    // False once an error stopped the reading; later pieces are ignored.
    bool feed(QByteArrayView bytes);
    // The end of the file.
    LpReadResult finish();

  private:
    bool line(QByteArrayView text);
    bool headerDateLine(QByteArrayView text);
    bool columnLine(QByteArrayView text);
    bool recordLine(QByteArrayView text);
    static QString badByte(QByteArrayView text);
    bool fail(const QString& what);
    void warn(const QString& what);

    QString fileName_;
    QByteArray carry_; // the start of a line whose end has not come yet
    int lineNo_ = 0;
    bool expectColumns_ = false;
    // A column line "Date,Time," names one empty channel; its records tell
    // whether the group had one unnamed channel or none ("date,time,").
    // Also true for a section without channels.
    bool oneEmptyColumn_ = false;
    LpReadResult result_;
};

// The whole file in one piece.
LpReadResult readLpData(QByteArrayView bytes, const QString& fileName);

// Reads a file from disk in chunks, calling `progress(bytesRead, totalBytes)`
// after each; stops early with an error when `cancel` becomes true.
LpReadResult readLpDataFile(const QString& path,
                            const std::function<void(qint64, qint64)>& progress = {},
                            const std::atomic_bool* cancel = nullptr);

} // namespace kv
