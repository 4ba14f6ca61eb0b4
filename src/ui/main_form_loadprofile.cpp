// Load-profile lists of the window (the group selectors and the interval
// range) and the Read and Save download's view of the window.
#include "loadprofile/lp_interval_lists.h"
#include "ui/main_form.h"
#include "ui/message_presenter.h"
#include "ui/picking_combo_box.h"
#include "ui/window_lists.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTimer>

namespace kv {

namespace {
// `group` must be 0 or 1. The index is not checked, and a negative value would turn into a huge
// one in the cast.
QLineEdit* validBox(const std::array<QLineEdit*, 2>& boxes, int group) {
    return boxes[static_cast<std::size_t>(group)];
}
} // namespace

// Depending on the group's valid-interval text, a default may be supplied. Box and LP_Listed_Count
// are then changed together, because the next Refresh_LP_Interval_Lists() compares the two.
// Without a default, both stay as they are.
void MainForm::Combo_LP_Read_Group_Sel_Click() {
    const int g = lpGroupFromListIndex(lpRead_.Combo_LP_Read_Group_Sel->currentIndex());
    if (const std::optional<LpGroupDefault> d =
            lpGroupSelectDefault(validBox(lpRead_.Text_Valid_int_num, g)->text())) {
        validBox(lpRead_.Text_Valid_int_num, g)->setText(d->validText);
        LP_Listed_Count = d->listedCount;
    }
}

void MainForm::Refresh_LP_Interval_Lists() {
    // The group is taken from the selector's text here, while the click and validate handlers take
    // it from the list index.
    const int g = lpGroupFromSelectorText(lpRead_.Combo_LP_Read_Group_Sel->currentText());
    const std::optional<LpListRefresh> plan =
        planIntervalListRefresh(validBox(lpRead_.Text_Valid_int_num, g)->text(), LP_Listed_Count);
    // No plan means nothing to do: entries, count and enabled state are left untouched.
    if (!plan) return;
    for (QComboBox* list : {lpRead_.Combo_LP_Start_No, lpRead_.Combo_LP_Stop_No}) {
        if (plan->disableWhile) list->setEnabled(false);
        if (plan->rebuild || !plan->items.isEmpty()) {
            // Clearing or filling an empty list would change the typed text and
            // fire the pick rule; the lists only change their entries here.
            const QSignalBlocker quiet(list);
            // Both are saved before clear(), which empties the typed text as well as the entries.
            const QString text = list->currentText();
            const int index = list->currentIndex();
            if (plan->rebuild) list->clear();
            list->addItems(plan->items); // one batch, also for 65535 intervals
            // Adding to an empty list selects its first entry, so the old index is put back after
            // an append. After a rebuild it would refer to other entries and is dropped. Selecting
            // an entry also overwrites the typed text, which is why that is restored last.
            if (!plan->rebuild) list->setCurrentIndex(index);
            list->setEditText(text);
        }
        // The blocker's scope has ended, so this change of text does send its signals.
        if (plan->textsToOne) list->setEditText(QStringLiteral("1"));
    }
    // Stored after the loop, since both lists are filled from the same plan, and it becomes the
    // starting point of the next refresh.
    LP_Listed_Count = plan->listedCount;
    lpRead_.Combo_LP_Start_No->setEnabled(true);
    lpRead_.Combo_LP_Stop_No->setEnabled(true);
}

// Start is not altered by this rule. Stop gets a new text if the pair calls for one, and its
// selected entry does not change.
void MainForm::Combo_LP_Start_No_Click() {
    if (const std::optional<QString> stop = lpStopTextAfterPick(
            lpRead_.Combo_LP_Start_No->currentText(), lpRead_.Combo_LP_Stop_No->currentText()))
        lpRead_.Combo_LP_Stop_No->setEditText(*stop);
}

void MainForm::Combo_LP_Stop_No_Click() {
    // A pick in either list applies the same rule, so picking a Stop number can also end with a
    // corrected Stop text.
    Combo_LP_Start_No_Click();
}

// Accepted text is left as typed. Refused text is replaced after the message call with the value
// supplied by the refusal.
void MainForm::validateIntervalBox(QComboBox* box) {
    const int g = lpGroupFromListIndex(lpRead_.Combo_LP_Read_Group_Sel->currentIndex());
    if (const std::optional<LpIntervalRefusal> refused = lpValidateIntervalText(
            box->currentText(), validBox(lpRead_.Text_Valid_int_num, g)->text())) {
        messages_.error(this, refused->message);
        box->setEditText(refused->newText);
    }
}

void MainForm::Combo_LP_Start_No_Validate() {
    validateIntervalBox(lpRead_.Combo_LP_Start_No);
}

void MainForm::Combo_LP_Stop_No_Validate() {
    validateIntervalBox(lpRead_.Combo_LP_Stop_No);
}

void MainForm::Combo_LP_Read_Group_Sel1_Click() {
    const int g = lpGroupFromListIndex(lpInternal_.Combo_LP_Read_Group_Sel1->currentIndex());
    // The stored count is both input and result, kept separately for the two groups. A negative
    // selectIndex leaves the selection as fillList() left it.
    const LpBeginLists lists = lpBeginLists(LP_Begin_Count[static_cast<std::size_t>(g)]);
    LP_Begin_Count[static_cast<std::size_t>(g)] = lists.beginCount;
    for (QComboBox* list : {lpInternal_.Combo4, lpInternal_.Combo2}) {
        fillList(list, lists.items);
        if (lists.selectIndex >= 0) list->setCurrentIndex(lists.selectIndex);
    }
}

void MainForm::Command8_Click() {
    lpDownload_.Command8_Click();
}

// ---- the download's view of the window ----

QString MainForm::startNoText() {
    return lpRead_.Combo_LP_Start_No->currentText();
}

QString MainForm::stopNoText() {
    return lpRead_.Combo_LP_Stop_No->currentText();
}

// Gives -1 when nothing is selected.
int MainForm::readGroupIndex() {
    return lpRead_.Combo_LP_Read_Group_Sel->currentIndex();
}

QString MainForm::serialText() {
    return top_.Text3->text();
}

QString MainForm::dataCounterText(int group) {
    // Any group other than 0 is read as Group2.
    return group == 0 ? lpRead_.Text_LP_Data_Counter[0]->text()
                      : lpRead_.Text_LP_Data_Counter[1]->text();
}

// An index outside the group's boxes gives an empty text instead of reading past the array, so the
// same channel loop can serve both groups although Group2 has fewer.
QString MainForm::channelCodeText(int group, int i) {
    if (group == 0)
        return i >= 0 && i < int(lpRead_.Text_LP_G1_Data.size())
                   ? lpRead_.Text_LP_G1_Data[static_cast<std::size_t>(i)]->text()
                   : QString();
    return i >= 0 && i < int(lpRead_.Text_LP_G2_Data.size())
               ? lpRead_.Text_LP_G2_Data[static_cast<std::size_t>(i)]->text()
               : QString();
}

void MainForm::setStatusText(const QString& text) {
    setText6As(text, MessageKind::Download);
}

void MainForm::setCommand8Caption(const QString& caption) {
    lpRead_.Command8->setText(caption);
}

void MainForm::setCommand8Background(Command8Background background) {
    switch (background) {
    case Command8Background::ButtonFace:
        // The normal colour comes from the application's palette, not from the button, whose
        // colour this method changes.
        setButtonBackColor(lpRead_.Command8, QApplication::palette().color(QPalette::Button));
        break;
    case Command8Background::LightGreen:
        setButtonBackColor(lpRead_.Command8, QColor(128, 255, 128));
        break;
    case Command8Background::Salmon:
        setButtonBackColor(lpRead_.Command8, QColor(255, 128, 128));
        break;
    }
}

// Starting a timer that already runs begins its interval anew, so repeated calls with true less
// than 201 ms apart would keep it from firing.
void MainForm::setPollTimerEnabled(bool on) {
    if (on)
        Timer1Sec->start();
    else
        Timer1Sec->stop();
}

void MainForm::setDownloadTimerEnabled(bool on) {
    if (on)
        Timer_RS_Lpf->start();
    else
        Timer_RS_Lpf->stop();
}

void MainForm::showError(const QString&, const QString& text) {
    messageTap_.errorAs(MessageKind::Download, this, text); // always titled "Error"
}

void MainForm::askYesNo(const QString& title, const QString& text,
                        std::function<void(bool)> answered) {
    // The answer comes through the callback, which is handed on here and not called directly.
    messageTap_.questionAs(MessageKind::Download, this, title, text, std::move(answered));
}

QDateTime MainForm::now() {
    // The time is taken from the now_ member, so whatever it is set to decides the clock the
    // download sees.
    return now_();
}

QLocale MainForm::locale() {
    // The system's locale, regardless of any default set with QLocale::setDefault().
    return QLocale::system();
}

} // namespace kv
