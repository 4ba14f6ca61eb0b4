#pragma once

#include "diagnostics/message_kind.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QSortFilterProxyModel;
class QTableView;

namespace kv {

class DiagnosticsHub;
class MessageHistory;

// The message history as rows: time, kind, text.
class MessageHistoryModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit MessageHistoryModel(DiagnosticsHub& hub, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

  private:
    const MessageHistory& history_;
};

// View > Message history: every message of the session with date, time and
// kind, all kinds or one; copy the selection (or every row shown) and save
// the whole history as text.
class MessageHistoryWindow final : public QWidget {
    Q_OBJECT
  public:
    explicit MessageHistoryWindow(DiagnosticsHub& hub, QWidget* parent = nullptr);

    QTableView* view() const { return view_; }
    // The rows shown, all kinds when empty.
    void showKind(std::optional<MessageKind> kind);
    // The selected rows, or all shown when none is selected, one message a line.
    QString selectedText() const;
    void copy() const;
    // Writes the whole history to `path`; on failure the window says why
    // and the history stays as it is.
    std::optional<QString> saveTo(const QString& path);

  private:
    DiagnosticsHub& hub_;
    MessageHistoryModel* model_;
    QSortFilterProxyModel* shown_;
    QComboBox* kinds_;
    QTableView* view_;
    QLabel* note_;
};

} // namespace kv
