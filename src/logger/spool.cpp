/*
 * Keeps the entries for one sink on disk until they are acknowledged. append() frames a batch into
 * the newest segment file, peek() reads from the cursor on without moving it, and acknowledge()
 * moves the cursor and removes segments that are done. open() rebuilds the segment list, the
 * cursor and the backlog from the files, so it has to run before the others. A change that passes
 * over or drops entries must move backlog_, position_ and the cursor together. DropReport turns
 * the drop count into an occasional log line.
 */
#include "logger/spool.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <fcntl.h>
#include <unistd.h>

namespace kv::logger {

namespace {

constexpr int kHeader = 8; // length, CRC-32, both big-endian
constexpr std::int64_t kMostEntry = 16 * 1024 * 1024;

// Built once, on the first call: item i is the byte i shifted eight times through the reflected
// polynomial, so that crc32Of() needs one lookup per byte.
const std::array<std::uint32_t, 256>& crcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// The length stands at byte 0 and the CRC at byte 4, so an entry of 5 bytes takes 13 in the file.
// The CRC covers the entry, not the length.
QByteArray frame(const QByteArray& entry) {
    QByteArray out(kHeader, '\0');
    qToBigEndian(std::uint32_t(entry.size()), out.data());
    qToBigEndian(crc32Of(entry), out.data() + 4);
    return out + entry;
}

} // namespace

// The start value and the final inversion are part of the on-disk format: with other ones, scan()
// would take existing entries for damaged and cut them off. The text "123456789" gives 0xCBF43926.
std::uint32_t crc32Of(QByteArrayView bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char b : bytes)
        c = crcTable()[(c ^ std::uint8_t(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// A segment is an eighth of the bound, within 1 KiB and 4 MiB: a bound of 8 MiB gives segments of
// 1 MiB, the least bound of 4096 bytes gives 1024. maxBytes_ is declared before segmentBytes_,
// which is computed from it.
Spool::Spool(QString folder, std::int64_t maxBytes)
    : folder_(std::move(folder)), maxBytes_(std::max<std::int64_t>(maxBytes, 4096)),
      segmentBytes_(std::clamp<std::int64_t>(maxBytes_ / 8, 1024, 4 * 1024 * 1024)) {}

// Twenty digits hold the largest 64-bit number, so the names sort in the order of the numbers.
QString Spool::pathOf(std::uint64_t number) const {
    return QDir(folder_).filePath(QStringLiteral("%1.seg").arg(number, 20, 10, QChar(u'0')));
}

// Counts the entries up to the first one that is incomplete or fails its CRC, and sets `size` to
// the bytes they take. With `cut` the file is shortened to that size, so that later appends follow
// a whole entry. A file that cannot be opened counts as empty.
std::int64_t Spool::scan(const QString& path, std::int64_t& size, bool cut) {
    QFile f(path);
    std::int64_t count = 0;
    size = 0;
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray all = f.readAll();
    f.close();
    while (size + kHeader <= all.size()) {
        const std::int64_t length = qFromBigEndian<std::uint32_t>(all.constData() + size);
        const std::uint32_t crc = qFromBigEndian<std::uint32_t>(all.constData() + size + 4);
        // The length is checked before the CRC is computed, so a damaged length cannot lead the
        // read past the end of the data.
        if (length > kMostEntry || size + kHeader + length > all.size()) break;
        if (crc32Of(QByteArrayView(all.constData() + size + kHeader, length)) != crc) break;
        size += kHeader + length;
        ++count;
    }
    if (cut && size < all.size()) QFile::resize(path, size);
    return count;
}

bool Spool::open(QString& error) {
    if (!QDir().mkpath(folder_)) {
        error = QStringLiteral("%1 cannot be made").arg(folder_);
        return false;
    }
    QList<std::uint64_t> numbers;
    for (const QString& name : QDir(folder_).entryList({QStringLiteral("*.seg")}, QDir::Files)) {
        bool ok = false;
        const std::uint64_t n = name.chopped(4).toULongLong(&ok);
        if (ok) numbers << n;
    }
    std::sort(numbers.begin(), numbers.end());
    segments_.clear();
    for (const std::uint64_t n : numbers) {
        Segment s{n, 0, 0};
        s.count = scan(pathOf(n), s.size, true);
        segments_.push_back(s);
    }
    // The cursor: the segment number and the entries of it already sent.
    cursorIndex_ = cursorOffset_ = 0;
    QFile cursor(QDir(folder_).filePath(QStringLiteral("cursor")));
    if (cursor.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> parts = cursor.readAll().trimmed().split(' ');
        const std::uint64_t number = parts.value(0).toULongLong();
        const std::int64_t index = parts.value(1).toLongLong();
        // Segments before the cursor's were sent whole. If the cursor's own segment is gone too,
        // sending starts at the first entry of the oldest one left.
        while (!segments_.empty() && segments_.front().number < number) {
            QFile::remove(pathOf(segments_.front().number));
            segments_.pop_front();
        }
        if (!segments_.empty() && segments_.front().number == number) {
            // The scan may have cut entries the cursor had counted, so the index is held to what
            // is left.
            cursorIndex_ = std::clamp<std::int64_t>(index, 0, segments_.front().count);
            // The offset of that entry.
            QFile f(pathOf(number));
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray all = f.readAll();
                for (std::int64_t i = 0; i < cursorIndex_ && cursorOffset_ + kHeader <= all.size();
                     ++i)
                    cursorOffset_ +=
                        kHeader + qFromBigEndian<std::uint32_t>(all.constData() + cursorOffset_);
            }
        }
    }
    // Segments of 5 and 3 entries with 2 already acknowledged leave a backlog of 6.
    backlog_ = -cursorIndex_;
    for (const Segment& s : segments_)
        backlog_ += s.count;
    return true;
}

bool Spool::append(const QList<QByteArray>& entries, QString& error) {
    if (entries.isEmpty()) return true;
    QByteArray bytes;
    for (const QByteArray& e : entries)
        bytes += frame(e);
    // The size is looked at before the write and a batch is not split, so a segment can grow past
    // segmentBytes_ by up to one batch.
    if (segments_.empty() || segments_.back().size >= segmentBytes_)
        segments_.push_back({segments_.empty() ? 1 : segments_.back().number + 1, 0, 0});
    Segment& s = segments_.back();
    const QByteArray path = QFile::encodeName(pathOf(s.number));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    if (fd < 0) {
        error = QStringLiteral("%1 cannot be written").arg(QString::fromLocal8Bit(path));
        return false;
    }
    // One write of the whole batch, then one sync.
    qsizetype done = 0;
    for (int tries = 0; done < bytes.size() && tries < 100; ++tries) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n <= 0) break;
        done += n;
    }
    const bool synced = ::fdatasync(fd) == 0;
    ::close(fd);
    if (done != bytes.size() || !synced) {
        error = QStringLiteral("%1: the disk took %2 of %3 bytes")
                    .arg(QString::fromLocal8Bit(path))
                    .arg(done)
                    .arg(bytes.size());
        // What was written is cut back on the next open (its CRC will not match).
        return false;
    }
    s.size += bytes.size();
    s.count += entries.size();
    backlog_ += entries.size();
    // The bound works by whole segments and spares the last one, which holds the batch just
    // written.
    while (backlogBytes() > maxBytes_ && segments_.size() > 1)
        dropOldest();
    return true;
}

// Entries of the segment that are out for delivery are held apart in droppedSending_ until their
// answer is known. With position_ 100, sendingEnd_ 105 and 8 entries left in the segment, 5 go
// there, 3 count as dropped, and position_ becomes 108.
void Spool::dropOldest() {
    const Segment s = segments_.front();
    const std::int64_t gone = s.count - cursorIndex_;
    const std::int64_t out = std::clamp<std::int64_t>(sendingEnd_ - position_, 0, gone);
    droppedSending_ += out;
    dropped_ += gone - out;
    backlog_ -= gone;
    position_ += gone;
    QFile::remove(pathOf(s.number));
    segments_.pop_front();
    cursorIndex_ = cursorOffset_ = 0;
    saveCursor();
}

// Counts whole files, including the entries of the front segment that are already acknowledged,
// because they still take up disk space.
std::int64_t Spool::backlogBytes() const {
    std::int64_t total = 0;
    for (const Segment& s : segments_)
        total += s.size;
    return total;
}

QList<QByteArray> Spool::peek(int max) const {
    QList<QByteArray> out;
    std::int64_t offset = cursorOffset_;
    for (std::size_t i = 0; i < segments_.size() && out.size() < max; ++i) {
        QFile f(pathOf(segments_[i].number));
        // Only the front segment starts at the cursor; the later ones start at 0. A segment that
        // cannot be read ends the list, since skipping it would break the order acknowledge()
        // counts by.
        if (!f.open(QIODevice::ReadOnly) || !f.seek(offset)) break;
        const QByteArray all = f.read(segments_[i].size - offset);
        qsizetype at = 0;
        while (out.size() < max && at + kHeader <= all.size()) {
            const qsizetype length = qFromBigEndian<std::uint32_t>(all.constData() + at);
            if (at + kHeader + length > all.size()) break;
            out << all.mid(at + kHeader, length);
            at += kHeader + length;
        }
        offset = 0;
    }
    return out;
}

void Spool::acknowledge(int count) {
    for (int k = 0; k < count && !segments_.empty(); ++k) {
        // A segment sent whole before the next one began.
        while (segments_.size() > 1 && cursorIndex_ >= segments_.front().count) {
            QFile::remove(pathOf(segments_.front().number));
            segments_.pop_front();
            cursorIndex_ = cursorOffset_ = 0;
        }
        Segment& s = segments_.front();
        if (cursorIndex_ >= s.count) break; // nothing left to acknowledge
        QFile f(pathOf(s.number));
        if (f.open(QIODevice::ReadOnly) && f.seek(cursorOffset_)) {
            char head[kHeader];
            if (f.read(head, kHeader) == kHeader)
                cursorOffset_ += kHeader + qFromBigEndian<std::uint32_t>(head);
        }
        ++cursorIndex_;
        --backlog_;
        ++position_;
        // A segment sent whole goes, unless it is the one being written.
        if (cursorIndex_ >= s.count && segments_.size() > 1) {
            QFile::remove(pathOf(s.number));
            segments_.pop_front();
            cursorIndex_ = cursorOffset_ = 0;
        }
    }
    saveCursor();
}

// If 5 entries were sent from position 10, the sink passes 15. Should the bound have dropped 3 of
// them since, position_ is 13 and only 2 more are acknowledged.
void Spool::acknowledgeUpTo(std::int64_t position) {
    if (position >= sendingEnd_) {
        droppedSending_ = 0; // delivered after all
        sendingEnd_ = 0;
    }
    if (position > position_)
        acknowledge(int(std::min<std::int64_t>(position - position_, backlog_)));
}

void Spool::sending(std::int64_t end) {
    sendingEnd_ = std::max(sendingEnd_, end);
}

// The entries dropped while they were out are now known to be lost, so they join the count that
// DropReport reads.
void Spool::sendFailed() {
    dropped_ += droppedSending_;
    droppedSending_ = 0;
    sendingEnd_ = 0;
}

// Holds the front segment's number and the index in it, as in "7 12". The old file stays in place
// until commit(); if saving fails, a restart goes by the older cursor and gives some entries out
// again.
void Spool::saveCursor() const {
    QSaveFile f(QDir(folder_).filePath(QStringLiteral("cursor")));
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write(QByteArray::number(qulonglong(segments_.empty() ? 0 : segments_.front().number)) + ' ' +
            QByteArray::number(qlonglong(cursorIndex_)) + '\n');
    f.commit();
}

QString DropReport::news(const QString& sink, const Spool& spool, std::int64_t nowMs) {
    constexpr std::int64_t kQuietMs = 60000;
    const std::int64_t fresh = spool.droppedRecords() - said_;
    // Drops within the quiet minute are not lost to the log: said_ stays as it is, so they add up
    // in the next line. With 10 reported and 18 dropped a minute later, that line says 8.
    if (fresh <= 0 || (said_ > 0 && nowMs - saidAtMs_ < kQuietMs)) return {};
    said_ = spool.droppedRecords();
    saidAtMs_ = nowMs;
    return QStringLiteral(
               "%1 spool full (%2 kB): %3 of the oldest records dropped unsent, %4 in all "
               "this run; %5 wait")
        .arg(sink)
        .arg(spool.maxBytes() / 1024)
        .arg(fresh)
        .arg(spool.droppedRecords())
        .arg(spool.backlogRecords());
}

} // namespace kv::logger
