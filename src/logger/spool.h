#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <deque>

namespace kv::logger {

// CRC-32 (IEEE 802.3) of `bytes`: the check of each spooled entry.
std::uint32_t crc32Of(QByteArrayView bytes);

// A bounded on-disk queue of entries for one sink: append-only segment files
// in one folder, each entry framed by its length and CRC-32, a batch written
// whole and fsync'd; a cursor file says how far the sink got. A torn last
// entry (the process killed while writing) is cut off when the spool is
// opened again. Past the bound the oldest segments go, sent or not, and the
// entries lost are counted.
class Spool {
  public:
    Spool(QString folder, std::int64_t maxBytes);

    // Reads what a previous run left; false with `error` when the folder
    // cannot be used.
    bool open(QString& error);
    // Appends the entries as one write and syncs them to the disk.
    bool append(const QList<QByteArray>& entries, QString& error);
    // Up to `max` of the oldest entries not yet acknowledged, in order.
    QList<QByteArray> peek(int max) const;
    // The first `count` entries peek() gave were delivered.
    void acknowledge(int count);
    // Where the first unacknowledged entry stands in this run's count of
    // entries acknowledged or dropped: a sink keeps it with what it sends, so
    // that the bound dropping them meanwhile does not make it acknowledge
    // entries it never sent.
    std::int64_t position() const { return position_; }
    // The entries before `position` (a position() plus what was sent then)
    // were delivered; those dropped since count as gone already.
    void acknowledgeUpTo(std::int64_t position);
    // The entries before `end` went out and wait for the server's answer. If
    // the bound drops some of them meanwhile, they count as dropped only when
    // that answer is not a delivery (sendFailed(), or the run ends first):
    // the server may well have them.
    void sending(std::int64_t end);
    // What went out was not delivered (refused, lost with the connection).
    void sendFailed();

    std::int64_t backlogRecords() const { return backlog_; }
    std::int64_t backlogBytes() const;
    // Entries the bound dropped that were not delivered, as far as known:
    // those dropped while out for delivery are counted once the answer fails.
    std::int64_t droppedRecords() const { return dropped_; }
    std::int64_t maxBytes() const { return maxBytes_; }

  private:
    struct Segment {
        std::uint64_t number = 0;
        std::int64_t size = 0;  // bytes of whole entries
        std::int64_t count = 0; // entries
    };
    QString pathOf(std::uint64_t number) const;
    // Whole entries of a segment file from `offset`; cuts a torn tail off.
    static std::int64_t scan(const QString& path, std::int64_t& size, bool cut);
    void saveCursor() const;
    void dropOldest();

    QString folder_;
    std::int64_t maxBytes_;
    std::int64_t segmentBytes_;
    std::deque<Segment> segments_;
    // The first unacknowledged entry: its segment (the front) and offset.
    std::int64_t cursorOffset_ = 0;
    std::int64_t cursorIndex_ = 0; // entries of the front segment already acknowledged
    std::int64_t backlog_ = 0;
    std::int64_t dropped_ = 0;
    std::int64_t position_ = 0;
    std::int64_t sendingEnd_ = 0;     // the position before which entries are out
    std::int64_t droppedSending_ = 0; // of those, what the bound dropped
};

// What the bound of a sink's spool dropped, for the log: the first drop at
// once, then at most once a minute, with the count since the last word.
class DropReport {
  public:
    // The line to log now, or empty.
    QString news(const QString& sink, const Spool& spool, std::int64_t nowMs);

  private:
    std::int64_t said_ = 0;
    std::int64_t saidAtMs_ = 0;
};

} // namespace kv::logger
