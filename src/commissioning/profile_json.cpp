/*
 * Turns a settings profile into JSON text and back. Reading passes a chain of gates (size, syntax,
 * repeated names, format, version, field names, then the values), and the first that fails ends it
 * with a field path and a message. A Reader keeps that first fault while its helpers check and
 * convert values, so a caller simply returns once a helper gives nothing. Settings from elsewhere
 * are checked by writing them to JSON and reading them back, so writer and reader have to agree on
 * names, units and list lengths.
 */
#include "commissioning/profile_json.h"

#include "commissioning/json_duplicate_keys.h"
#include "commissioning/profile_diff.h"
#include "meter/meter_code_texts.h"
#include "settings/input_checks.h"
#include "settings/setting_lists.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

const QString kSettings = QStringLiteral("settings");
// The order here is the order in which missing fields are reported. kSettings has to stand above
// this list, since namespace-scope objects of one source file are initialised in order of
// definition.
const QStringList kTopKeys{QStringLiteral("format"),      QStringLiteral("version"),
                           QStringLiteral("meterSerial"), QStringLiteral("savedAt"),
                           QStringLiteral("toolVersion"), kSettings};
// Has to hold exactly the names profileToJson writes under "settings", the two from groupKey
// included: onlyKeys refuses a name too few as well as one too many.
const QStringList kSettingKeys{
    QStringLiteral("address"),          QStringLiteral("baudRate"),
    QStringLiteral("stopBits"),         QStringLiteral("wiring"),
    QStringLiteral("ctRatio"),          QStringLiteral("ptRatio1"),
    QStringLiteral("ptRatio2"),         QStringLiteral("scrollTime"),
    QStringLiteral("displayItems"),     QStringLiteral("loadProfileGroup1"),
    QStringLiteral("loadProfileGroup2")};
// Reader::group picks these by index (0 counter, 1 interval, 2 channels), so another order would
// read the wrong values.
const QStringList kGroupKeys{QStringLiteral("dataCounter"), QStringLiteral("interval"),
                             QStringLiteral("channels")};
constexpr qsizetype kSerialMax = 16;
constexpr qsizetype kVersionTextMax = 64;

// Groups count from 0 in the code and from 1 in the file: g = 0 gives "loadProfileGroup1".
QString groupKey(int g) {
    return QStringLiteral("loadProfileGroup%1").arg(g + 1);
}

QString settingPath(const QString& key) {
    return kSettings + u'.' + key;
}

// The count is passed separately because the number of channels depends on the group, not on the
// array; it must not exceed the array's size.
QJsonArray numbers(const auto& values, std::size_t count) {
    QJsonArray out;
    for (std::size_t i = 0; i < count; ++i)
        out.append(int(values[i]));
    return out;
}

// A JSON number as the decimal text the entry checks read: the shortest text,
// written out in full where that has an exponent.
QString decimalText(double d) {
    const QString shortest = QString::number(d, 'g', QLocale::FloatingPointShortest);
    return shortest.contains(u'e') ? plainDecimalText(d) : shortest;
}

// For messages: keeps the exponent, so 1e300 shows as 1e+300 and not as 301 digits. A value that
// is no number would show as 0, so callers test isDouble first.
QString shortText(const QJsonValue& v) {
    return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
}

// Walks the JSON and keeps the first fault.
class Reader {
  public:
    std::optional<ProfileError> error;

    // Returns false so that a check can report and leave in one statement. A later fault does not
    // replace the first.
    bool fail(const QString& field, const QString& message) {
        if (!error) error = ProfileError{field, message};
        return false;
    }

    // Looks for missing names first, in the order of `keys`, then for unknown ones in the object's
    // sorted order. `prefix` is empty or ends in a dot, so that the reported field is a full path.
    bool onlyKeys(const QJsonObject& o, const QStringList& keys, const QString& prefix) {
        for (const QString& k : keys)
            if (!o.contains(k)) return fail(prefix + k, QStringLiteral("missing"));
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!keys.contains(it.key()))
                // An empty name still names a place in the file.
                return fail(prefix + (it.key().isEmpty() ? QStringLiteral("\"\"") : it.key()),
                            QStringLiteral("not a field of a settings profile"));
        return true;
    }

    std::optional<qint64> whole(const QJsonValue& v, const QString& field) {
        const double d = v.toDouble();
        if (!v.isDouble() || std::floor(d) != d || std::fabs(d) > 1e15) {
            fail(field, QStringLiteral("must be a whole number"));
            return std::nullopt;
        }
        return qint64(d);
    }

    // Both limits are inclusive and must themselves lie within 0 to 65535, or the final cast would
    // wrap.
    std::optional<std::uint16_t> inRange(const QJsonValue& v, const QString& field, qint64 lo,
                                         qint64 hi) {
        const auto n = whole(v, field);
        if (!n) return std::nullopt;
        if (*n < lo || *n > hi) {
            fail(field, QStringLiteral("%1 is out of range (%2 to %3)").arg(*n).arg(lo).arg(hi));
            return std::nullopt;
        }
        return std::uint16_t(*n);
    }

    // A number checked by one of the window's entry checks.
    template <typename T>
    std::optional<T> checked(const QJsonValue& v, const QString& field,
                             CheckResult<T> (*check)(const QString&)) {
        if (!v.isDouble()) {
            fail(field, QStringLiteral("must be a number"));
            return std::nullopt;
        }
        // The checks read text, so the number is turned back into decimal text first. The value
        // returned is the check's own and may be in another unit than the file's, as with
        // ptRatio1.
        const CheckResult<T> r = check(decimalText(v.toDouble()));
        if (!r.accepted) {
            fail(field, QStringLiteral("%1: %2").arg(shortText(v), r.message));
            return std::nullopt;
        }
        return r.value;
    }

    // An empty text passes; only the length is limited, counted in UTF-16 units.
    std::optional<QString> text(const QJsonValue& v, const QString& field, qsizetype max) {
        if (!v.isString()) {
            fail(field, QStringLiteral("must be a text"));
            return std::nullopt;
        }
        if (v.toString().size() > max) {
            fail(field, QStringLiteral("longer than %1 characters").arg(max));
            return std::nullopt;
        }
        return v.toString();
    }

    // The length has to match exactly, so callers can index 0 to size - 1 without another test.
    // The elements' types are left to `whole`.
    std::optional<QJsonArray> array(const QJsonValue& v, const QString& field, qsizetype size) {
        if (!v.isArray() || v.toArray().size() != size) {
            fail(field, QStringLiteral("must be a list of %1 numbers").arg(size));
            return std::nullopt;
        }
        return v.toArray();
    }

    // Fills `out` on the way, so after a false return it may hold part of a group. readProfile
    // then gives back no profile at all.
    bool group(const QJsonValue& v, int g, LpGroupSettings& out) {
        const QString path = settingPath(groupKey(g));
        if (!v.isObject()) return fail(path, QStringLiteral("must be an object"));
        const QJsonObject o = v.toObject();
        if (!onlyKeys(o, kGroupKeys, path + u'.')) return false;
        const auto dc =
            inRange(o[kGroupKeys[0]], path + QStringLiteral(".dataCounter"), 1, kLpChannelCount[g]);
        if (!dc) return false;
        const QString intervalField = path + QStringLiteral(".interval");
        const auto interval = whole(o[kGroupKeys[1]], intervalField);
        if (!interval) return false;
        // Compares the 64-bit number before it is narrowed: 65551 would become 15 as a
        // std::uint16_t.
        if (std::find(kLpIntervalMinutes.begin(), kLpIntervalMinutes.end(), *interval) ==
            kLpIntervalMinutes.end())
            return fail(intervalField,
                        QStringLiteral("%1 is not an interval of the list (1, 5, 10, 15, 30, 60)")
                            .arg(*interval));
        const QString chField = path + QStringLiteral(".channels");
        const auto channels = array(o[kGroupKeys[2]], chField, kLpChannelCount[g]);
        if (!channels) return false;
        out.dataCounter = *dc;
        out.interval = std::uint16_t(*interval);
        // The path counts from 0: the fourth channel of the first group is
        // "settings.loadProfileGroup1.channels[3]". Places of out.channels past the group's count
        // keep what they had.
        for (int i = 0; i < kLpChannelCount[g]; ++i) {
            const QString f = chField + QStringLiteral("[%1]").arg(i);
            const auto code = whole(channels->at(i), f);
            if (!code) return false;
            if (*code < 1 || *code > kLpChannelCodeLast)
                return fail(f, QStringLiteral("%1 is not a channel code (1 to %2)")
                                   .arg(*code)
                                   .arg(kLpChannelCodeLast));
            out.channels[std::size_t(i)] = std::uint16_t(*code);
        }
        return true;
    }

    // Once the names are right, values are read in the order of kSettingKeys, so the earliest
    // fault in that order is the one reported. `s` may be partly filled after a false return.
    bool settings(const QJsonValue& v, ProfileSettings& s) {
        if (!v.isObject()) return fail(kSettings, QStringLiteral("must be an object"));
        const QJsonObject o = v.toObject();
        if (!onlyKeys(o, kSettingKeys, kSettings + u'.')) return false;
        const auto field = [&](const char* key) { return o[QLatin1String(key)]; };
        const auto path = [](const char* key) { return settingPath(QLatin1String(key)); };

        const auto address = checked(field("address"), path("address"), &checkModbusAddress);
        if (!address) return false;
        s.address = *address;
        const auto baud = whole(field("baudRate"), path("baudRate"));
        if (!baud) return false;
        // The file holds the rate itself, the settings hold its code; code 0 means that the rate
        // is not offered.
        const int code = baudRateCode(int(*baud));
        if (code == 0)
            return fail(path("baudRate"),
                        QStringLiteral("%1 is not %2").arg(*baud).arg(baudRateChoices()));
        s.baudCode = static_cast<std::uint16_t>(code);
        const auto stop = inRange(field("stopBits"), path("stopBits"), 1, 2);
        if (!stop) return false;
        s.stopBits = *stop;
        const QJsonValue wiring = field("wiring");
        // The stored code is the text's position in this list, so reordering the list would change
        // what a code means. toString gives an empty text for a value that is no string, which is
        // why isString is tested separately below.
        const int wiringCode = int(wiringSettingTexts().indexOf(wiring.toString()));
        if (!wiring.isString() || wiringCode < 0)
            return fail(path("wiring"),
                        QStringLiteral("must be one of %1").arg(wiringSettingTexts().join(", ")));
        s.wiring = std::uint16_t(wiringCode);
        const auto ct = checked(field("ctRatio"), path("ctRatio"), &checkCtRatio);
        if (!ct) return false;
        s.ctRatio = *ct;
        const auto pt = checked(field("ptRatio1"), path("ptRatio1"), &checkPtRatio);
        if (!pt) return false;
        // Held in tenths: 12.5 in the file becomes 125 here, and profileToJson divides by 10.0 on
        // the way back.
        s.ptRatio1Tenths = *pt;
        const QJsonValue pt2 = field("ptRatio2");
        if (!pt2.isDouble()) return fail(path("ptRatio2"), QStringLiteral("must be a number"));
        // This check takes a second text and does not fit `checked`, so the same steps are written
        // out here.
        const CheckResult<double> pt2Check =
            checkPtRatio2(decimalText(pt2.toDouble()), QStringLiteral("1"));
        if (!pt2Check.accepted)
            return fail(path("ptRatio2"), shortText(pt2) + QStringLiteral(": ") + pt2Check.message);
        s.ptRatio2 = float(pt2Check.value);
        const auto scroll =
            inRange(field("scrollTime"), path("scrollTime"), kScrollTimeFirst, kScrollTimeLast);
        if (!scroll) return false;
        s.scrollTime = *scroll;
        const auto items = array(field("displayItems"), path("displayItems"), kDisplayPositions);
        if (!items) return false;
        for (int p = 0; p < kDisplayPositions; ++p) {
            const QString f = path("displayItems") + QStringLiteral("[%1]").arg(p);
            const auto code = whole(items->at(p), f);
            if (!code) return false;
            if (!isDisplayItemCode(int(*code)) || *code > 255)
                return fail(f, QStringLiteral("%1 is not a display item code (0 to 10, 12, 101 "
                                              "to 140)")
                                   .arg(*code));
            s.displayItems[std::size_t(p)] = std::uint8_t(*code);
        }
        for (int g = 0; g < 2; ++g)
            if (!group(o[groupKey(g)], g, s.lpGroups[std::size_t(g)])) return false;
        return true;
    }
};

} // namespace

// Writes what it is given without judging it. A wiring code outside the list, for example, comes
// out as an empty text and is left for the reader to judge.
QByteArray profileToJson(const SettingsProfile& p) {
    const ProfileSettings& s = p.settings;
    // ptRatio2 goes through the float's text because widening the float directly would write
    // digits that are only rounding: 0.1f as a double is 0.10000000149011612.
    QJsonObject settings{
        {QStringLiteral("address"), int(s.address)},
        {QStringLiteral("baudRate"), baudRateOf(s.baudCode)},
        {QStringLiteral("stopBits"), int(s.stopBits)},
        {QStringLiteral("wiring"), wiringSettingTexts().value(s.wiring)},
        {QStringLiteral("ctRatio"), int(s.ctRatio)},
        {QStringLiteral("ptRatio1"), s.ptRatio1Tenths / 10.0},
        {QStringLiteral("ptRatio2"), shortestFloatText(s.ptRatio2).toDouble()},
        {QStringLiteral("scrollTime"), int(s.scrollTime)},
        {QStringLiteral("displayItems"), numbers(s.displayItems, s.displayItems.size())},
    };
    for (int g = 0; g < 2; ++g) {
        const LpGroupSettings& lp = s.lpGroups[std::size_t(g)];
        // Writes as many channels as the group has, the length Reader::group insists on.
        settings.insert(groupKey(g),
                        QJsonObject{{QStringLiteral("dataCounter"), int(lp.dataCounter)},
                                    {QStringLiteral("interval"), int(lp.interval)},
                                    {QStringLiteral("channels"),
                                     numbers(lp.channels, std::size_t(kLpChannelCount[g]))}});
    }
    // QJsonObject keeps its members sorted by name, so the file does not follow the order written
    // here. savedAt goes out in UTC and in whole seconds; milliseconds are dropped.
    const QJsonObject top{
        {QStringLiteral("format"), kProfileFormat},
        {QStringLiteral("version"), kProfileVersion},
        {QStringLiteral("meterSerial"), p.meterSerial},
        {QStringLiteral("savedAt"), p.savedAt.toUTC().toString(Qt::ISODate)},
        {QStringLiteral("toolVersion"), p.toolVersion},
        {kSettings, settings},
    };
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

ProfileReadResult readProfile(QByteArrayView bytes) {
    const QString file = QStringLiteral("file");
    // Tested before the bytes are copied and parsed, so an oversized input costs neither. Exactly
    // kProfileMaxBytes still passes.
    if (bytes.size() > kProfileMaxBytes)
        return {std::nullopt,
                {file, QStringLiteral("%1 bytes; a settings profile is at most %2 bytes")
                           .arg(bytes.size())
                           .arg(kProfileMaxBytes)}};
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes.toByteArray(), &parse);
    if (parse.error != QJsonParseError::NoError)
        return {std::nullopt,
                {file, QStringLiteral("not JSON (%1 at byte %2)")
                           .arg(parse.errorString())
                           .arg(parse.offset)}};
    if (!doc.isObject())
        return {std::nullopt, {file, QStringLiteral("not a settings profile (no JSON object)")}};
    // Has to look at the raw bytes: a QJsonObject holds one value per name, so a repeated name no
    // longer shows in `doc`.
    if (const auto twice = firstDuplicateKey(bytes))
        return {std::nullopt,
                {*twice, QStringLiteral("given twice; a settings profile names each field once")}};
    const QJsonObject top = doc.object();
    Reader r;
    // Reads r.error without a test, so it may be called only after a Reader method has reported a
    // fault.
    const auto failed = [&r] { return ProfileReadResult{std::nullopt, *r.error}; };
    // Format and version come before the field names, so that a file of another kind or version is
    // named as such and not blamed for its fields.
    if (top.value(QStringLiteral("format")).toString() != kProfileFormat) {
        r.fail(QStringLiteral("format"), QStringLiteral("not \"%1\"").arg(kProfileFormat));
        return failed();
    }
    const QJsonValue version = top.value(QStringLiteral("version"));
    if (!version.isDouble() || version.toDouble() != kProfileVersion) {
        r.fail(QStringLiteral("version"),
               QStringLiteral("%1 is not a version this tool reads (it reads %2)")
                   .arg(version.isDouble() ? QString::number(version.toDouble())
                                           : QStringLiteral("missing or not a number"))
                   .arg(kProfileVersion));
        return failed();
    }
    if (!r.onlyKeys(top, kTopKeys, QString())) return failed();
    SettingsProfile p;
    const auto serial =
        r.text(top[QStringLiteral("meterSerial")], QStringLiteral("meterSerial"), kSerialMax);
    if (!serial) return failed();
    p.meterSerial = *serial;
    const auto saved =
        r.text(top[QStringLiteral("savedAt")], QStringLiteral("savedAt"), kVersionTextMax);
    if (!saved) return failed();
    // A text with a Z or an offset is read as that instant, one without as local time; the toUTC
    // below brings both to one form.
    p.savedAt = QDateTime::fromString(*saved, Qt::ISODate);
    if (!p.savedAt.isValid()) {
        r.fail(QStringLiteral("savedAt"), QStringLiteral("not a date and time (ISO 8601)"));
        return failed();
    }
    p.savedAt = p.savedAt.toUTC();
    const auto tool =
        r.text(top[QStringLiteral("toolVersion")], QStringLiteral("toolVersion"), kVersionTextMax);
    if (!tool) return failed();
    p.toolVersion = *tool;
    if (!r.settings(top[kSettings], p.settings)) return failed();
    return {p, {}};
}

// Runs the settings through the writer and the reader, so that no range is written down twice. A
// setting added to only one of the two makes this refuse all settings.
std::optional<ProfileError> checkProfileSettings(const ProfileSettings& settings) {
    SettingsProfile p;
    // readProfile tests savedAt before the settings and a default QDateTime is invalid, so a fixed
    // valid time is set. Serial and tool version can stay empty, since only their length is
    // limited.
    p.savedAt = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    p.settings = settings;
    const ProfileReadResult r = readProfile(profileToJson(p));
    if (r.profile) return std::nullopt;
    return r.error;
}

} // namespace kv
