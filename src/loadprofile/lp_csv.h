#pragma once

#include "loadprofile/lp_records.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace kv {

inline constexpr char kLpFolderName[] = "LP Data";

// Name of a channel's item code 1..14; empty for any other code.
QString lpChannelName(int code);
// Column names of channels 1..dc from the texts of the group's channel boxes.
// A code outside 1..14 (or a box without a number) repeats the name of the
// column before it, an empty name for channel 1. Boxes beyond the list count
// as such codes.
QStringList lpColumnNames(const QStringList& codeTexts, int dc);

// The time format of the locale as the PC shows its clock: the long format
// without the time zone.
QString lpTimeFormat(const QLocale& locale);
// The labels the file's two header lines begin with, for the writer and
// every reader of the file; the date line has a blank after its label.
inline constexpr char kLpDateLabel[] = "Date :";
inline constexpr char kLpColumnsLabel[] = "Date,Time";

// "Date : " + short date + two blanks + time.
QString lpHeaderDateLine(const QLocale& locale, const QDateTime& now);
// "Date,Time," + the column names joined by ",".
QString lpHeaderColumnLine(const QStringList& names);
// "date,time,v1,...,vDC".
QString lpRecordLine(const LpRecord& record);
// The lines as the file holds them: system code page, each ended by CR LF.
QByteArray lpFileBytes(const QStringList& lines);

// Characters 9..16 of the serial text, reduced to ASCII letters, digits, '-'
// and '_' (others become '_') so that the name stays inside the folder.
QString lpSerialPart(const QString& serialText);
// <serial part or "test_">_<yyyyMMdd>_Group1.csv / _Group2.csv
QString lpFileName(const QString& serialText, const QDate& today, int group);
QString lpFolderPath(const QString& programDir);
QString lpFilePath(const QString& programDir, const QString& fileName);

} // namespace kv
