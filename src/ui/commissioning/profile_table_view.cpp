/*
 * Builds a table view over a ProfileTableModel, with a filter in between and a check box that
 * switches the filter. The view's indexes belong to the filter, so they need mapping to the source
 * before they are used on the model. `parent` owns the filter, the view and the check box.
 */
#include "ui/commissioning/profile_table_view.h"

#include "ui/commissioning/profile_table_model.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTableView>

namespace kv {

namespace {

class DifferencesOnly final : public QSortFilterProxyModel {
  public:
    DifferencesOnly(ProfileTableModel* model, QObject* parent)
        : QSortFilterProxyModel(parent), model_(model) {
        setSourceModel(model);
    }
    void setOn(bool on) {
        on_ = on;
        invalidateRowsFilter();
    }

  protected:
    bool filterAcceptsRow(int row, const QModelIndex&) const override {
        // `row` counts in the source model, so it indexes rows() directly. While the filter is off
        // each row passes.
        return !on_ || model_->rows()[std::size_t(row)].differs;
    }

  private:
    ProfileTableModel* model_;
    bool on_ = false;
};

} // namespace

ProfileTable makeProfileTable(QWidget* parent, ProfileTableModel* model, const QString& name,
                              const QString& accessibleName) {
    auto* proxy = new DifferencesOnly(model, parent);
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setAccessibleName(accessibleName);
    view->setModel(proxy);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* only = new QCheckBox(QObject::tr("O&nly differences"), parent);
    only->setObjectName(name + QStringLiteral("OnlyDifferences"));
    QObject::connect(only, &QCheckBox::toggled, proxy, &DifferencesOnly::setOn);
    // The differences move as the meter is read again.
    QObject::connect(model, &QAbstractItemModel::dataChanged, proxy,
                     [proxy] { proxy->invalidate(); });
    // Neither widget is in a layout yet; placing them is left to the caller.
    return {view, only};
}

} // namespace kv
