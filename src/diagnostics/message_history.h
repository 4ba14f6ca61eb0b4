#pragma once

#include "diagnostics/message_kind.h"

#include <QDateTime>
#include <QString>
#include <deque>

namespace kv {

struct LoggedMessage {
    QDateTime at; // the PC's local date and time
    MessageKind kind = MessageKind::Link;
    QString text;
    // A step of something long (the download's interval count): the next
    // step takes its place in the history instead of a row of its own.
    bool progress = false;
};

// The last `capacity` messages of a session, oldest first.
class MessageHistory {
  public:
    static constexpr int kDefaultCapacity = 10000;
    explicit MessageHistory(int capacity = kDefaultCapacity) : capacity_(capacity) {}

    // Appends; returns true when the oldest message had to go to make room.
    bool add(LoggedMessage message);
    // True when `message` is a progress step that replaces the newest
    // message, a step of the same kind, rather than coming after it.
    bool replacesNewest(const LoggedMessage& message) const;
    void replaceNewest(LoggedMessage message);
    int size() const { return static_cast<int>(messages_.size()); }
    int capacity() const { return capacity_; }
    const LoggedMessage& at(int i) const { return messages_[static_cast<std::size_t>(i)]; }
    void clear() { messages_.clear(); }

  private:
    int capacity_;
    std::deque<LoggedMessage> messages_;
};

// "2026-12-18 19:40:01.250<TAB>link<TAB>CRC Error", one message a line.
QString messageLine(const LoggedMessage& message);
QString messagesText(const MessageHistory& history);

} // namespace kv
