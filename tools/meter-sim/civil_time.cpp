/*
 * Converts between counts of local seconds and calendar fields with plain calendar arithmetic;
 * parseCivil() turns text into fields and leaves the range checks to secondsFromCivil().
 */
#include "civil_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace kv::sim {

using namespace std::chrono;

CivilTime civilFromSeconds(std::int64_t localSeconds) {
    const sys_seconds t{seconds{localSeconds}};
    // floor rounds towards the past, so -1 falls on 1969-12-31 at 23:59:59; plain truncation would
    // give day 0 and a negative time.
    const sys_days day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss hms{t - day};
    CivilTime c;
    c.year = static_cast<int>(ymd.year());
    c.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    c.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    c.hour = static_cast<int>(hms.hours().count());
    c.minute = static_cast<int>(hms.minutes().count());
    c.second = static_cast<int>(hms.seconds().count());
    c.weekday = static_cast<int>(weekday{day}.c_encoding());
    return c;
}

std::optional<std::int64_t> secondsFromCivil(int y, int mo, int d, int h, int mi, int s) {
    // Checked before the casts, since a negative value would turn into a huge unsigned one.
    // ymd.ok() below then refuses dates such as 30 February.
    if (mo < 1 || mo > 12 || d < 1 || d > 31) return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)},
                             day{static_cast<unsigned>(d)}};
    if (!ymd.ok() || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return std::nullopt;
    const sys_seconds t = sys_days{ymd} + hours{h} + minutes{mi} + seconds{s};
    return t.time_since_epoch().count();
}

std::optional<std::int64_t> parseCivil(std::string_view text) {
    const std::string s(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    char sep = 0;
    char tail = 0;
    // n counts the converted fields: 3 is a date alone, taken as midnight, 6 lacks the seconds,
    // and 8 means text after the seconds and is refused.
    const int n =
        std::sscanf(s.c_str(), "%d-%d-%d%c%d:%d:%d%c", &y, &mo, &d, &sep, &h, &mi, &sec, &tail);
    if (n == 3) return secondsFromCivil(y, mo, d, 0, 0, 0);
    if ((n != 6 && n != 7) || (sep != ' ' && sep != 'T')) return std::nullopt;
    return secondsFromCivil(y, mo, d, h, mi, n == 7 ? sec : 0);
}

std::int64_t localNowSeconds() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is in seconds east of UTC, summer time included: at UTC+2 it adds 7200.
    return static_cast<std::int64_t>(now) + local.tm_gmtoff;
}

} // namespace kv::sim
