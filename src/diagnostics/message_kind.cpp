/*
 * Maps each message kind to its fixed lower-case label, with "link" as the fallback for a value
 * outside the enumerators, so the result is never empty.
 */
#include "diagnostics/message_kind.h"

namespace kv {

QString messageKindName(MessageKind kind) {
    switch (kind) {
    case MessageKind::Link:
        return QStringLiteral("link");
    case MessageKind::InputCheck:
        return QStringLiteral("input check");
    case MessageKind::Download:
        return QStringLiteral("download");
    case MessageKind::Port:
        return QStringLiteral("port");
    case MessageKind::File:
        return QStringLiteral("file");
    }
    return QStringLiteral("link");
}

} // namespace kv
