#pragma once

#include "diagnostics/message_kind.h"

#include <QString>

class QWidget;

namespace kv {

// Every message box and confirmation of the window goes through here, so a
// test can answer them without a modal loop.
class MessagePresenter {
  public:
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
    // A Yes/No question without icon; true for Yes.
    virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;
    // The Dialog_Clr_kWh confirmation; true when the operator pressed "YES".
    virtual bool confirm(QWidget* parent, const QString& question) = 0;
};

} // namespace kv
