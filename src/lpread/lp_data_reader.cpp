/*
 * Reads a load-profile text file into sections of channels and records. readLpDataFile() passes
 * chunks to LpDataReader::feed(), which puts lines together and hands them to line(); that sends
 * them on to the date-line, column-line or record handler. The handlers share the last section,
 * the line number and expectColumns_, which is set between a date line and its column line. The
 * first error stops the reading, while warnings leave out a single line and go on. finish() has to
 * be called last: it deals with an unfinished line and hands out the result.
 */
#include "lpread/lp_data_reader.h"

#include "loadprofile/lp_csv.h"
#include "lpread/lp_timestamps.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kv {

namespace {

// Design lines are a few hundred characters; a longer one is no such file
// and would otherwise pile up a binary file in memory.
constexpr qsizetype kMaxLine = 65536;
// Cancelling and progress are handled once per chunk, so this size (4 MiB) also sets how soon a
// stop takes effect.
constexpr qsizetype kChunk = 4 << 20;

// Quotes at most 40 bytes of the input, so that a long line does not swell the error message.
QString shown(QByteArrayView text) {
    constexpr qsizetype kShown = 40;
    const QString s = QString::fromUtf8(text.first(std::min(text.size(), kShown)));
    return u'"' + s + (text.size() > kShown ? QStringLiteral("…\"") : QStringLiteral("\""));
}

// The header's texts come in the PC's code page: UTF-8 when it is valid, the
// single-byte reading otherwise, so no byte turns into a replacement mark.
QString headerText(QByteArrayView bytes) {
    // Stateless makes a sequence cut off at the end count as an error too, instead of being kept
    // for a next call. A lone byte 0xB0 is not valid UTF-8 and so comes out as "°" from the
    // Latin-1 reading.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString s = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : s;
}

// Looks at the characters only: "//" passes with the separator '/'. Whether the numbers make a
// real date is left to lpRecordTime(). An empty text is refused, which catches a line without a
// time.
bool onlyOf(QByteArrayView text, char sep) {
    if (text.isEmpty()) return false;
    for (char c : text)
        if ((c < '0' || c > '9') && c != sep) return false;
    return true;
}

// A value as the download writes it: [-]digits[.digits], or nan / inf / -inf
// for a value the meter sent as no finite number.
std::optional<double> valueOf(QByteArrayView text) {
    const QByteArrayView t = text.trimmed();
    if (t == "nan" || t == "-nan") return std::numeric_limits<double>::quiet_NaN();
    if (t == "inf") return std::numeric_limits<double>::infinity();
    if (t == "-inf") return -std::numeric_limits<double>::infinity();
    // The form is checked by hand because from_chars alone would take more than the download
    // writes, such as "1e5". A digit on either side of the point is enough: "5." and ".5" pass,
    // "-" and "." do not.
    qsizetype i = t.startsWith('-') ? 1 : 0;
    const qsizetype digitsStart = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        ++i;
    bool digits = i > digitsStart;
    if (i < t.size() && t[i] == '.') {
        const qsizetype fraction = ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i;
        digits = digits || i > fraction;
    }
    if (!digits || i != t.size()) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec == std::errc::result_out_of_range)
        return t.startsWith('-') ? -std::numeric_limits<double>::infinity()
                                 : std::numeric_limits<double>::infinity();
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return v;
}

// Opens `file` for reading if it is a regular file; why not otherwise. A FIFO
// or a device would block the reader in open() or read() with no end that a
// "Stop" could bring, so it is refused before it is opened; on Unix the
// check is made again on the opened descriptor, which cannot change under it.
QString openRegularFile(QFile& file) {
    // Returns an empty text when `file` is open, otherwise the reason, which the caller puts after
    // the path.
    const QFileInfo info(file.fileName());
    if (!info.exists()) return QObject::tr("cannot be opened: no such file");
    if (!info.isFile())
        return info.isDir() ? QObject::tr("is a folder, not a load-profile file")
                            : QObject::tr("is not a regular file (a pipe, socket or device): "
                                          "only files on disk are read");
#ifdef Q_OS_UNIX
    // O_NONBLOCK keeps open() from waiting if a FIFO has taken the file's place since the check
    // above; it is taken off again once the descriptor is known to be a regular file. O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return QObject::tr("cannot be opened: %1").arg(qt_error_string(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return QObject::tr("is not a regular file (a pipe, socket or device): only files on "
                           "disk are read");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // From here on `file` owns the descriptor and closes it; the failing paths have to close it
    // themselves.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QObject::tr("cannot be opened: %1").arg(file.errorString());
    }
#else
    if (!file.open(QIODevice::ReadOnly))
        return QObject::tr("cannot be opened: %1").arg(file.errorString());
#endif
    return {};
}

} // namespace

LpDataReader::LpDataReader(QString fileName) : fileName_(std::move(fileName)) {}

// Returns false so that a handler can end with `return fail(...)`. The error set here also makes
// later calls of feed() return at once.
bool LpDataReader::fail(const QString& what) {
    result_.error = QObject::tr("%1, line %2: %3").arg(fileName_).arg(lineNo_).arg(what);
    return false;
}

void LpDataReader::warn(const QString& what) {
    result_.data.warnings << QObject::tr("%1, line %2: %3").arg(fileName_).arg(lineNo_).arg(what);
}

// The first byte that no text file holds, named; empty when there is none.
QString LpDataReader::badByte(QByteArrayView text) {
    // Bytes from 0x80 up are let through, since header texts may hold them in either encoding. A
    // carriage return inside the line is refused; the one at its end was taken off by the caller.
    // Columns count bytes from 1.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0) return QObject::tr("a NUL byte at column %1: not a text file").arg(i + 1);
        if (c < 0x20 && c != '\t')
            return QObject::tr("binary byte 0x%1 at column %2: not a text file")
                .arg(c, 2, 16, QLatin1Char('0'))
                .arg(i + 1);
        if (c == 0x7F)
            return QObject::tr("binary byte 0x7f at column %1: not a text file").arg(i + 1);
    }
    return {};
}

// Chunks may end anywhere, even inside a value: the rest without a line end waits in carry_ and is
// joined with the start of the next chunk. So "…,81" followed by ".2500\r\n" is read as one line.
// Returns false once an error is set.
bool LpDataReader::feed(QByteArrayView bytes) {
    if (!result_.ok()) return false;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype nl = bytes.indexOf('\n', start);
        if (nl < 0) {
            // Checked before the append, so a file without line ends cannot make carry_ grow past
            // kMaxLine. The line number is raised here because line(), which normally counts, is
            // not reached.
            if (carry_.size() + bytes.size() - start > kMaxLine) {
                ++lineNo_;
                return fail(QObject::tr("a line longer than %1 characters: not a load-profile "
                                        "file")
                                .arg(kMaxLine));
            }
            carry_.append(bytes.sliced(start));
            return true;
        }
        QByteArrayView text = bytes.sliced(start, nl - start);
        start = nl + 1;
        if (!carry_.isEmpty()) {
            carry_.append(text);
            // `text` now points into carry_, which therefore must not be cleared before line() has
            // returned.
            text = carry_;
        }
        if (text.size() > kMaxLine) {
            ++lineNo_;
            return fail(QObject::tr("a line longer than %1 characters: not a load-profile file")
                            .arg(kMaxLine));
        }
        const bool ok = line(text);
        carry_.clear();
        if (!ok) return false;
    }
    return true;
}

LpReadResult LpDataReader::finish() {
    // Every line the download writes ends in CR LF, so a last line without
    // one was cut while it was written, perhaps inside a value ("…,81" of
    // "…,81.2500"): it is left out rather than read as a smaller number.
    if (result_.ok() && !carry_.isEmpty()) {
        ++lineNo_;
        QByteArrayView text = carry_;
        if (text.endsWith('\r')) text.chop(1);
        // The cut line is still searched for binary bytes: they make the file an error, where
        // plain text gives only a warning.
        if (const QString bad = badByte(text); !bad.isEmpty())
            fail(bad);
        else if (!text.trimmed().isEmpty())
            warn(QObject::tr("the last line has no line end: the file is cut short there and "
                             "the line is left out; the lines before it are read"));
    }
    carry_.clear();
    if (result_.ok() && result_.data.sections.empty()) {
        lineNo_ = std::max(lineNo_, 1);
        fail(QObject::tr("the file is empty: no header and no record"));
    }
    if (result_.ok() && expectColumns_)
        fail(QObject::tr("the file ends after the date line; the column line "
                         "\"Date,Time,…\" is missing (the file is cut short)"));
    // The result is moved out, so the reader is not to be used after this. On an error, the
    // sections read before it are still in the data; ok() tells the two cases apart.
    return std::move(result_);
}

// The order of the tests matters. Blank lines are skipped first, even between a date line and its
// column line. While a column line is due, any other text goes to columnLine(), which refuses it,
// so that no record is stored in a section without its channels.
bool LpDataReader::line(QByteArrayView text) {
    ++lineNo_;
    if (text.endsWith('\r')) text.chop(1);
    if (const QString bad = badByte(text); !bad.isEmpty()) return fail(bad);
    if (text.trimmed().isEmpty()) return true;
    if (text.startsWith(kLpDateLabel)) return headerDateLine(text);
    if (text.startsWith(kLpColumnsLabel) || expectColumns_) return columnLine(text);
    return recordLine(text);
}

bool LpDataReader::headerDateLine(QByteArrayView text) {
    if (expectColumns_)
        return fail(QObject::tr("a second date line; the column line \"Date,Time,…\" is "
                                "missing before it"));
    LpSection s;
    s.headerLine = lineNo_;
    // sizeof counts the terminating NUL of the label, hence the 1 taken off.
    s.headerDate = headerText(text.sliced(sizeof kLpDateLabel - 1)).trimmed();
    result_.data.sections.push_back(std::move(s));
    expectColumns_ = true;
    return true;
}

bool LpDataReader::columnLine(QByteArrayView text) {
    // The label must be the whole line or be followed by a comma, so a longer word that merely
    // begins like it is not accepted.
    const bool isColumns =
        text == kLpColumnsLabel || text.startsWith(QByteArray(kLpColumnsLabel) + ',');
    if (!isColumns)
        return fail(QObject::tr("expected the column line \"Date,Time,…\" after the date line, "
                                "found %1")
                        .arg(shown(text)));
    if (!expectColumns_) {
        // A column line without its date line still starts a section.
        LpSection s;
        s.headerLine = lineNo_;
        result_.data.sections.push_back(std::move(s));
    }
    expectColumns_ = false;
    LpSection& s = result_.data.sections.back();
    s.columnLine = lineNo_;
    s.channels.clear();
    // "Date,Time" has 9 characters, so the names begin at index 10, after the comma.
    // "Date,Time,A,B" gives A and B, "Date,Time," gives one empty name, and "Date,Time" gives
    // none.
    if (text.size() > 9) {
        qsizetype pos = 10;
        while (true) {
            const qsizetype comma = text.indexOf(',', pos);
            s.channels << headerText(text.sliced(pos, (comma < 0 ? text.size() : comma) - pos));
            if (comma < 0) break;
            pos = comma + 1;
        }
    }
    // A single empty name can mean one unnamed channel or no channel at all; recordLine() settles
    // it from the records.
    oneEmptyColumn_ = s.channels.isEmpty() || (s.channels.size() == 1 && s.channels[0].isEmpty());
    return true;
}

// Stores one record, or nothing of it: values go into the section as they are parsed and are taken
// back if the record turns out unusable. A wrong value or a wrong number of values ends the
// reading, whereas an invalid date and time costs only this record.
bool LpDataReader::recordLine(QByteArrayView text) {
    const qsizetype c1 = text.indexOf(',');
    const qsizetype c2 = c1 < 0 ? -1 : text.indexOf(',', c1 + 1);
    const QByteArrayView date = c1 < 0 ? text : text.first(c1);
    const QByteArrayView time =
        c1 < 0 ? QByteArrayView() : text.sliced(c1 + 1, (c2 < 0 ? text.size() : c2) - c1 - 1);
    const bool shaped = onlyOf(date, '/') && onlyOf(time, ':');
    auto& sections = result_.data.sections;
    if (!shaped) {
        if (sections.empty())
            return fail(QObject::tr("not a load-profile file of this tool: expected the date "
                                    "line \"Date : …\" or a record \"year/month/day,"
                                    "hour:minute:second,values\", found %1")
                            .arg(shown(text)));
        return fail(QObject::tr("expected a record \"year/month/day,hour:minute:second,values\", "
                                "found %1")
                        .arg(shown(text)));
    }
    if (sections.empty()) {
        // Records before any header: channels without names, as many as the
        // first record has values.
        LpSection s;
        // "2024/5/1,0:15:00,1,2" has 3 commas and so 4 fields; without date and time, 2 channels
        // are left.
        const qsizetype fields = text.count(',') + 1;
        for (qsizetype i = 2; i < fields; ++i)
            s.channels << QString();
        oneEmptyColumn_ = s.channels.size() <= 1;
        sections.push_back(std::move(s));
    }
    LpSection& s = sections.back();
    // Split the values after the time.
    const qsizetype channels = s.channels.size();
    // The length to go back to when the record is not kept. Values left over from it would shift
    // the rows after it, since LpSection::value() finds a value by row and channel count alone.
    const qsizetype before = static_cast<qsizetype>(s.values.size());
    qsizetype count = 0;
    bool emptyOnly = false;
    if (c2 >= 0) {
        qsizetype pos = c2 + 1;
        while (true) {
            const qsizetype comma = text.indexOf(',', pos);
            const QByteArrayView field = text.sliced(pos, (comma < 0 ? text.size() : comma) - pos);
            ++count;
            // Only a sole, empty field after the time is taken as "no channels"; with a further
            // comma it goes to valueOf() like other fields.
            if (count == 1 && oneEmptyColumn_ && comma < 0 && field.trimmed().isEmpty()) {
                emptyOnly = true;
                break;
            }
            // Surplus values are counted but neither parsed nor stored, so that the message below
            // can give the full number.
            if (count <= channels) {
                const auto v = valueOf(field);
                if (!v) {
                    s.values.resize(static_cast<std::size_t>(before));
                    const QString name = s.channels[count - 1];
                    return fail(
                        QObject::tr("column %1 (%2): %3 is not a number")
                            .arg(count + 2)
                            .arg(name.isEmpty() ? QObject::tr("channel %1").arg(count) : name)
                            .arg(shown(field)));
                }
                s.values.push_back(*v);
            }
            if (comma < 0) break;
            pos = comma + 1;
        }
    }
    // Once a record with a value is stored, the channel is real and an empty field is a missing
    // value.
    if (emptyOnly) {
        // "Date,Time," with "date,time," records: a group with no channels
        // (data counter 0); the first record decides.
        if (s.rowCount() == 0) s.channels.clear();
        if (!s.channels.isEmpty())
            return fail(
                QObject::tr("column 3 (%1): the value is missing")
                    .arg(s.channels[0].isEmpty() ? QObject::tr("channel 1") : s.channels[0]));
        // The empty field was counted as one value, but the section now has no channels.
        count = 0;
    }
    if (count != s.channels.size()) {
        s.values.resize(static_cast<std::size_t>(before));
        if (s.columnLine == 0)
            return fail(QObject::tr("%1 values where the first record has %2")
                            .arg(count)
                            .arg(s.channels.size()));
        return fail(QObject::tr("%1 values where the column line (line %2) names %3 channels")
                        .arg(count)
                        .arg(s.columnLine)
                        .arg(s.channels.size()));
    }
    const auto t = lpRecordTime(date, time);
    if (!t) {
        s.values.resize(static_cast<std::size_t>(before));
        warn(QObject::tr("no valid date and time %1 %2: the record is left out")
                 .arg(QString::fromLatin1(date), QString::fromLatin1(time)));
        return true;
    }
    // The time, the line and the values of a record are all in place only after these two; the
    // three lists have to stay in step.
    s.times.push_back(*t);
    s.lines.push_back(lineNo_);
    return true;
}

LpReadResult readLpData(QByteArrayView bytes, const QString& fileName) {
    LpDataReader reader(fileName);
    // The return value can be ignored, as finish() returns the error that feed() stored.
    reader.feed(bytes);
    return reader.finish();
}

// Reads the file chunk by chunk and calls `progress` after each chunk with the bytes done and the
// size found at the start. Both `progress` and `cancel` may be empty. Stopping or a read error
// returns the error alone, without the sections read so far.
LpReadResult readLpDataFile(const QString& path,
                            const std::function<void(qint64, qint64)>& progress,
                            const std::atomic_bool* cancel) {
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (const QString refused = openRegularFile(file); !refused.isEmpty()) {
        LpReadResult r;
        r.error = QObject::tr("%1: %2").arg(path, refused);
        return r;
    }
    const qint64 total = file.size();
    LpDataReader reader(name);
    QByteArray chunk(kChunk, Qt::Uninitialized);
    qint64 done = 0;
    while (true) {
        if (cancel && cancel->load()) {
            LpReadResult r;
            r.error = QObject::tr("%1: reading stopped").arg(name);
            return r;
        }
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0) {
            LpReadResult r;
            r.error = QObject::tr("%1: read error: %2").arg(path, file.errorString());
            return r;
        }
        if (n == 0) break;
        done += n;
        const bool ok = reader.feed(QByteArrayView(chunk.constData(), n));
        if (progress) progress(done, total);
        // finish() below still has to run, because the error with its line is in the reader's
        // result.
        if (!ok) break;
    }
    return reader.finish();
}

} // namespace kv
