#pragma once

#include <QString>
#include <functional>

class QFileDialog;
class QWidget;

namespace kv {

// The path the operator chose and the name filter that was picked.
using FileChosen = std::function<void(const QString& path, const QString& filter)>;

// File dialogs shown without an event loop of their own: modal to the input
// of `parent`'s window, while the poll goes on behind them. `chosen` runs once
// the operator has chosen a file; Cancel calls nothing. `start` is a folder
// or a suggested file path. Saving over an existing file asks first, in a box
// of the same kind.
QFileDialog* askSaveFile(QWidget* parent, const QString& title, const QString& start,
                         const QString& filters, FileChosen chosen);
QFileDialog* askOpenFile(QWidget* parent, const QString& title, const QString& start,
                         const QString& filters, FileChosen chosen);

} // namespace kv
