#pragma once

#include <QString>

namespace kv {

// Where a message the operator saw came from.
enum class MessageKind {
    Link,       // the line and the meter: retries, CRC and address errors, give-up
    InputCheck, // an entry the window refused, or a confirmation it asked for
    Download,   // Read and Save
    Port,       // opening, closing or losing the serial port
    File,       // a file the tool writes on its own (the trend recording)
};

// Every kind, in the order the history's filter offers them.
inline constexpr MessageKind kMessageKinds[] = {MessageKind::Link, MessageKind::InputCheck,
                                                MessageKind::Download, MessageKind::Port,
                                                MessageKind::File};

// "link", "input check", "download", "port", "file".
QString messageKindName(MessageKind kind);

} // namespace kv
