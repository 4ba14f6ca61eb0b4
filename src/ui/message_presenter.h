#pragma once

#include "diagnostics/message_kind.h"

#include <QString>
#include <functional>

class QWidget;

namespace kv {

// Every message box and confirmation of the window goes through here, so a
// test can answer them without a modal loop.
//
// Boxes are modal to the operator's input, never to the poll: every call
// returns at once with the box on show, and an answer comes to its callback
// later. A box's own event loop entered from inside a poll pass's or a
// download step's wait would hold that pass up until the box closed.
class MessagePresenter {
  public:
    using Answer = std::function<void(bool yes)>;
    virtual ~MessagePresenter() = default;

    // An operator or port error: title "Error", critical icon, OK button.
    // `detail` (optional) is shown under the text, e.g. why a port did not open.
    virtual void error(QWidget* parent, const QString& text, const QString& detail = {}) = 0;
    // The same box, from a caller that knows what kind of message it is
    // (a recording file's error is no port's); the history keeps the kind.
    virtual void errorOfKind(MessageKind kind, QWidget* parent, const QString& text,
                             const QString& detail = {}) {
        (void)kind;
        error(parent, text, detail);
    }
    // A Yes/No question without icon; `answered(true)` for Yes.
    virtual void question(QWidget* parent, const QString& title, const QString& text,
                          Answer answered) = 0;
    // The Dialog_Clr_kWh confirmation; `answered(true)` when the operator pressed "YES".
    virtual void confirm(QWidget* parent, const QString& question, Answer answered) = 0;
};

} // namespace kv
