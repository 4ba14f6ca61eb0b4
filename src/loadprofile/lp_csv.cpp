/*
 * Turns the values of a load-profile download into file text, and names the file and its folder.
 * The line builders return text without line ends, and lpFileBytes() adds those while it encodes,
 * so a caller collects lines first and converts them in one go. No state is kept between calls;
 * locale, time, serial text and program folder come in as arguments.
 */
#include "loadprofile/lp_csv.h"

#include "loadprofile/lp_numbers.h"

#include <QStringEncoder>
#include <array>

namespace kv {

namespace {
// The position is the item code minus 1, so a new order would put wrong names over the columns.
const std::array<const char*, 14> kChannelNames{
    "Vln_avg(point)",    "I_avg(point)",   "kW_avg(interval)", "kVar_avg(interval)",
    "kVA_avg(interval)", "PF_avg",         "kWh+(total)",      "kWh-(total)",
    "kvarh+(total)",     "kvarh-(total)",  "kVAh(total)",      "kWh(interval)",
    "kvarh(interval)",   "kVAh(interval)",
};

bool isNameChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
           u == u'-' || u == u'_';
}
} // namespace

QString lpChannelName(int code) {
    if (code < 1 || code > static_cast<int>(kChannelNames.size())) return {};
    return QString::fromLatin1(kChannelNames[code - 1]);
}

QStringList lpColumnNames(const QStringList& codeTexts, int dc) {
    QStringList names;
    QString previous;
    for (int i = 0; i < dc; ++i) {
        const auto code = i < codeTexts.size() ? lpWholeNumber(codeTexts[i]) : std::nullopt;
        const QString name = code ? lpChannelName(*code) : QString();
        // A name is carried forward until a valid code replaces it: codes 3, 99, 1 with dc 4 give
        // kW_avg(interval) twice, then Vln_avg(point) twice.
        if (!name.isEmpty()) previous = name;
        names << previous;
    }
    return names;
}

QString lpTimeFormat(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        // A t between quotes is literal text and stays; outside them it is the zone. "HH:mm:ss t"
        // loses the t, and simplified() then drops the blank left at the end.
        if (c == u'\'') quoted = !quoted;
        if (quoted || c != u't') out += c;
    }
    return out.simplified();
}

QString lpHeaderDateLine(const QLocale& locale, const QDateTime& now) {
    return QLatin1String(kLpDateLabel) + u' ' + locale.toString(now.date(), QLocale::ShortFormat) +
           QStringLiteral("  ") + locale.toString(now.time(), lpTimeFormat(locale));
}

QString lpHeaderColumnLine(const QStringList& names) {
    return QLatin1String(kLpColumnsLabel) + u',' + names.join(u',');
}

QString lpRecordLine(const LpRecord& record) {
    return QStringList{record.date, record.time, record.values.join(u',')}.join(u',');
}

QByteArray lpFileBytes(const QStringList& lines) {
    QStringEncoder encode(QStringConverter::System);
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += encode(line);
        bytes += "\r\n";
    }
    return bytes;
}

QString lpSerialPart(const QString& serialText) {
    // A text of eight characters or fewer gives an empty part, which lpFileName() replaces, so
    // such a name starts with "test__".
    QString part = serialText.mid(8, 8);
    for (QChar& c : part)
        if (!isNameChar(c)) c = u'_';
    return part;
}

QString lpFileName(const QString& serialText, const QDate& today, int group) {
    QString serial = lpSerialPart(serialText);
    if (serial.isEmpty()) serial = QStringLiteral("test_");
    return serial + u'_' + today.toString(QStringLiteral("yyyyMMdd")) +
           (group == 0 ? QStringLiteral("_Group1.csv") : QStringLiteral("_Group2.csv"));
}

QString lpFolderPath(const QString& programDir) {
    return programDir + u'/' + QLatin1String(kLpFolderName);
}

QString lpFilePath(const QString& programDir, const QString& fileName) {
    return lpFolderPath(programDir) + u'/' + fileName;
}

} // namespace kv
