/*
 * Lists the session's messages, filtered by kind, and copies, saves or clears them. The model
 * holds no messages of its own: it reads the hub's history directly and turns the hub's signals
 * into row changes. Between model and view sits a filter proxy, so a row number in the view is not
 * a row number in the history and must be mapped back before use. The kind box drives showKind(),
 * which sets the proxy's filter. Copying follows the filter and the selection, while saving takes
 * the whole history.
 */
#include "ui/diagnostics/message_history_window.h"
#include "ui/file_choice.h"

#include "diagnostics/frame_export.h"
#include "ui/diagnostics/diagnostics_hub.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

namespace kv {

MessageHistoryModel::MessageHistoryModel(DiagnosticsHub& hub, QObject* parent)
    : QAbstractTableModel(parent), history_(hub.history()) {
    connect(&hub, &DiagnosticsHub::messageAdded, this, [this](const LoggedMessage&, bool dropped) {
        if (dropped) {
            // The history dropped its oldest row before adding the newest.
            beginRemoveRows({}, 0, 0);
            endRemoveRows();
        }
        // The message is already in the history, so its row is the last one: with 3 messages, row
        // 2. If the oldest was dropped, the removal has to be announced first; it moves the other
        // rows up by one and leaves the last place for the new one.
        const int row = history_.size() - 1;
        beginInsertRows({}, row, row);
        endInsertRows();
    });
    // The number of rows stays the same, so only the last row is announced as changed. The range
    // covers the kind column too, which lets the proxy test the row against the filter again.
    connect(&hub, &DiagnosticsHub::newestMessageReplaced, this, [this] {
        const int row = history_.size() - 1;
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(&hub, &DiagnosticsHub::historyCleared, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

// Asks the history each time instead of keeping a count, so the hub's signals must reach the model
// for the view to stay in step with it.
int MessageHistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : history_.size();
}

int MessageHistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant MessageHistoryModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= history_.size()) return {};
    const LoggedMessage& m = history_.at(index.row());
    switch (index.column()) {
    case 0:
        return m.at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    case 1:
        return messageKindName(m.kind);
    default:
        return m.text;
    }
}

QVariant MessageHistoryModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case 0:
        return tr("Time");
    case 1:
        return tr("Kind");
    default:
        return tr("Message");
    }
}

MessageHistoryWindow::MessageHistoryWindow(DiagnosticsHub& hub, QWidget* parent)
    : QWidget(parent), hub_(hub), model_(new MessageHistoryModel(hub, this)),
      shown_(new QSortFilterProxyModel(this)), kinds_(new QComboBox(this)),
      view_(new QTableView(this)), note_(new QLabel(this)) {
    setWindowTitle(tr("Message history"));
    setAccessibleName(tr("Message history"));
    shown_->setSourceModel(model_);
    // Column 1 is the kind. The proxy compares its displayed text, so the filter in showKind() has
    // to use the same messageKindName() as data() does.
    shown_->setFilterKeyColumn(1);
    kinds_->setObjectName(QStringLiteral("messageHistoryKind"));
    kinds_->setAccessibleName(tr("Kind of messages shown"));
    kinds_->addItem(tr("All kinds"));
    // Each kind is stored as the item's data, so an item's place in the box need not match the
    // enum's value. "All kinds" at index 0 has no data.
    for (MessageKind k : kMessageKinds)
        kinds_->addItem(messageKindName(k), int(k));
    // Index 0 is "All kinds" and -1 means no item is current; both take the filter away.
    connect(kinds_, &QComboBox::currentIndexChanged, this, [this](int i) {
        showKind(i <= 0 ? std::nullopt
                        : std::optional<MessageKind>(MessageKind(kinds_->itemData(i).toInt())));
    });
    auto* kindLabel = new QLabel(tr("&Kind:"), this);
    kindLabel->setBuddy(kinds_);
    view_->setObjectName(QStringLiteral("messageHistoryView"));
    view_->setAccessibleName(tr("Messages"));
    view_->setModel(shown_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->setColumnWidth(0, 170);
    view_->setColumnWidth(1, 80);
    note_->setObjectName(QStringLiteral("messageHistoryNote"));
    note_->setAccessibleDescription(tr("Save result"));
    note_->setWordWrap(true);

    auto* copy = new QPushButton(tr("&Copy"), this);
    copy->setObjectName(QStringLiteral("messageHistoryCopy"));
    auto* save = new QPushButton(tr("&Save as text…"), this);
    save->setObjectName(QStringLiteral("messageHistorySave"));
    auto* clear = new QPushButton(tr("C&lear"), this);
    clear->setObjectName(QStringLiteral("messageHistoryClear"));
    connect(copy, &QPushButton::clicked, this, &MessageHistoryWindow::copy);
    connect(clear, &QPushButton::clicked, this, [this] { hub_.clearHistory(); });
    connect(save, &QPushButton::clicked, this, [this] {
        askSaveFile(this, tr("Save messages"),
                    QDir::home().filePath(QStringLiteral("messages.txt")), tr("Text (*.txt)"),
                    [this](const QString& path, const QString&) { saveTo(path); });
    });
    // Listens to the proxy, not the model: a new message of a kind that is filtered out inserts no
    // row there and leaves the view where the user scrolled it.
    connect(shown_, &QAbstractItemModel::rowsInserted, view_, &QTableView::scrollToBottom);

    auto* filter = new QHBoxLayout;
    filter->addWidget(kindLabel);
    filter->addWidget(kinds_);
    filter->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(copy);
    buttons->addWidget(save);
    buttons->addWidget(clear);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(view_);
    layout->addWidget(note_);
    layout->addLayout(buttons);
    resize(700, 400);
}

// Keeps the box and the filter together, whether the call comes from the box or from other code.
// If the box shows another item, it is changed first, and its signal calls this method a second
// time. That inner call finds the box in agreement and sets the filter, so the outer one returns
// without doing so.
void MessageHistoryWindow::showKind(std::optional<MessageKind> kind) {
    const int item = kind ? kinds_->findData(int(*kind)) : 0;
    if (kinds_->currentIndex() != item) {
        kinds_->setCurrentIndex(item); // comes back here
        return;
    }
    // The kind's whole name, so that "port" does not also show "report".
    shown_->setFilterRegularExpression(
        kind ? QRegularExpression(QRegularExpression::anchoredPattern(
                   QRegularExpression::escape(messageKindName(*kind))))
             : QRegularExpression());
}

// Gathers rows of the proxy, maps them to rows of the history and sorts them, so the lines come
// out in the history's order and not in the order of selection: rows picked as 7, 2, 5 are written
// as 2, 5, 7. Every line ends with a newline, the last one too; with no rows shown the result is
// empty.
QString MessageHistoryWindow::selectedText() const {
    QModelIndexList rows = view_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        for (int r = 0; r < shown_->rowCount(); ++r)
            rows << shown_->index(r, 0);
    QList<int> numbers;
    for (const QModelIndex& i : rows)
        numbers << shown_->mapToSource(i).row();
    std::sort(numbers.begin(), numbers.end());
    QString out;
    for (int r : numbers)
        out += messageLine(hub_.history().at(r)) + u'\n';
    return out;
}

void MessageHistoryWindow::copy() const {
    QApplication::clipboard()->setText(selectedText());
}

// Ignores the filter and the selection. The result is empty on success and otherwise holds the
// error text that the note shows.
std::optional<QString> MessageHistoryWindow::saveTo(const QString& path) {
    const std::optional<QString> error = saveWholeFile(path, messagesText(hub_.history()).toUtf8());
    // The path is filled in last, so a "%1" within a file name is not taken for a place marker.
    note_->setText(error ? *error
                         : tr("Saved %1 messages to %2")
                               .arg(hub_.history().size())
                               .arg(QDir::toNativeSeparators(path)));
    return error;
}

} // namespace kv
