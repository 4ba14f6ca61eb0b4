/*
 * Turns the bytes of the logger's TOML file into a LogConfig, or into one ConfigError that names
 * the key and line at fault. readLogConfig parses the text and hands the tree to readRoot, which
 * goes through the sections and calls readLine and readMeter for the nested tables. Typed getters
 * such as intAt and stringAt fetch one key each and check it on the way. A check that fails throws
 * a Refusal through all these levels to readLogConfig, so the first bad value ends the reading and
 * no partly filled config comes out.
 */
#include "logger/log_config.h"

#include "ports/line_values.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <limits>
#include <string_view>
#include <toml++/toml.h>

namespace kv::logger {

namespace {

// Thrown by refuse and caught in readLogConfig, so the readers can return plain values and need no
// error path of their own.
struct Refusal {
    ConfigError error;
};

// The line where the node begins. A missing key has no node, so callers pass the enclosing table
// and the error points at its start.
int lineOf(const toml::node& n) {
    return int(n.source().begin.line);
}

// Never returns, so code after a failed check may rely on what was checked, for example
// dereference the pointer it has just tested.
[[noreturn]] void refuse(const QString& key, int line, const QString& message) {
    throw Refusal{{key, line, message}};
}

QString str(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Every key of `table` must be one of `known`; the first other one is named.
void onlyKnown(const toml::table& table, const QString& where, const QStringList& known) {
    // toml++ keeps a table sorted by key, so of several unknown keys the one named is the first in
    // key order, not the first in the file.
    for (auto&& [k, v] : table) {
        const QString key = str(k.str());
        if (!known.contains(key))
            refuse(where.isEmpty() ? key : where + u'.' + key, int(k.source().begin.line),
                   QStringLiteral("unknown key (known here: %1)")
                       .arg(known.join(QStringLiteral(", "))));
    }
}

// The reference points into the parsed tree, a local of readLogConfig, so it must not be kept in a
// result; the entries copy what they need.
const toml::table& tableAt(const toml::node& n, const QString& key) {
    const toml::table* t = n.as_table();
    if (!t) refuse(key, lineOf(n), QStringLiteral("must be a table"));
    return *t;
}

// The fallback stands in only for an absent key. A key set to "" comes back empty, so callers that
// cannot use an empty text must test for it themselves.
QString stringAt(const toml::table& t, const char* name, const QString& where, QString fallback,
                 bool required = false) {
    const QString key = where.isEmpty() ? QString::fromLatin1(name) : where + u'.' + name;
    const toml::node* n = t.get(name);
    if (!n) {
        if (required) refuse(key, lineOf(t), QStringLiteral("is required"));
        return fallback;
    }
    const auto v = n->value<std::string>();
    if (!n->is_string() || !v) refuse(key, lineOf(*n), QStringLiteral("must be a string"));
    return QString::fromStdString(*v);
}

// Nothing means the key is absent, and the caller then keeps its default or refuses. Both bounds
// are inclusive. Callers cast the result to int, so `high` has to fit one.
std::optional<std::int64_t> intAt(const toml::table& t, const char* name, const QString& where,
                                  std::int64_t low, std::int64_t high) {
    const QString key = where + u'.' + name;
    const toml::node* n = t.get(name);
    if (!n) return std::nullopt;
    // The type is tested first because value() also converts, for example 2.0 to 2. After this
    // test the value is there and can be dereferenced.
    if (!n->is_integer()) refuse(key, lineOf(*n), QStringLiteral("must be a whole number"));
    const std::int64_t v = *n->value<std::int64_t>();
    if (v < low || v > high)
        refuse(key, lineOf(*n),
               QStringLiteral("%1 is out of range %2..%3").arg(v).arg(low).arg(high));
    return v;
}

bool boolAt(const toml::table& t, const char* name, const QString& where, bool fallback) {
    const toml::node* n = t.get(name);
    if (!n) return fallback;
    if (!n->is_boolean())
        refuse(where + u'.' + name, lineOf(*n), QStringLiteral("must be true or false"));
    return *n->value<bool>();
}

const toml::array& tablesAt(const toml::node& n, const QString& key) {
    const toml::array* a = n.as_array();
    // is_array_of_tables() is false for an empty array too, so "meter = []" is refused here and a
    // list that passes has at least one entry.
    if (!a || !a->is_array_of_tables())
        refuse(key, lineOf(n), QStringLiteral("must be an array of tables ([[%1]])").arg(key));
    return *a;
}

// A quantity key of the record: lower-case letters, digits and '_'.
bool isQuantityKey(const QString& key) {
    static const QRegularExpression re(QStringLiteral("^[a-z][a-z0-9_]*$"));
    return re.match(key).hasMatch();
}

// Starts from the defaults of MeterEntry and overwrites only what the table gives: a meter with
// just an address keeps its 1000 ms period. `where` is the dotted position, such as
// line[1].meter[2], and begins each key an error names.
MeterEntry readMeter(const toml::node& node, const QString& where) {
    const toml::table& t = tableAt(node, where);
    onlyKnown(t, where,
              {QStringLiteral("address"), QStringLiteral("name"), QStringLiteral("period"),
               QStringLiteral("quantities")});
    MeterEntry m;
    m.sourceLine = lineOf(t);
    const auto address = intAt(t, "address", where, 1, 247);
    if (!address)
        refuse(where + QStringLiteral(".address"), m.sourceLine, QStringLiteral("is required"));
    m.address = int(*address);
    m.name = stringAt(t, "name", where, {});
    if (const toml::node* p = t.get("period")) {
        const auto text = p->value<std::string>();
        // "0s" gives a present 0, which passes the test below; an unquoted number or a bad text
        // gives nothing and is refused.
        const auto ms =
            text && p->is_string() ? parseDuration(QString::fromStdString(*text)) : std::nullopt;
        if (!ms)
            refuse(
                where + QStringLiteral(".period"), lineOf(*p),
                QStringLiteral("must be a duration such as \"1s\", \"500ms\", \"2m\" or \"0s\""));
        m.periodMs = *ms;
    }
    if (const toml::node* q = t.get("quantities")) {
        const toml::array* a = q->as_array();
        const QString key = where + QStringLiteral(".quantities");
        if (!a) refuse(key, lineOf(*q), QStringLiteral("must be a list of quantity names"));
        for (const toml::node& e : *a) {
            const auto s = e.value<std::string>();
            // Only the form of the name is checked: "kw_total" passes, "kW" and "" do not. Whether
            // such a quantity exists is not looked up here.
            if (!e.is_string() || !s || !isQuantityKey(QString::fromStdString(*s)))
                refuse(key, lineOf(e),
                       QStringLiteral("must be a list of quantity names such as \"kw_total\""));
            m.quantities << QString::fromStdString(*s);
        }
    }
    return m;
}

LineEntry readLine(const toml::node& node, const QString& where) {
    const toml::table& t = tableAt(node, where);
    onlyKnown(t, where,
              {QStringLiteral("port"), QStringLiteral("baud"), QStringLiteral("stop_bits"),
               QStringLiteral("timeout"), QStringLiteral("retries"), QStringLiteral("meter")});
    LineEntry l;
    l.sourceLine = lineOf(t);
    const toml::node* port = t.get("port");
    const QString portKey = where + QStringLiteral(".port");
    if (!port) refuse(portKey, l.sourceLine, QStringLiteral("is required"));
    // The type of the value chooses the field: port = 3 sets portNumber, a string sets device. One
    // of the two is set, never both, and label() depends on that.
    if (port->is_integer()) {
        l.portNumber = int(*intAt(t, "port", where, kPortNumberFirst, kPortNumberLast));
    } else if (port->is_string()) {
        l.device = QString::fromStdString(*port->value<std::string>());
        // An empty device means that portNumber names the port, so letting "" through would make
        // this line "port 0".
        if (l.device.isEmpty()) refuse(portKey, lineOf(*port), QStringLiteral("must not be empty"));
    } else {
        refuse(portKey, lineOf(*port),
               QStringLiteral("must be a device path or a port number 1..16"));
    }
    // This range only makes sure that the cast to int fits; isLineSpeed decides which speeds are
    // taken.
    if (const auto baud = intAt(t, "baud", where, 1, 1000000)) {
        if (!isLineSpeed(int(*baud)))
            refuse(where + QStringLiteral(".baud"), lineOf(*t.get("baud")),
                   QStringLiteral("the meter talks at %1 baud, not %2")
                       .arg(baudRateChoices())
                       .arg(*baud));
        l.baud = int(*baud);
    }
    if (const auto stop = intAt(t, "stop_bits", where, kStopBitsFirst, kStopBitsLast))
        l.stopBits = int(*stop);
    // The console's --timeout and --retries, for every request of the line.
    if (const toml::node* n = t.get("timeout")) {
        const auto text = n->value<std::string>();
        const auto ms =
            text && n->is_string() ? parseDuration(QString::fromStdString(*text)) : std::nullopt;
        // parseDuration takes anything from 0 to a day, so the narrower range of a timeout is
        // tested here: "0s" and "2m" are good durations but are refused as timeouts.
        if (!ms || *ms < kTimeoutMsFirst || *ms > kTimeoutMsLast)
            refuse(where + QStringLiteral(".timeout"), lineOf(*n),
                   QStringLiteral("must be a duration from \"10ms\" to \"60s\" such as \"2s\""));
        l.timeoutMs = *ms;
    }
    if (const auto retries = intAt(t, "retries", where, kAttemptsFirst, kAttemptsLast)) {
        // The number is stored as the count of requests in all, so retries = 3 gives attempts = 3.
        // Writing retries = 5, the default count, still differs from leaving the key out, because
        // it also turns on retryExceptions.
        l.attempts = int(*retries);
        l.retryExceptions = true; // as --retries: an exception reply is tried again too
    }
    const toml::node* meters = t.get("meter");
    if (!meters)
        refuse(where + QStringLiteral(".meter"), l.sourceLine,
               QStringLiteral("a line needs at least one [[line.meter]]"));
    const toml::array& list = tablesAt(*meters, where + QStringLiteral(".meter"));
    // Addresses must be unique within one line only. The set is new for each line, so two lines
    // may both have a meter 1.
    QSet<int> seen;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const QString key = where + QStringLiteral(".meter[%1]").arg(i + 1);
        MeterEntry m = readMeter(*list.get(i), key);
        if (seen.contains(m.address))
            refuse(key + QStringLiteral(".address"), m.sourceLine,
                   QStringLiteral("address %1 is already used by another meter of this line")
                       .arg(m.address));
        seen.insert(m.address);
        l.meters << m;
    }
    return l;
}

// host:port with a port 1..65535.
void readListen(const QString& text, const QString& key, int line, PrometheusEntry& p) {
    // The last colon splits host from port, so "[::1]:9108" gives "[::1]" and 9108, and the
    // brackets are then taken off. With no colon, or nothing before it, `ok` stays false and the
    // text is refused.
    const int colon = text.lastIndexOf(u':');
    bool ok = false;
    const int port = colon > 0 ? text.mid(colon + 1).toInt(&ok) : 0;
    if (!ok || port < 1 || port > 65535)
        refuse(key, line, QStringLiteral("must be host:port, e.g. \"127.0.0.1:9108\""));
    p.host = text.left(colon);
    if (p.host.startsWith(u'[') && p.host.endsWith(u']')) p.host = p.host.mid(1, p.host.size() - 2);
    p.port = port;
}

// `schemes` must not be empty, since the message takes its first entry as the example. QUrl
// lower-cases the scheme, so the list needs lower-case names only.
void checkUrl(const QString& url, const QString& key, int line, const QStringList& schemes) {
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || !schemes.contains(u.scheme()) || u.host().isEmpty())
        refuse(key, line,
               QStringLiteral("must be a URL such as %1://127.0.0.1").arg(schemes.first()));
}

LogConfig readRoot(const toml::table& root) {
    onlyKnown(root, {},
              {QStringLiteral("line"), QStringLiteral("mqtt"), QStringLiteral("prometheus"),
               QStringLiteral("influxdb"), QStringLiteral("files"), QStringLiteral("spool")});
    LogConfig c;
    const toml::node* lines = root.get("line");
    if (!lines)
        refuse(QStringLiteral("line"), 0, QStringLiteral("the file needs at least one [[line]]"));
    const toml::array& list = tablesAt(*lines, QStringLiteral("line"));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const QString key = QStringLiteral("line[%1]").arg(i + 1);
        LineEntry l = readLine(*list.get(i), key);
        // The label stands for the port, so two lines with port = 3 are both "port 3" and the
        // second is refused, with the line number of the first in the message.
        for (const LineEntry& other : c.lines)
            if (other.label() == l.label())
                refuse(key + QStringLiteral(".port"), l.sourceLine,
                       QStringLiteral("%1 is already the port of the line at line %2")
                           .arg(l.label())
                           .arg(other.sourceLine));
        c.lines << l;
    }
    if (const toml::node* n = root.get("mqtt")) {
        const QString w = QStringLiteral("mqtt");
        const toml::table& t = tableAt(*n, w);
        onlyKnown(t, w,
                  {QStringLiteral("url"), QStringLiteral("prefix"),
                   QStringLiteral("home_assistant"), QStringLiteral("discovery_prefix"),
                   QStringLiteral("user"), QStringLiteral("password"), QStringLiteral("ca_file"),
                   QStringLiteral("client_id")});
        MqttEntry m;
        m.url = stringAt(t, "url", w, {}, true);
        checkUrl(m.url, w + QStringLiteral(".url"), lineOf(*t.get("url")),
                 {QStringLiteral("mqtt"), QStringLiteral("mqtts"), QStringLiteral("tcp"),
                  QStringLiteral("ssl")});
        // The entry's own default is the fallback, which keeps the defaults in the header alone.
        // An explicit "" replaces it and is refused by the next test.
        m.prefix = stringAt(t, "prefix", w, m.prefix);
        if (m.prefix.isEmpty() || m.prefix.contains(u'#') || m.prefix.contains(u'+'))
            refuse(w + QStringLiteral(".prefix"), lineOf(t),
                   QStringLiteral("must be a topic without # or +"));
        m.homeAssistant = boolAt(t, "home_assistant", w, false);
        m.discoveryPrefix = stringAt(t, "discovery_prefix", w, m.discoveryPrefix);
        m.user = stringAt(t, "user", w, {});
        m.password = stringAt(t, "password", w, {});
        m.caFile = stringAt(t, "ca_file", w, {});
        m.clientId = stringAt(t, "client_id", w, {});
        c.mqtt = m;
    }
    if (const toml::node* n = root.get("prometheus")) {
        const QString w = QStringLiteral("prometheus");
        const toml::table& t = tableAt(*n, w);
        onlyKnown(t, w, {QStringLiteral("listen")});
        PrometheusEntry p;
        if (const toml::node* l = t.get("listen"))
            readListen(stringAt(t, "listen", w, {}), w + QStringLiteral(".listen"), lineOf(*l), p);
        c.prometheus = p;
    }
    if (const toml::node* n = root.get("influxdb")) {
        const QString w = QStringLiteral("influxdb");
        const toml::table& t = tableAt(*n, w);
        onlyKnown(t, w,
                  {QStringLiteral("url"), QStringLiteral("database"), QStringLiteral("org"),
                   QStringLiteral("bucket"), QStringLiteral("token"), QStringLiteral("batch")});
        InfluxEntry e;
        e.url = stringAt(t, "url", w, {}, true);
        checkUrl(e.url, w + QStringLiteral(".url"), lineOf(*t.get("url")),
                 {QStringLiteral("http"), QStringLiteral("https")});
        e.database = stringAt(t, "database", w, {});
        e.org = stringAt(t, "org", w, {});
        e.bucket = stringAt(t, "bucket", w, {});
        e.token = stringAt(t, "token", w, {});
        if (const auto b = intAt(t, "batch", w, 1, 100000)) e.batch = int(*b);
        // The two sides are equal when both keys are given or neither is, so exactly one of
        // database and bucket gets past this.
        if (e.database.isEmpty() == e.bucket.isEmpty())
            refuse(w, lineOf(t),
                   QStringLiteral("give either database (v1) or org, bucket and token (v2)"));
        if (e.v2() && (e.org.isEmpty() || e.token.isEmpty()))
            refuse(w + (e.org.isEmpty() ? QStringLiteral(".org") : QStringLiteral(".token")),
                   lineOf(t), QStringLiteral("is required with bucket"));
        c.influxdb = e;
    }
    if (const toml::node* n = root.get("files")) {
        const QString w = QStringLiteral("files");
        const toml::table& t = tableAt(*n, w);
        onlyKnown(t, w, {QStringLiteral("directory"), QStringLiteral("format")});
        FilesEntry f;
        f.directory = stringAt(t, "directory", w, {}, true);
        const QString format = stringAt(t, "format", w, QStringLiteral("line_protocol"));
        if (format == QStringLiteral("csv"))
            f.format = FileFormat::Csv;
        else if (format != QStringLiteral("line_protocol"))
            refuse(w + QStringLiteral(".format"), lineOf(*t.get("format")),
                   QStringLiteral("must be \"line_protocol\" or \"csv\""));
        c.files = f;
    }
    if (const toml::node* n = root.get("spool")) {
        const QString w = QStringLiteral("spool");
        const toml::table& t = tableAt(*n, w);
        onlyKnown(t, w, {QStringLiteral("path"), QStringLiteral("max_mb")});
        c.spool.path = stringAt(t, "path", w, c.spool.path);
        if (c.spool.path.isEmpty())
            refuse(w + QStringLiteral(".path"), lineOf(t), QStringLiteral("must not be empty"));
        // Whole megabytes, or a fraction for a small device (at least 0.01).
        if (const toml::node* m = t.get("max_mb")) {
            const std::optional<double> mb = m->value<double>();
            if (!mb || !(m->is_integer() || m->is_floating_point()))
                refuse(w + QStringLiteral(".max_mb"), lineOf(*m),
                       QStringLiteral("must be a number"));
            // Written as a negated range so that NaN, which TOML can spell, is refused as well:
            // its comparisons are false.
            if (!(*mb >= 0.01 && *mb <= 1024.0 * 1024))
                refuse(w + QStringLiteral(".max_mb"), lineOf(*m),
                       QStringLiteral("%1 is out of range 0.01..1048576").arg(*mb));
            // The cast drops the fraction of a byte: 0.01 gives 10485 and 64 gives 67108864.
            c.spool.maxBytes = std::int64_t(*mb * 1024 * 1024);
        }
    }
    return c;
}

} // namespace

QString LineEntry::label() const {
    return device.isEmpty() ? QStringLiteral("port %1").arg(portNumber) : device;
}

QString ConfigError::text() const {
    QString out;
    if (line > 0) out += QStringLiteral("line %1: ").arg(line);
    if (!key.isEmpty()) out += key + QStringLiteral(": ");
    return out + message;
}

std::optional<int> parseDuration(const QString& text) {
    // Whole numbers with a lower-case unit and no gap, so "1.5s", "-1s" and "1 s" give nothing.
    // Seven digits times the 3600000 of an hour stay far inside 64 bits.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,7})(ms|s|m|h)$"));
    const auto match = re.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    const qint64 n = match.captured(1).toLongLong();
    const QString unit = match.captured(2);
    const qint64 scale = unit == QStringLiteral("ms")  ? 1
                         : unit == QStringLiteral("s") ? 1000
                         : unit == QStringLiteral("m") ? 60000
                                                       : 3600000;
    const qint64 ms = n * scale;
    // The limit also makes the cast fit: "24h" is 86400000 and passes, "25h" gives nothing.
    if (ms > 24LL * 3600 * 1000) return std::nullopt; // a day at most
    return int(ms);
}

ConfigResult readLogConfig(QByteArrayView bytes) {
    ConfigResult r;
    if (bytes.contains('\0')) {
        r.error = {{}, 0, QStringLiteral("the file holds a NUL byte: not a text file")};
        return r;
    }
    try {
        const toml::table root =
            toml::parse(std::string_view(bytes.data(), std::size_t(bytes.size())));
        // Assigned only once readRoot has returned, so a set `config` means success and an empty
        // one means that `error` holds the reason.
        r.config = readRoot(root);
    } catch (const toml::parse_error& e) {
        r.error = {{}, int(e.source().begin.line), str(e.description())};
    } catch (const Refusal& refusal) {
        r.error = refusal.error;
    }
    return r;
}

} // namespace kv::logger
