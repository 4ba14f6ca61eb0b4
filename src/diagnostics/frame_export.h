#pragma once

#include "diagnostics/frame_ring.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <limits>
#include <optional>

namespace kv {

// "19:40:01.250" in local time, from the record's wall clock.
QString frameWallTime(const FrameRecord& r);

// "2026-12-19T19:40:01.250+01:00": the same moment with its date and the
// local offset from UTC, for files that outlive the day they were taken.
QString frameIsoWallTime(const FrameRecord& r);

// frameWallTime for record after record: the local time's offset from UTC is
// worked out once a minute (offsets change on whole minutes), not for every
// record, which was most of the cost of a new row in the traffic monitor.
class WallTimeTexts {
  public:
    QString operator()(const FrameRecord& r);

  private:
    std::int64_t minute_ = std::numeric_limits<std::int64_t>::min();
    std::int64_t offsetMs_ = 0;
};

// "12345.678": the link's clock in milliseconds.
QString frameMonoMs(const FrameRecord& r);
// "→" a frame the tool sent, "←" what came back, "×" a give-up.
QString frameDirection(const FrameRecord& r);

// One record as a line of text (tab-separated) or of CSV (RFC 4180 quoting),
// without the line end.
QString frameTextLine(const FrameRecord& r, int attempts);
QString frameCsvLine(const FrameRecord& r, int attempts);
QString frameCsvHeader();

// Writes `bytes` to `path` as a whole (a half-written file never replaces an
// old one). Returns why it could not, or nothing.
std::optional<QString> saveWholeFile(const QString& path, const QByteArray& bytes);

} // namespace kv
