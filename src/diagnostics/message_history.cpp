/*
 * Keeps a bounded queue of messages and renders it as tab-separated text. A caller asks
 * replacesNewest() first and then picks replaceNewest() or add(); neither of those two checks the
 * progress rule itself.
 */
#include "diagnostics/message_history.h"

namespace kv {

bool MessageHistory::add(LoggedMessage message) {
    // A capacity of zero or less stores nothing and returns false.
    const bool full = capacity_ > 0 && size() >= capacity_;
    if (full) messages_.pop_front();
    if (capacity_ > 0) messages_.push_back(std::move(message));
    return full;
}

bool MessageHistory::replacesNewest(const LoggedMessage& message) const {
    return message.progress && !messages_.empty() && messages_.back().progress &&
           messages_.back().kind == message.kind;
}

void MessageHistory::replaceNewest(LoggedMessage message) {
    // With nothing to replace, the message goes through add() and so still obeys the capacity.
    if (messages_.empty())
        add(std::move(message));
    else
        messages_.back() = std::move(message);
}

QString messageLine(const LoggedMessage& message) {
    return message.at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) + u'\t' +
           messageKindName(message.kind) + u'\t' + message.text;
}

QString messagesText(const MessageHistory& history) {
    QString out;
    for (int i = 0; i < history.size(); ++i)
        out += messageLine(history.at(i)) + u'\n';
    return out;
}

} // namespace kv
