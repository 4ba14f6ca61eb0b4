#pragma once

#include "logger/log_record.h"

#include <QString>

namespace kv::logger {

// Where records go. Every call runs on the logger's (main) thread and
// returns at once: a sink that talks to a server queues what it cannot send.
class Sink {
  public:
    virtual ~Sink() = default;
    virtual QString name() const = 0;
    virtual void publish(const LogRecord& record) = 0;
    // A meter went on or off line.
    virtual void availability(const QString& line, int address, const QString& serial,
                              bool online) {
        (void)line, (void)address, (void)serial, (void)online;
    }
    // Before the process ends: what is open written out, "offline" published.
    virtual void close() {}
};

} // namespace kv::logger
