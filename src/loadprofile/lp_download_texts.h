/*
 * Holds the titles, messages and captions a download shows to the operator. Some are whole texts,
 * some have places that arg() fills, and some are pieces that the download code joins around an
 * interval number, so their blanks and punctuation matter.
 */
#pragma once

#include <QString>

namespace kv {

// The texts of Read and Save, as the operator sees them.
inline const QString kLpErrorTitle = QStringLiteral("Error");
inline const QString kLpHintTitle = QStringLiteral("Hint！");
// Yes goes on with the stored range and file; No starts a new download with the numbers of the
// latest press.
inline const QString kLpResumeQuestion = QStringLiteral(
    "Continue Data saving before communication failure ? Yes : Continue；No : from begining！");
// Equal numbers are accepted and read a single interval; only a start above the stop brings this
// up.
inline const QString kLpOrderError =
    QStringLiteral("Interval starting number must less than final number！");
inline const QString kLpStartNumberError =
    QStringLiteral("Interval starting number must be a whole number from 1 to 65535");
inline const QString kLpStopNumberError =
    QStringLiteral("Interval final number must be a whole number from 1 to 65535");
// %1 group number, %2 its channel count
inline const QString kLpDataCounterError =
    QStringLiteral("Data counter of Group%1 must be a whole number from 0 to %2");
// %1 file, %2 reason
inline const QString kLpFileError = QStringLiteral("Cannot save load profile data to %1: %2");
inline const QString kLpCommFailure = QStringLiteral("Communication Failure");
inline const QString kLpStartText = QStringLiteral("LoadProfile Data start download");
inline const QString kLpProgressText = QStringLiteral("Current number of download interval : ");
// The number and kLpFinishTail follow directly, as in "Last number of download interval : 10，and
// finish download！".
inline const QString kLpFinishText = QStringLiteral("Last number of download interval : ");
inline const QString kLpFinishTail = QStringLiteral("，and finish download！");
inline const QString kLpReadingCaption = QStringLiteral("Reading");
inline const QString kLpFinishedCaption = QStringLiteral("Read And Save");

} // namespace kv
