// Creates every control of the window at its design position and state.
#include "ui/box_frame_style.h"
#include "ui/design_control.h"
#include "ui/lockable_combo_box.h"
#include "ui/main_form.h"
#include "ui/picking_combo_box.h"
#include "ui/tab_strip_style.h"
#include "ui/twips.h"
#include "ui/wrapping_button.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <type_traits>

namespace kv {

namespace {

// Client area in twips, the unit used by the positions below until twipsRect or twipsToPixels
// converts them. The lowest control, SSTab1, ends at 5280 + 2910 = 8190, which leaves 45 twips
// under it. The window size is fixed, so a control moved past these limits cannot be reached by
// resizing.
constexpr int kClientWidth = 11655;
constexpr int kClientHeight = 8235;
// Text that a measurement box shows from its creation until other code writes a value into it.
const QString kMeasurementStart = QStringLiteral("8888888");

// Bit flags, combined with `|`. The combination is a plain unsigned, which is why the helpers
// below take `unsigned options`. place() handles Disabled and Hidden, while the other bits mean
// something just to the helper for the matching kind of control.
enum Option : unsigned {
    None = 0,
    ReadOnly = 1,
    Disabled = 2,
    Hidden = 4,
    Centred = 8,
    Editable = 16,
    VerticalBar = 32,
    BothBars = 64,
};

// Object name for one element of a control array. The name is read as Latin-1, so it has to stay
// within that character set.
QString indexed(const char* name, int index) {
    return designName(QLatin1String(name), index);
}

// Common last step of the creators below. The parent has to come first: setParent() moves a widget
// to (0, 0) of the new parent and hides it, so a geometry set earlier would lose its position.
// From then on the parent owns the control and deletes it.
void place(QWidget* w, QWidget* parent, const QString& name, QRect where, unsigned options) {
    w->setParent(parent);
    w->setObjectName(name);
    w->setGeometry(where);
    w->setEnabled(!(options & Disabled));
    // Without an explicit hide, Qt would show the control together with its parent. Controls that
    // are not hidden need no show() here, as long as they are created before the window is shown.
    if (options & Hidden) w->setVisible(false);
}

// The window's captions were sized for another system font; where one is
// wider than its control here, its font is made smaller until it fits, but
// not below what stays readable. Returns whether it fits on one line.
constexpr double kSmallestCaptionPt = 7.5;
// Needs the control's parent to be set already, since the font measured here is the one inherited
// from it. Returning false means that the smallest size is still too wide. label() then wraps the
// text, while button() ignores the result.
bool fitCaption(QWidget* w, const QString& text, int room) {
    QFont f = w->font();
    // Goes down in half points and stops exactly at the limit: 9 gives 8.5, 8 and 7.5, and 7.7
    // gives 7.5 rather than 7.2. The window's own 8 point font thus has one step to give. A font
    // sized in pixels reports -1 points, so the loop leaves it alone.
    while (f.pointSizeF() > kSmallestCaptionPt && QFontMetrics(f).horizontalAdvance(text) > room)
        f.setPointSizeF(std::max(kSmallestCaptionPt, f.pointSizeF() - 0.5));
    // A font that was not reduced is not set, so the control goes on following its parent's font.
    if (f != w->font()) w->setFont(f);
    return QFontMetrics(f).horizontalAdvance(text) <= room;
}

// Without a width the label takes its natural size and `height` has no effect. With a width, the
// caption is shrunk and, if that is not enough, wrapped. Text with its own line breaks, or a label
// already tall enough for two lines, skips both and keeps its font and size.
QLabel* label(QWidget* parent, const QString& name, const QString& text, int left, int top,
              int width = 0, int height = 0) {
    auto* l = new QLabel(text);
    place(l, parent, name, twipsRect(left, top, width, height), None);
    if (width == 0) { // no size in the design: as large as the caption needs
        l->adjustSize();
        l->move(twipsToPixels(left), twipsToPixels(top));
    } else if (!text.contains(u'\n') && l->height() < 2 * l->fontMetrics().height() &&
               !fitCaption(l, text, l->width())) {
        // Too long for one readable line: wrapped, the label growing downward
        // from its designed top as far as its lines need.
        l->setWordWrap(true);
        // Text is centred vertically by default. Aligned to the top, the first line stays at the
        // designed position however far the label grows.
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Word wrap must be on by now, because heightForWidth() would otherwise measure the
        // caption as a single line. The maximum keeps the label from becoming lower than designed.
        l->resize(l->width(), std::max(l->height(), l->heightForWidth(l->width())));
    }
    return l;
}

// A caption at its designed top left, as wide as it needs and as tall as the
// row of boxes it names (`rowHeight` twips), its text centred on that row.
QLabel* rowLabel(QWidget* parent, const QString& name, const QString& text, int left, int top,
                 int rowHeight) {
    // Passing no width makes label() size the control to its caption. The next call then replaces
    // just the height. A caption at top 840 with a row height of 405 has its middle near 1042, the
    // same as a box placed at 840 with that height.
    QLabel* l = label(parent, name, text, left, top);
    l->resize(l->width(), twipsToPixels(rowHeight));
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

// The default option is replaced, not added to, by what the caller passes: `Centred` alone gives a
// box the user can type in, and `ReadOnly | Disabled` has to repeat ReadOnly.
QLineEdit* textBox(QWidget* parent, const QString& name, const QString& text, QRect where,
                   unsigned options = ReadOnly) {
    auto* t = new QLineEdit(text);
    place(t, parent, name, where, options);
    t->setReadOnly(options & ReadOnly);
    if (options & Centred) t->setAlignment(Qt::AlignCenter);
    // A new line edit has its cursor behind the text, which would scroll a long text to its end.
    // At position 0 the beginning is visible.
    t->setCursorPosition(0);
    return t;
}

// Read-only, through the default option of textBox(). The default height of 405 suits rows 405
// twips or more apart; a closer grid has to pass its own height.
QLineEdit* measurementBox(QWidget* parent, const QString& name, int left, int top, int width = 1215,
                          int height = 405) {
    return textBox(parent, name, kMeasurementStart, twipsRect(left, top, width, height));
}

// Editable unless the caller passes ReadOnly. The vertical bar is on in either case, so the width
// left for text does not change as lines are added.
QPlainTextEdit* multiLineBox(QWidget* parent, const QString& name, QRect where, unsigned options) {
    auto* t = new QPlainTextEdit;
    place(t, parent, name, where, options);
    t->setReadOnly(options & ReadOnly);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (options & BothBars) {
        // Long lines stay whole and are reached with the horizontal bar. Without BothBars the text
        // wraps at the edge of the box, which is the Qt default.
        t->setLineWrapMode(QPlainTextEdit::NoWrap);
        t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    return t;
}

// `Combo` must derive from QComboBox and have a default constructor. The result keeps the exact
// type, so it can be stored in a member of that type without a cast. The list starts without
// entries; filling it is left to the caller.
template <class Combo = QComboBox>
Combo* list(QWidget* parent, const QString& name, QRect where, unsigned options = None) {
    auto* c = new Combo;
    place(c, parent, name, where, options);
    if (options & Editable) {
        // This creates the line edit inside the list, which setEditText() depends on: on a list
        // that is not editable that call does nothing.
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert); // typed text never becomes an entry
    }
    return c;
}

// `Button` needs a constructor taking the caption and a setAutoDefault() method, as QPushButton
// has.
template <class Button = QPushButton>
Button* button(QWidget* parent, const QString& name, const QString& text, QRect where,
               unsigned options = None) {
    auto* b = new Button(text);
    place(b, parent, name, where, options);
    // In a dialog, Enter presses an auto-default button. With this off, Enter typed in a box does
    // not set off a command.
    b->setAutoDefault(false);
    // Done after place(), because the width comes from the geometry set there. The 8 pixels are
    // left for the border, 4 on each side. Button types other than QPushButton keep their font. A
    // caption still too wide at the smallest size is left as it is.
    if constexpr (std::is_same_v<Button, QPushButton>) fitCaption(b, text, b->width() - 8);
    return b;
}

// Controls created with this frame as parent are positioned from the frame's own top left corner,
// title row included, and they move, hide and disable with it.
QGroupBox* frame(QWidget* parent, const QString& name, const QString& title, QRect where) {
    auto* g = new QGroupBox(title);
    place(g, parent, name, where, None);
    return g;
}

} // namespace

// A tab control's page is placed below (or above) the captions, but the design
// places the page's controls relative to the whole tab control. The pages have
// their place once the tab control has been shown.
void MainForm::alignPagesToTabControl(QTabWidget* tab) {
    // Positions are changed relative to where the controls are now, so a second call for the same
    // tab control would shift them again. Controls added to a page after the call are not
    // corrected.
    for (int i = 0; i < tab->count(); ++i) {
        QWidget* page = tab->widget(i);
        // Distance from the tab control's corner to the page's corner. If the page starts 30
        // pixels down, a control designed at 40 has to sit at 10 within the page to appear where
        // it was drawn.
        const QPoint offset = page->mapTo(tab, QPoint(0, 0));
        // Direct children are enough: what lies inside a frame moves along with the frame, and
        // moving it too would apply the offset twice.
        for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->move(child->pos() - offset);
    }
}

namespace {

// The owner deletes the timer, so the returned pointer is valid for as long as the owner lives.
QTimer* timer(QObject* owner, const char* name, int intervalMs) {
    auto* t = new QTimer(owner);
    t->setObjectName(QLatin1String(name));
    t->setInterval(intervalMs);
    // Qt's default coarse timer may be off by about 5 percent, some 10 ms for an interval of 201
    // ms.
    t->setTimerType(Qt::PreciseTimer);
    return t; // created stopped
}

} // namespace

// Has to run once, before the window is shown and before any handler: the handlers use the control
// pointers set here without testing them for null. The order matters as well. The font comes
// before the controls that measure their captions with it, the tab controls before their pages,
// and the box style after the last text box exists.
void MainForm::createControls() {
    setFixedSize(twipsToPixels(kClientWidth), twipsToPixels(kClientHeight));
    QFont small = font();
    // The family in use so far is kept as the second choice, for systems where the condensed font
    // is not installed.
    small.setPointSize(8);
    // The captions were drawn for a narrow font.
    small.setFamilies({QStringLiteral("DejaVu Sans Condensed"), small.family()});
    // Must precede the first control. label() and fitCaption() measure text at creation, and a
    // font set later would not repeat that sizing.
    setFont(small);
    createTopArea();

    SSTab2 = new QTabWidget(this);
    SSTab2->setObjectName(QStringLiteral("SSTab2"));
    // The top edge at 840 overlaps the top area slightly: Combo_Modbus_add_sel ends at 476 + 405 =
    // 881. The lower() call in the loop below decides which of the two is seen there.
    SSTab2->setGeometry(twipsRect(120, 840, 8415, 4335));
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    SSTab1->setGeometry(twipsRect(120, 5280, 11385, 2910));
    SSTab1->setTabPosition(QTabWidget::South); // its pages fill the top of the control
    for (QTabWidget* tab : {SSTab1, SSTab2}) {
        tab->setUsesScrollButtons(false); // all captions in one row
        tab->tabBar()->setExpanding(true);
        // A caption row no taller than the design leaves it: the lowest
        // controls of "Meter Settig" and the "Interval Selection" frame end
        // just above it.
        auto* strip = new TabStripStyle(tab->style()->name()); // the window's style, compacted
        // setStyle() does not take ownership of a style. The tab control is made its parent so
        // that it lives as long as the tab bar using it and is deleted afterwards. The same holds
        // for the BoxFrameStyle below, owned by the window.
        strip->setParent(tab);
        tab->tabBar()->setStyle(strip);
        // Where a top-area box reaches into a tab control's empty caption
        // row, the box is drawn, not the row.
        tab->lower();
    }

    // addTab() makes the page a child of the tab control. This happens before the page is handed
    // to its creator, so the captions created on it are already measured in the window's font.
    const auto addPage = [](QTabWidget* tab, const char* caption) {
        auto* page = new QWidget;
        tab->addTab(page, QString::fromUtf8(caption));
        return page;
    };
    // The order of these calls fixes the tab indexes: 0 and 1 in SSTab2, 0 to 3 in SSTab1.
    // Inserting a page in the middle renumbers those after it.
    createRealTimePage(addPage(SSTab2, "Real time Data"));
    createTotalKwhPage(addPage(SSTab2, "Total kWh"));
    createMeterSettingPage(addPage(SSTab1, "Meter Settig"));
    createLoadProfileSettingPage(addPage(SSTab1, "LoadProfile setting"));
    createLoadProfileReadPage(addPage(SSTab1, "LoadProfile basic data and Read"));
    createInternalViewPage(addPage(SSTab1, "Tab 3"));
    SSTab1->setCurrentIndex(0);
    SSTab2->setCurrentIndex(0);

    // The two item lists float above the measurement pages.
    txtLPindex = multiLineBox(this, QStringLiteral("txtLPindex"), twipsRect(1800, 960, 3375, 3975),
                              Hidden | VerticalBar);
    txtDisplayIndex = multiLineBox(this, QStringLiteral("txtDisplayIndex"),
                                   twipsRect(5160, 960, 3375, 3975), Hidden | VerticalBar);
    // The lists overlap by 15 twips, since the first ends at 1800 + 3375 = 5175 and the second
    // begins at 5160. The one raised last lies on top there. Both stay hidden until other code
    // shows them.
    txtLPindex->raise();
    txtDisplayIndex->raise();

    // The text boxes draw their panels from pictures: the live values
    // repaint about forty boxes a pass.
    auto* frames = new BoxFrameStyle(style()->name());
    frames->setParent(this);
    // The search goes through pages and frames too, but finds just what exists by now, so a text
    // box created after this point would miss the style. The line edit inside an editable list is
    // a child of that list and is left out, to keep the list's own look.
    for (QLineEdit* box : findChildren<QLineEdit*>())
        if (!qobject_cast<QComboBox*>(box->parentWidget())) box->setStyle(frames);

    // Despite its name it fires about five times a second once started. setPollTimerEnabled()
    // starts and stops it.
    Timer1Sec = timer(this, "Timer1Sec", 201);
}

// Controls made here are children of the window itself, so their positions count from its client
// area and need no correction by alignPagesToTabControl(). The exception is the text box inside
// Frame1.
void MainForm::createTopArea() {
    top_.Label7 = label(this, "Label7", "Meter Serial", 120, 120, 1455, 255);
    top_.Text3 = textBox(this, "Text3", {}, twipsRect(1620, 79, 2134, 374));
    top_.Label17 = label(this, "Label17", "Meter Time", 121, 495, 1210, 242);
    top_.Text5 = textBox(this, "Text5", {}, twipsRect(1620, 466, 2134, 374));
    top_.Label10 = label(this, "Label10", "Com Port", 4965, 120, 1050, 255);
    top_.Combo_CommPort =
        list<LockableComboBox>(this, "Combo_CommPort", twipsRect(6000, 60, 1089, 405));
    top_.Label9 = label(this, "Label9", "Meter address", 4605, 555, 1410, 255);
    // Editable, so an address can be typed as well as picked. Code reading it has to use the
    // current text, because the current index may not belong to what was typed.
    top_.Combo_Modbus_add_sel = list<LockableComboBox>(this, "Combo_Modbus_add_sel",
                                                       twipsRect(6000, 476, 1089, 405), Editable);
    top_.Label6 = label(this, "Label6", "Baud Rate", 7260, 120, 1035, 375);
    // This label is 375 high, while Label10 on the same row is 255 high. Centred vertically by
    // default, its text would sit (375 - 255) / 2 = 60 twips lower than its neighbour's.
    top_.Label6->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    top_.Combo_BaudRate_Sel =
        list<LockableComboBox>(this, "Combo_BaudRate_Sel", twipsRect(8280, 60, 1430, 405));
    top_.Label39 = label(this, "Label39", "Stop bit", 7260, 540, 1050, 255);
    top_.Combo_StopBit = list(this, "Combo_StopBit", twipsRect(8280, 480, 1430, 405));
    top_.On_Line = button(this, "On_Line", "On Line", twipsRect(9840, 79, 1650, 366));
    top_.txt_Online = textBox(this, "txt_Online", {}, twipsRect(9840, 499, 1650, 366));
    // The box has no text yet, so the colour alone shows the off-line state at start.
    setBackColor(top_.txt_Online, kOffLineColor);
    top_.Label51 = label(this, "Label51", "Wiring", 8760, 1005, 975, 255);
    top_.txt_Wiring =
        textBox(this, "txt_Wiring", {}, twipsRect(9840, 960, 1650, 405), ReadOnly | Disabled);
    top_.Label52 = label(this, "Label52", "Phase Sequence", 8760, 1380, 975, 240);
    top_.txt_Phasor =
        textBox(this, "txt_Phasor", {}, twipsRect(9840, 1350, 1650, 374), ReadOnly | Disabled);
    // The Label2 numbers are shared out between the top area and the pages without overlap: 2, 3
    // and 15 here, 14 on the meter setting page, the rest on the two measurement pages. Names
    // built from them therefore stay unique in the window; a new label needs a number that is
    // still free.
    top_.Label2[2] = label(this, indexed("Label2", 2), "PT Ratio 1", 8640, 1920, 1095, 270);
    top_.txt_PTRatio = textBox(this, "txt_PTRatio", {}, twipsRect(9840, 1800, 1695, 405));
    top_.Label2[15] = label(this, indexed("Label2", 15), "PT Ratio 2", 8640, 2280, 1095, 270);
    // The rows are 360 twips apart but the boxes are 405 high, so this one covers the lowest 45
    // twips of txt_PTRatio. Being created later, it is the one drawn on top.
    top_.txtPTRatio2 = textBox(this, "txtPTRatio2", {}, twipsRect(9840, 2160, 1695, 405));
    top_.Label2[3] = label(this, indexed("Label2", 3), "CT Ratio", 8640, 2760, 1095, 270);
    top_.txt_CTRatio = textBox(this, "txt_CTRatio", {}, twipsRect(9840, 2640, 1695, 405));
    top_.Frame1 = frame(this, "Frame1", "Display Item", twipsRect(8602, 3120, 2940, 2040));
    // The position is relative to Frame1: 120, 360 inside a frame at 8602, 3120 is 8722, 3480 in
    // the window.
    top_.txt_Display_Item = multiLineBox(top_.Frame1, "txt_Display_Item",
                                         twipsRect(120, 360, 2655, 1530), ReadOnly | BothBars);
}

// Positions on this page, as on the other tab pages, count from the corner of the tab control and
// are right on screen once alignPagesToTabControl() has run. The upper block is a grid of six
// columns by four rows, the lower one has columns of different lengths, and the energy boxes stand
// at the right.
void MainForm::createRealTimePage(QWidget* page) {
    // `label` is the element number in Label2 and says nothing about the column's place. Caption
    // and box have separate left edges because they do not line up exactly.
    struct Column {
        int label;
        const char* caption;
        int labelLeft;
        int boxLeft;
    };
    // Listed from left to right. The first column goes to txt_V_N, and columns 1 to 5 go to
    // entries 0 to 4 of the two tables that follow, so the three tables must be kept in the same
    // order.
    static constexpr Column kColumns[] = {{56, "Voltage-N", 120, 150}, {46, "Current", 1455, 1515},
                                          {45, "kW", 2835, 2865},      {44, "kvar", 4200, 4230},
                                          {43, "kVA", 5610, 5580},     {42, "PF", 6945, 6945}};
    std::array<QLineEdit*, 7>* resultColumns[] = {
        &realTime_.txt_I_Result, &realTime_.txt_W_Result, &realTime_.txt_Var_Result,
        &realTime_.txt_VA_Result, &realTime_.txt_PF_Result};
    // Has to match resultColumns entry by entry, otherwise a box would carry the object name of
    // another quantity.
    static constexpr const char* kResultNames[] = {"txt_I_Result", "txt_W_Result", "txt_Var_Result",
                                                   "txt_VA_Result", "txt_PF_Result"};
    static constexpr int kRowTops[] = {600, 990, 1380, 1785};
    for (int c = 0; c < 6; ++c) {
        const Column& col = kColumns[c];
        realTime_.Label2[col.label] =
            label(page, indexed("Label2", col.label), col.caption, col.labelLeft, 360);
        // The voltage boxes use elements 0 to 3, but the result arrays use 3 to 6, and their
        // elements 0 to 2 get no box here. For example c = 2, r = 1 is the kW column: element 4 of
        // txt_W_Result, at left 2865 and top 990.
        for (int r = 0; r < 4; ++r) {
            if (c == 0)
                realTime_.txt_V_N[r] =
                    measurementBox(page, indexed("txt_V_N", r), col.boxLeft, kRowTops[r]);
            else
                (*resultColumns[c - 1])[r + 3] = measurementBox(
                    page, indexed(kResultNames[c - 1], r + 3), col.boxLeft, kRowTops[r]);
        }
    }

    // Rows 405 twips apart, exactly the default box height, so the boxes touch without
    // overlapping. The voltage, angle and frequency columns share these rows.
    static constexpr int kLowerTops[] = {2490, 2895, 3300, 3705};
    realTime_.Label2[55] = label(page, indexed("Label2", 55), "Voltage-B", 120, 2250);
    for (int r = 0; r < 4; ++r)
        realTime_.txt_V_B[r] = measurementBox(page, indexed("txt_V_B", r), 150, kLowerTops[r]);
    realTime_.Label2[54] = label(page, indexed("Label2", 54), "Angle-V", 1455, 2235);
    realTime_.Label2[53] = label(page, indexed("Label2", 53), "Angle-I", 2835, 2235);
    // The angles have three rows, one fewer than the voltages beside them. The fourth row stays
    // empty in these two columns.
    for (int r = 0; r < 3; ++r) {
        realTime_.txt_V_Angle[r] =
            measurementBox(page, indexed("txt_V_Angle", r), 1515, kLowerTops[r]);
        realTime_.txt_I_Angle[r] =
            measurementBox(page, indexed("txt_I_Angle", r), 2865, kLowerTops[r]);
    }
    realTime_.Label2[13] = label(page, indexed("Label2", 13), "Frequency", 4200, 2235);
    realTime_.txtFrequency = measurementBox(page, "txtFrequency", 4230, 2490);

    struct Energy {
        int label;
        const char* caption;
        int top;
    };
    // The place in this table is the index into txt_kWh: 0 is kWh+, 1 is kWh-, 2 is kVarh+, 3 is
    // kVarh- and 4 is kVAh. Reordering the lines changes which box a value written by index
    // appears in, even though the label numbers stay the same.
    static constexpr Energy kEnergies[] = {{48, "kWh+", 2325},
                                           {1, "kWh-", 2700},
                                           {49, "kVarh+", 3075},
                                           {0, "kVarh-", 3450},
                                           {59, "kVAh", 3825}};
    for (int i = 0; i < 5; ++i) {
        const Energy& e = kEnergies[i];
        realTime_.Label2[e.label] =
            label(page, indexed("Label2", e.label), e.caption, 5880, e.top + 60);
        // The rows are 375 twips apart, so the height is passed to replace the default of 405,
        // which would make neighbouring boxes overlap.
        realTime_.txt_kWh[i] = measurementBox(page, indexed("txt_kWh", i), 6945, e.top, 1215, 375);
    }
}

void MainForm::createTotalKwhPage(QWidget* page) {
    // `position` is a left edge in kPhases and a top edge in kRows. A box takes one from each
    // table.
    struct Caption {
        int label;
        const char* text;
        int position;
    };
    static constexpr Caption kPhases[] = {
        {12, "Phase A", 1545}, {11, "Phase B", 2880}, {10, "Phase C", 4200}, {9, "TOTAL", 5520}};
    static constexpr Caption kRows[] = {{5, "kWh-Deliver", 840},
                                        {8, "kWh-Receiver", 1350},
                                        {6, "kVarh-Lagging", 1845},
                                        {7, "kVarh-Leading", 2340},
                                        {4, "kVAh", 2880}};
    // The column headings have left edges of their own, a little off those of the boxes in
    // kPhases.
    static constexpr int kLabelLefts[] = {1560, 2910, 4275, 5520};
    for (int c = 0; c < 4; ++c)
        totalKwh_.Label2[kPhases[c].label] =
            label(page, indexed("Label2", kPhases[c].label), kPhases[c].text, kLabelLefts[c], 480);
    for (int r = 0; r < 5; ++r)
        totalKwh_.Label2[kRows[r].label] = rowLabel(page, indexed("Label2", kRows[r].label),
                                                    kRows[r].text, 120, kRows[r].position, 405);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 5; ++r) {
            // Elements 0 to 4 belong to the real-time page, so this page begins at 5 and counts
            // down each column before going to the next. Phase B (c = 1) with kVarh-Lagging (r =
            // 2) is 5 + 5 + 2 = 12, and the last box, TOTAL with kVAh, is 24.
            const int index = 5 + 5 * c + r;
            totalKwh_.txt_kWh[index] = measurementBox(page, indexed("txt_kWh", index),
                                                      kPhases[c].position, kRows[r].position);
        }
}

// The buttons that carry out a setting start disabled and stay so until other code enables them,
// while the lists next to them can be used at once. Among the buttons here, cmdDisplayindex is the
// one enabled from the start.
void MainForm::createMeterSettingPage(QWidget* page) {
    meterSetting_.cmd_Test_Modbus = button(page, "cmd_Test_Modbus", "Modbus address Setting",
                                           twipsRect(121, 90, 1745, 560), Disabled);
    // The address and the two ratios can be typed. Baud rate, stop bit and wiring are limited to
    // the entries of their lists.
    meterSetting_.Combo_Modbus_add =
        list(page, "Combo_Modbus_add", twipsRect(1903, 105, 975, 375), Editable);
    meterSetting_.Cmd_Modbus_BaudRate = button(page, "Cmd_Modbus_BaudRate", "Baud Rate Setting",
                                               twipsRect(121, 720, 1745, 360), Disabled);
    meterSetting_.Combo_Modbus_BaudRate =
        list(page, "Combo_Modbus_BaudRate", twipsRect(1903, 720, 979, 375));
    meterSetting_.Comm_Change_StopBit = button(page, "Comm_Change_StopBit", "Stop bit Setting",
                                               twipsRect(120, 1230, 1745, 360), Disabled);
    meterSetting_.Combo_SetStopBit =
        list(page, "Combo_SetStopBit", twipsRect(1905, 1230, 975, 375));
    meterSetting_.Cmd_PT_Ratio = button(page, "Cmd_PT_Ratio", "PT Ratio 1 Setting",
                                        twipsRect(121, 1725, 1745, 360), Disabled);
    meterSetting_.Combo_PT_Ratio =
        list(page, "Combo_PT_Ratio", twipsRect(1903, 1725, 975, 375), Editable);
    meterSetting_.Cmd_CT_Ratio =
        button(page, "Cmd_CT_Ratio", "CT Ratio Setting", twipsRect(121, 2220, 1745, 360), Disabled);
    meterSetting_.Combo_CT_Ratio =
        list(page, "Combo_CT_Ratio", twipsRect(1903, 2220, 975, 375), Editable);
    meterSetting_.Comm_ChangeWiring = button(page, "Comm_ChangeWiring", "Wiring Setting ",
                                             twipsRect(3240, 105, 1620, 360), Disabled);
    meterSetting_.Combo_SetWiring = list(page, "Combo_SetWiring", twipsRect(5025, 105, 1575, 375));
    meterSetting_.Comm_SetTime =
        button(page, "Comm_SetTime", "Time Setting", twipsRect(3240, 750, 1620, 360), Disabled);
    meterSetting_.Command1 =
        button(page, "Command1", "Clr kWh", twipsRect(5040, 720, 1620, 360), Disabled);

    meterSetting_.Frame4 = frame(page, "Frame4", {}, twipsRect(3480, 1440, 2895, 1095));
    // Passing Centred without ReadOnly leaves this box and txtPT2 open for typing. They start out
    // reading 380 : 110, with the colon coming from the label between them.
    meterSetting_.txtPT1 =
        textBox(meterSetting_.Frame4, "txtPT1", "380", twipsRect(120, 120, 1210, 405), Centred);
    meterSetting_.Label2[14] =
        label(meterSetting_.Frame4, indexed("Label2", 14), ":", 1320, 240, 255, 255);
    meterSetting_.Label2[14]->setAlignment(Qt::AlignCenter);
    meterSetting_.txtPT2 =
        textBox(meterSetting_.Frame4, "txtPT2", "110", twipsRect(1560, 120, 1210, 405), Centred);
    meterSetting_.Comm_change_VT =
        button(meterSetting_.Frame4, "Comm_change_VT", "Change PT Ratio 2",
               twipsRect(360, 600, 2220, 360), Disabled);

    meterSetting_.Frame5 =
        frame(page, "Frame5", "Display Setting", twipsRect(6720, 120, 4470, 2475));
    // The label reaches from 242 to 1573 and so runs under the list that starts at 924. The list
    // is created afterwards and therefore covers it; swapping the two would put the label on top.
    meterSetting_.Label13 = label(meterSetting_.Frame5, "Label13", "No.", 242, 275, 1331, 297);
    meterSetting_.Combo_Display_Ser_sel =
        list(meterSetting_.Frame5, "Combo_Display_Ser_sel", twipsRect(924, 251, 855, 330));
    meterSetting_.Label11 = label(meterSetting_.Frame5, "Label11", "Item", 240, 645, 495, 255);
    meterSetting_.Combo_Display_Item_sel =
        list(meterSetting_.Frame5, "Combo_Display_Item_sel", twipsRect(930, 600, 855, 375));
    meterSetting_.Command5 = button(meterSetting_.Frame5, "Command5", "Display Item Setting",
                                    twipsRect(1800, 480, 1800, 320), Disabled);
    // Tall and narrow, 670 by 1215 twips. As a WrappingButton it skips the font reduction that
    // button() applies to plain buttons.
    meterSetting_.cmdDisplayindex = button<WrappingButton>(
        meterSetting_.Frame5, "cmdDisplayindex", "Data Item List", twipsRect(3680, 360, 670, 1215));
    meterSetting_.Label8 =
        label(meterSetting_.Frame5, "Label8", "Scroll  Time", 240, 1200, 615, 495);
    // label() turns wrapping on just for low labels whose caption is too wide. One with room for
    // two lines is returned unwrapped, so it is requested here.
    meterSetting_.Label8->setWordWrap(true);
    meterSetting_.Combo1 = list(meterSetting_.Frame5, "Combo1", twipsRect(960, 1320, 855, 375));
    meterSetting_.Command6 = button(meterSetting_.Frame5, "Command6", "Scroll  Time Setting",
                                    twipsRect(1800, 1320, 1771, 320), Disabled);
    // The caption's bytes are read as UTF-8, so this source file has to be saved in that encoding.
    // The button is both hidden and disabled; showing it does not make it usable.
    meterSetting_.Cmd_Dis_MFGSerial =
        button(meterSetting_.Frame5, "Cmd_Dis_MFGSerial", QString::fromUtf8("設定電表序號顯示"),
               twipsRect(240, 1920, 3234, 360), Hidden | Disabled);
}

// Both groups use the same layout of the setting lists: element 0 is the data counter, 1 is the
// interval, and the channels follow from 2. Group1 fills elements 2 to 13 and Group2 elements 2 to
// 9.
void MainForm::createLoadProfileSettingPage(QWidget* page) {
    static constexpr int kLefts[] = {360, 1440, 2520, 3600};
    static constexpr int kLabelLefts[] = {120, 1200, 2280, 3360};
    static constexpr int kTops[] = {360, 720, 1080};
    // Label names in channel order. The length of this table also sets how many channels the group
    // gets: 12 here, 8 in the next one.
    static constexpr const char* kG1Labels[] = {"Label1",  "Label18", "Label19", "Label20",
                                                "Label21", "Label24", "Label25", "Label26",
                                                "Label29", "Label30", "Label31", "Label32"};
    static constexpr const char* kG2Labels[] = {"Label48", "Label47", "Label46", "Label45",
                                                "Label44", "Label43", "Label42", "Label41"};

    lpSetting_.Frame6 = frame(page, "Frame6", "Group1", twipsRect(121, 150, 4935, 2178));
    lpSetting_.Frame7 = frame(page, "Frame7", "Group2", twipsRect(6000, 150, 5175, 2178));
    // The parameters are `auto&` because the two groups have arrays of different lengths, and
    // std::size() needs the real array rather than a pointer.
    const auto channels = [&](QGroupBox* group, auto& lists, const char* listName,
                              const auto& labels, auto& labelArray) {
        // Channels run across four columns, then down. For ch = 5 the column is 1 and the row 1,
        // giving a list at 1440, 720 with the caption "6", stored as element 7. With three rows in
        // kTops, twelve channels is the limit.
        for (int ch = 0; ch < int(std::size(labels)); ++ch) {
            const int col = ch % 4;
            const int top = kTops[ch / 4];
            labelArray[ch] = label(group, labels[ch], QString::number(ch + 1), kLabelLefts[col],
                                   top + 60, 240, 255);
            lists[ch + 2] =
                list(group, indexed(listName, ch + 2), twipsRect(kLefts[col], top, 735, 345));
        }
    };
    channels(lpSetting_.Frame6, lpSetting_.Combo_G1_Setting, "Combo_G1_Setting", kG1Labels,
             lpSetting_.G1_Channel_Labels);
    lpSetting_.Label33 = label(lpSetting_.Frame6, "Label33", "Data Counter", 120, 1680);
    lpSetting_.Combo_G1_Setting[0] =
        list(lpSetting_.Frame6, indexed("Combo_G1_Setting", 0), twipsRect(1440, 1562, 735, 345));
    lpSetting_.Label34 = label(lpSetting_.Frame6, "Label34", "Interval", 2280, 1680);
    lpSetting_.Combo_G1_Setting[1] =
        list(lpSetting_.Frame6, indexed("Combo_G1_Setting", 1), twipsRect(3000, 1562, 735, 345));
    lpSetting_.Comm_LP_G1_Set = button(lpSetting_.Frame6, "Comm_LP_G1_Set", "Setting",
                                       twipsRect(3840, 1540, 900, 375), Disabled);

    channels(lpSetting_.Frame7, lpSetting_.Combo_G2_Setting, "Combo_G2_Setting", kG2Labels,
             lpSetting_.G2_Channel_Labels);
    lpSetting_.Label36 = rowLabel(lpSetting_.Frame7, "Label36", "Data Counter", 120, 1560, 345);
    lpSetting_.Combo_G2_Setting[0] =
        list(lpSetting_.Frame7, indexed("Combo_G2_Setting", 0), twipsRect(1440, 1562, 855, 345));
    lpSetting_.Label35 = rowLabel(lpSetting_.Frame7, "Label35", "Interval", 2400, 1560, 345);
    lpSetting_.Combo_G2_Setting[1] =
        list(lpSetting_.Frame7, indexed("Combo_G2_Setting", 1), twipsRect(3240, 1562, 735, 345));
    lpSetting_.Comm_LP_G2_Set = button(lpSetting_.Frame7, "Comm_LP_G2_Set", "Setting",
                                       twipsRect(4080, 1540, 900, 375), Disabled);

    // The parent is the page, not a group: the button stands in the gap between Frame6, which ends
    // at 5056, and Frame7, which begins at 6000.
    lpSetting_.cmdLPindexon = button<WrappingButton>(page, "cmdLPindexon", "Data Item List",
                                                     twipsRect(5130, 630, 780, 1335));
}

void MainForm::createLoadProfileReadPage(QWidget* page) {
    // Indexed by label number, not by channel. From 6 to 11 the labels run backwards, so
    // Label_ch[6] is Ch12 at 8880 and Label_ch[11] is Ch7 at 5280. This table and kCaptions must
    // be changed together.
    static constexpr int kCaptionLefts[] = {960,  1680, 2400, 3120, 3840, 4560, 8880,
                                            8160, 7440, 6720, 6000, 5280, 9480, 10200};
    static constexpr const char* kCaptions[] = {"Ch1", "Ch2",  "Ch3",      "Ch4",         "Ch5",
                                                "Ch6", "Ch12", "Ch11",     "Ch10",        "Ch9",
                                                "Ch8", "Ch7",  "interval", "Data Counter"};
    for (int i = 0; i < 14; ++i)
        lpRead_.Label_ch[i] =
            label(page, indexed("Label_ch", i), kCaptions[i], kCaptionLefts[i], 30);

    // Left edges in channel order, unlike the captions above: box i belongs to channel i + 1.
    // Group2 uses the first eight.
    static constexpr int kBoxLefts[] = {840,  1560, 2295, 3000, 3720, 4440,
                                        5160, 5880, 6615, 7320, 8040, 8760};
    // Read-only through the default of textBox(). The height of 375 equals the distance between
    // the two group rows at 255 and 630.
    const auto box = [&](const QString& name, int left, int top, int width = 615) {
        return textBox(page, name, {}, twipsRect(left, top, width, 375));
    };
    lpRead_.Label23 = label(page, "Label23", "Group1", 120, 315);
    lpRead_.Label22 = label(page, "Label22", "Group2", 120, 675);
    for (int i = 0; i < 12; ++i)
        lpRead_.Text_LP_G1_Data[i] = box(indexed("Text_LP_G1_Data", i), kBoxLefts[i], 255);
    for (int i = 0; i < 8; ++i)
        lpRead_.Text_LP_G2_Data[i] = box(indexed("Text_LP_G2_Data", i), kBoxLefts[i], 630);
    static constexpr int kGroupTops[] = {255, 630};
    for (int g = 0; g < 2; ++g) {
        lpRead_.Text_LP_interval[g] = box(indexed("Text_LP_interval", g), 9480, kGroupTops[g]);
        lpRead_.Text_LP_Data_Counter[g] =
            box(indexed("Text_LP_Data_Counter", g), 10200, kGroupTops[g]);
    }

    lpRead_.Label16 = label(page, "Label16", "Valid intervals", 360, 1080);
    lpRead_.Label15 = label(page, "Label15", "Group1", 1920, 1110);
    // More than a display: the interval handlers read the text of this box and its Group2 partner
    // as the group's number of valid intervals. It is empty at first, so they have to cope with an
    // empty text.
    lpRead_.Text_Valid_int_num[0] = box(indexed("Text_Valid_int_num", 0), 2760, 1035, 1335);
    lpRead_.Label14 = label(page, "Label14", "Group2", 4320, 1110);
    lpRead_.Text_Valid_int_num[1] = box(indexed("Text_Valid_int_num", 1), 5160, 1035, 1335);
    lpRead_.Label37 = label(page, "Label37", "Max  intervals", 360, 1470);
    lpRead_.Label12 = label(page, "Label12", "Group1", 1920, 1470);
    lpRead_.Text_Max_int_num[0] = box(indexed("Text_Max_int_num", 0), 2760, 1425, 1335);
    lpRead_.Label4 = label(page, "Label4", "Group2", 4320, 1470);
    lpRead_.Text_Max_int_num[1] = box(indexed("Text_Max_int_num", 1), 5160, 1425, 1335);
    lpRead_.Comm_Clr_G1_Data = button(page, "Comm_Clr_G1_Data", "Clear Group1 Data",
                                      twipsRect(6721, 1350, 1600, 375), Disabled);
    lpRead_.Comm_Clr_G2_Data = button(page, "Comm_Clr_G2_Data", "Clear Group2 Data",
                                      twipsRect(8404, 1350, 1600, 375), Disabled);

    lpRead_.Frame2 = frame(page, "Frame2", "Interval Selection", twipsRect(120, 1920, 11055, 630));
    lpRead_.Label3 = label(lpRead_.Frame2, "Label3", "Group1", 120, 240);
    lpRead_.Combo_LP_Read_Group_Sel =
        list(lpRead_.Frame2, "Combo_LP_Read_Group_Sel", twipsRect(840, 240, 600, 330));
    lpRead_.Label5[0] = label(lpRead_.Frame2, indexed("Label5", 0), "Start No", 1529, 253);
    lpRead_.Combo_LP_Start_No = list<PickingComboBox>(lpRead_.Frame2, "Combo_LP_Start_No",
                                                      twipsRect(2343, 214, 975, 375), Editable);
    // Sets the text without adding an entry, so the box can read 0 while its list is still empty.
    lpRead_.Combo_LP_Start_No->setEditText(QStringLiteral("0"));
    lpRead_.Label5[1] = label(lpRead_.Frame2, indexed("Label5", 1), "Stop No", 3360, 255);
    lpRead_.Combo_LP_Stop_No = list<PickingComboBox>(lpRead_.Frame2, "Combo_LP_Stop_No",
                                                     twipsRect(4080, 214, 975, 375), Editable);
    lpRead_.Combo_LP_Stop_No->setEditText(QStringLiteral("0"));
    lpRead_.Command8 =
        button(lpRead_.Frame2, "Command8", "Read and Save", twipsRect(5160, 192, 1845, 375));
    // Drawn with its own background: the button-shadow colour until first used.
    setButtonBackColor(lpRead_.Command8, palette().color(QPalette::Dark));
    lpRead_.Text6 = textBox(lpRead_.Frame2, "Text6", {}, twipsRect(7080, 192, 3855, 375));
    // Owned by the window, not the page. It fires every 11 ms once setDownloadTimerEnabled()
    // starts it.
    Timer_RS_Lpf = timer(this, "Timer_RS_Lpf", 11);
}

// Most of this page starts hidden, and the group list is disabled. Combo4 and the two buttons need
// to be both shown and enabled before use, whereas Combo2 needs just showing.
// Combo_LP_Read_Group_Sel1_Click() fills Combo4 and Combo2 with the same entries.
void MainForm::createInternalViewPage(QWidget* page) {
    lpInternal_.Label27 = label(page, "Label27", "Group", 225, 240);
    lpInternal_.Combo_LP_Read_Group_Sel1 =
        list(page, "Combo_LP_Read_Group_Sel1", twipsRect(840, 150, 855, 375), Disabled);
    lpInternal_.Label28 = label(page, "Label28", "Begin Interval", 2055, 240);
    lpInternal_.Combo4 = list(page, "Combo4", twipsRect(3360, 195, 1215, 375), Disabled | Hidden);
    lpInternal_.Command11 = button(page, "Command11", "Read LP Data",
                                   twipsRect(4680, 150, 1452, 396), Disabled | Hidden);
    lpInternal_.Label38 = label(page, "Label38", "Begin Interval", 6720, 240);
    lpInternal_.Combo2 = list(page, "Combo2", twipsRect(8041, 195, 1215, 375), Hidden);
    lpInternal_.Command7 = button(page, "Command7", "Internal LP Data",
                                  twipsRect(9361, 90, 1665, 485), Disabled | Hidden);
    const unsigned viewBox = ReadOnly | VerticalBar | Hidden;
    lpInternal_.Text10 = multiLineBox(page, "Text10", twipsRect(120, 585, 3718, 1880), viewBox);
    lpInternal_.Text11 = multiLineBox(page, "Text11", twipsRect(3900, 585, 3718, 1880), viewBox);
    lpInternal_.Text12 = multiLineBox(page, "Text12", twipsRect(7695, 585, 3245, 1880), viewBox);
}

} // namespace kv
