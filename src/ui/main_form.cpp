#include "ui/main_form.h"
#include "ui/picking_combo_box.h"

#include "ui/box_text.h"
#include "ui/lockable_combo_box.h"
#include "ui/message_presenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace kv {

MainForm::MainForm(Services services, QWidget* parent)
    : QWidget(parent),
      link_(services.port, services.clock, services.pump, Is_On_Line,
            ModbusLink::Hooks{[this](const QString& text) { setText6As(text, MessageKind::Link); },
                              [this] { giveUp(); }}),
      poll_(link_, Is_On_Line, Meter_Address, flags, Display_Item_Refresh, *this,
            QLocale::system().decimalPoint().at(0)),
      lpDownload_(link_, Meter_Address, *this, services.files ? *services.files : ownFiles_,
                  services.programDir.isEmpty() ? QCoreApplication::applicationDirPath()
                                                : services.programDir),
      lpHomePlace_(services.lpHomePlace), port_(services.port),
      messageTap_(services.messages,
                  [this](const QString& text, MessageKind kind) { emit messageShown(text, kind); }),
      messages_(messageTap_),
      now_(services.now ? services.now : [] { return QDateTime::currentDateTime(); }) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Tarvix KV-4870 setting V1.0"));
    createControls();
    connectHandlers();
    Form_Load();
}

MainForm::~MainForm() = default;

void MainForm::setText6As(const QString& text, MessageKind kind) {
    showText(lpRead_.Text6, text);
    if (!text.isEmpty()) emit messageShown(text, kind);
}

void MainForm::connectHandlers() {
    const auto onSelect = [this](QComboBox* list, void (MainForm::*handler)()) {
        connect(list, &QComboBox::currentIndexChanged, this, handler);
    };
    onSelect(top_.Combo_CommPort, &MainForm::Combo_CommPort_Click);
    onSelect(top_.Combo_BaudRate_Sel, &MainForm::Combo_BaudRate_Sel_Click);
    onSelect(top_.Combo_StopBit, &MainForm::Combo_StopBit_Click);
    onSelect(top_.Combo_Modbus_add_sel, &MainForm::Combo_Modbus_add_sel_Click);
    onSelect(lpRead_.Combo_LP_Read_Group_Sel, &MainForm::Combo_LP_Read_Group_Sel_Click);
    // Picking an entry, not typing or filling the list, runs the start/stop rule.
    connect(lpRead_.Combo_LP_Start_No, &PickingComboBox::picked, this,
            &MainForm::Combo_LP_Start_No_Click);
    connect(lpRead_.Combo_LP_Stop_No, &PickingComboBox::picked, this,
            &MainForm::Combo_LP_Stop_No_Click);
    onSelect(lpInternal_.Combo_LP_Read_Group_Sel1, &MainForm::Combo_LP_Read_Group_Sel1_Click);
    onFocusLost(top_.Combo_Modbus_add_sel, &MainForm::Combo_Modbus_add_sel_Validate);
    onFocusLost(meterSetting_.Combo_Modbus_add, &MainForm::Combo_Modbus_add_Validate);

    connect(top_.On_Line, &QPushButton::clicked, this, &MainForm::On_Line_Click);
    connect(meterSetting_.cmdDisplayindex, &QPushButton::clicked, this,
            &MainForm::cmdDisplayindex_Click);
    connect(lpSetting_.cmdLPindexon, &QPushButton::clicked, this, &MainForm::cmdLPindexon_Click);
    connect(Timer1Sec, &QTimer::timeout, this, &MainForm::Timer1Sec_Timer);
    connect(Timer_RS_Lpf, &QTimer::timeout, this, &MainForm::Timer_RS_Lpf_Timer);
    onFocusLost(lpRead_.Combo_LP_Start_No, &MainForm::Combo_LP_Start_No_Validate);
    onFocusLost(lpRead_.Combo_LP_Stop_No, &MainForm::Combo_LP_Stop_No_Validate);
    connect(lpRead_.Command8, &QPushButton::clicked, this, &MainForm::Command8_Click);
    connectSettingHandlers();
}

void MainForm::fillList(QComboBox* list, const QStringList& entries) {
    const QSignalBlocker quiet(list);
    const QString typed = list->isEditable() ? list->currentText() : QString();
    list->clear();
    list->addItems(entries);
    list->setCurrentIndex(-1);
    if (list->isEditable()) list->setEditText(typed);
}

void MainForm::setButtonBackColor(QPushButton* button, const QColor& color) {
    button->setProperty("backColor", color);
    // A flat face, so the colour shows fully, also while the button is disabled.
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid "
                                         "#808080; border-radius: 2px; }")
                              .arg(color.name()));
}

void MainForm::setBackColor(QWidget* box, const QColor& color) {
    box->setProperty("backColor", color);
    box->setStyleSheet(QStringLiteral("%1 { background-color: %2; }")
                           .arg(QLatin1String(box->metaObject()->className()), color.name()));
}

QColor MainForm::backColor(const QWidget* widget) {
    return widget->property("backColor").value<QColor>();
}

void MainForm::onFocusLost(QWidget* box, void (MainForm::*handler)()) {
    focusHandlers_.insert(box, handler);
    box->installEventFilter(this);
    if (auto* list = qobject_cast<QComboBox*>(box); list && list->lineEdit()) {
        focusHandlers_.insert(list->lineEdit(), handler);
        list->lineEdit()->installEventFilter(this);
    }
}

bool MainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && watched == stalePress_) {
        stalePress_ = nullptr;
        return true; // its release went to the error box: no half press
    }
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        const auto found = focusHandlers_.constFind(watched);
        // The box's own list popping up, or another window taking the
        // activation, is no leaving of the box.
        if (found != focusHandlers_.cend() && reason != Qt::PopupFocusReason &&
            reason != Qt::ActiveWindowFocusReason) {
            QWidget* box = qobject_cast<QWidget*>(watched);
            QWidget* owner =
                box && qobject_cast<QComboBox*>(box->parentWidget()) ? box->parentWidget() : box;
            QWidget* next = QApplication::focusWidget();
            // One validation per leaving, whichever of box and edit field hears it.
            if (!(next && owner && (next == owner || owner->isAncestorOf(next)))) {
                (this->*found.value())();
                ignorePressAfterBox(reason, next);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainForm::ignorePressAfterBox(Qt::FocusReason reason, QWidget* next) {
    // A mouse press moved the focus, and the check opened a box that takes
    // the press's release: the press is still on its way to the button, which
    // would stay drawn pressed without ever being released.
    if (reason != Qt::MouseFocusReason || !qobject_cast<QAbstractButton*>(next) ||
        !QApplication::activeModalWidget())
        return;
    stalePress_ = next;
    next->installEventFilter(this);
    // Should the press not come after all, the next real one is not lost.
    QTimer::singleShot(0, this, [this] { stalePress_ = nullptr; });
}

void MainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (firstShown_) return;
    firstShown_ = true;
    alignPagesToTabControl(SSTab1);
    alignPagesToTabControl(SSTab2);
    // The window the form sits in (itself, or the program's main window) is
    // centred on the screen.
    QWidget* top = window();
    if (QScreen* s = top->screen()) {
        QRect frame = top->frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        top->move(frame.topLeft());
    }
}

void MainForm::closeEvent(QCloseEvent* event) {
    Timer1Sec->stop();
    Timer_RS_Lpf->stop();
    // A transaction waiting inside an event wait sees the tool off line and the
    // port closed and returns without sending anything more.
    Is_On_Line = false;
    port_.setPortOpen(false);
    event->accept();
    QCoreApplication::exit(0);
}

void MainForm::cmdDisplayindex_Click() {
    toggleItemList(txtDisplayIndex, meterSetting_.cmdDisplayindex);
}

void MainForm::cmdLPindexon_Click() {
    toggleItemList(txtLPindex, lpSetting_.cmdLPindexon);
}

void MainForm::toggleItemList(QPlainTextEdit* list, QPushButton* button) {
    if (list->isVisibleTo(this)) {
        list->hide();
        button->setText(QStringLiteral("Open Data Item List"));
    } else {
        list->show();
        list->raise();
        button->setText(QStringLiteral("Close Data Item List"));
    }
}

} // namespace kv
