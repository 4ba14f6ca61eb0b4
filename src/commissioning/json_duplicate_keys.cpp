/*
 * Walks the JSON text once and keeps a stack of the objects and arrays open at that point, each
 * with its path and the keys seen so far. A string followed by a colon is decoded and looked up in
 * the innermost object, and the first hit ends the scan. Paths are fixed when a container opens,
 * so a repeat only has to add its own key.
 */
#include "commissioning/json_duplicate_keys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QSet>

namespace kv {

namespace {

struct Container {
    bool object = false;
    QString path;
    QSet<QString> keys;
    int index = 0; // the element an array is at
};

// A key as JSON means it, escapes (\u0052) undone.
QString decodedKey(QByteArrayView quoted) {
    // QJsonDocument wants an array or object at the root, so the bare string goes in as the one
    // element of an array.
    QByteArray wrapped = "[";
    wrapped.append(quoted.data(), quoted.size());
    wrapped.append(']');
    return QJsonDocument::fromJson(wrapped).array().at(0).toString();
}

// An empty name still names a place in the file.
QString childPath(const QString& parent, const QString& key) {
    const QString name = key.isEmpty() ? QStringLiteral("\"\"") : key;
    return parent.isEmpty() ? name : parent + u'.' + name;
}

} // namespace

std::optional<QString> firstDuplicateKey(QByteArrayView json) {
    QList<Container> stack;
    QString lastKey; // the key whose value comes next, in an object
    const qsizetype n = json.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = json[i];
        if (c == '"') {
            const qsizetype start = i;
            // A backslash takes the next character with it, so \" does not end the string. i stops
            // on the closing quote, and brackets or commas inside strings are never seen by the
            // branches below.
            for (++i; i < n && json[i] != '"'; ++i)
                if (json[i] == '\\') ++i;
            qsizetype j = i + 1;
            while (j < n &&
                   (json[j] == ' ' || json[j] == '\t' || json[j] == '\n' || json[j] == '\r'))
                ++j;
            if (j < n && json[j] == ':' && !stack.isEmpty() && stack.last().object) {
                const QString key = decodedKey(json.sliced(start, i + 1 - start));
                Container& here = stack.last();
                // In {"a":[{"b":1,"b":2}]} the array opens as "a", its element as "a[0]", and the
                // second b returns "a[0].b".
                if (here.keys.contains(key)) return childPath(here.path, key);
                here.keys.insert(key);
                lastKey = key;
            }
        } else if (c == '{' || c == '[') {
            QString path;
            if (!stack.isEmpty())
                path = stack.last().object
                           ? childPath(stack.last().path, lastKey)
                           : stack.last().path + QStringLiteral("[%1]").arg(stack.last().index);
            stack.append({c == '{', path, {}, 0});
        } else if (c == '}' || c == ']') {
            if (!stack.isEmpty()) stack.removeLast();
        } else if (c == ',' && !stack.isEmpty() && !stack.last().object) {
            // Only arrays count commas; in an object lastKey already names the place.
            ++stack.last().index;
        }
    }
    return std::nullopt;
}

} // namespace kv
