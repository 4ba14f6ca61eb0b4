// The designed window: every control at its designed rectangle (twips / 15)
// in the 777 x 549 client area, whole, visible and not covered by another
// control or a tab row; captions readable.
#include "form_controls.h"
#include "main_form_rig.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QTabBar>
#include <QTabWidget>
#include <cmath>
#include <memory>

using kvtest::control;
using kvtest::MainFormRig;

namespace {

// Each left, top, width or height must be tested against this before it goes through px(): -1 twip
// rounds to 0, which would pass for a real position or size.
constexpr int kNone = -1; // not given by the design (a label as large as its caption)

// Where a container sits in the client area, in twips, and the tab page it is on.
struct Container {
    // Key matched by Designed::in. The empty name is the window itself, at offset 0, 0.
    const char* name;
    // Already summed up to the client area, so a frame inside a tab page needs a single lookup and
    // no walk up its parents. Frame4 stands at 3480, 1440 on its page, and 120 + 3480 and 5280 +
    // 1440 give 3600, 6720 here. The same offsets appear in the frame's own row in
    // designedControls(), and the two must be changed together.
    int left;
    int top;
    const char* tab; // "SSTab1", "SSTab2" or nullptr
    // Only read when tab is set. Frames on a page repeat that page's tab and number, so showPage()
    // can bring up their children directly.
    int page;
};
// Corner of SSTab1 itself, the same 120, 5280 as in its own row. Positions on its pages count from
// there and not from below the tab row.
constexpr int kTab1Left = 120, kTab1Top = 5280;
constexpr Container kContainers[] = {
    {"", 0, 0, nullptr, 0},
    {"Frame1", 8602, 3120, nullptr, 0},
    {"RealTime", 120, 840, "SSTab2", 0},
    {"TotalKwh", 120, 840, "SSTab2", 1},
    {"MeterSettig", kTab1Left, kTab1Top, "SSTab1", 0},
    {"Frame4", kTab1Left + 3480, kTab1Top + 1440, "SSTab1", 0},
    {"Frame5", kTab1Left + 6720, kTab1Top + 120, "SSTab1", 0},
    {"LpSetting", kTab1Left, kTab1Top, "SSTab1", 1},
    {"Frame6", kTab1Left + 121, kTab1Top + 150, "SSTab1", 1},
    {"Frame7", kTab1Left + 6000, kTab1Top + 150, "SSTab1", 1},
    {"LpRead", kTab1Left, kTab1Top, "SSTab1", 2},
    {"Frame2", kTab1Left + 120, kTab1Top + 1920, "SSTab1", 2},
    {"Tab3", kTab1Left, kTab1Top, "SSTab1", 3},
};

// The reference points into the static table, so it stays valid for the whole run. A misspelt
// container name aborts the program through qFatal() rather than failing one row, because no
// position could be worked out for it.
const Container& container(const QString& name) {
    for (const Container& c : kContainers)
        if (name == QLatin1String(c.name)) return c;
    qFatal("unknown container");
}

// Hidden until its toggle button (cmdLPindexon, cmdDisplayindex) is pressed.
enum Shown { Visible, Hidden, Toggled };

// One control of the design in twips, measured from the corner of the container named in `in`. The
// name must equal the widget's object name: it is both the tag of the test row and the key for
// findChild().
struct Designed {
    QString name;
    QString in; // container
    int left, top, width, height;
    // Defaults to Visible, so only rows that start hidden spell it out.
    Shown shown = Visible;
};

// Builds the object name of one element of a numbered group: at("Label2", 55) gives "Label2(55)".
QString at(const char* name, int index) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

// The controls of the design, as its tables and grids give them.
QList<Designed> designedControls() {
    // Single controls are listed first; the regular grids are appended by the loops further down.
    // The list is built anew on each call. As an example of the units, Text3 at 1620, 79 with size
    // 2134 x 374 becomes 108, 5 with size 142 x 25 in pixels.
    QList<Designed> d{
        // top area
        {"Label7", "", 120, 120, 1455, 255},
        {"Text3", "", 1620, 79, 2134, 374},
        {"Label17", "", 121, 495, 1210, 242},
        {"Text5", "", 1620, 466, 2134, 374},
        {"Label10", "", 4965, 120, 1050, 255},
        {"Combo_CommPort", "", 6000, 60, 1089, 405},
        {"Label9", "", 4605, 555, 1410, 255},
        {"Combo_Modbus_add_sel", "", 6000, 476, 1089, 405},
        {"Label6", "", 7260, 120, 1035, 375},
        {"Combo_BaudRate_Sel", "", 8280, 60, 1430, 405},
        {"Label39", "", 7260, 540, 1050, 255},
        {"Combo_StopBit", "", 8280, 480, 1430, 405},
        {"On_Line", "", 9840, 79, 1650, 366},
        {"txt_Online", "", 9840, 499, 1650, 366},
        {"Label51", "", 8760, 1005, 975, 255},
        {"txt_Wiring", "", 9840, 960, 1650, 405},
        {"Label52", "", 8760, 1380, 975, 240},
        {"txt_Phasor", "", 9840, 1350, 1650, 374},
        {"Label2(2)", "", 8640, 1920, 1095, 270},
        {"txt_PTRatio", "", 9840, 1800, 1695, 405},
        {"Label2(15)", "", 8640, 2280, 1095, 270},
        {"txtPTRatio2", "", 9840, 2160, 1695, 405},
        {"Label2(3)", "", 8640, 2760, 1095, 270},
        {"txt_CTRatio", "", 9840, 2640, 1695, 405},
        {"Frame1", "", 8602, 3120, 2940, 2040},
        {"txt_Display_Item", "Frame1", 120, 360, 2655, 1530},
        {"SSTab2", "", 120, 840, 8415, 4335},
        {"SSTab1", "", 120, 5280, 11385, 2910},
        {"txtLPindex", "", 1800, 960, 3375, 3975, Toggled},
        {"txtDisplayIndex", "", 5160, 960, 3375, 3975, Toggled},
        // "Real time Data" below the grid
        {"Label2(55)", "RealTime", 120, 2250, kNone, kNone},
        {"Label2(54)", "RealTime", 1455, 2235, kNone, kNone},
        {"Label2(53)", "RealTime", 2835, 2235, kNone, kNone},
        {"Label2(13)", "RealTime", 4200, 2235, kNone, kNone},
        {"txtFrequency", "RealTime", 4230, 2490, 1215, 405},
        // "Meter Settig"
        {"cmd_Test_Modbus", "MeterSettig", 121, 90, 1745, 560},
        {"Combo_Modbus_add", "MeterSettig", 1903, 105, 975, 375},
        {"Cmd_Modbus_BaudRate", "MeterSettig", 121, 720, 1745, 360},
        {"Combo_Modbus_BaudRate", "MeterSettig", 1903, 720, 979, 375},
        {"Comm_Change_StopBit", "MeterSettig", 120, 1230, 1745, 360},
        {"Combo_SetStopBit", "MeterSettig", 1905, 1230, 975, 375},
        {"Cmd_PT_Ratio", "MeterSettig", 121, 1725, 1745, 360},
        {"Combo_PT_Ratio", "MeterSettig", 1903, 1725, 975, 375},
        {"Cmd_CT_Ratio", "MeterSettig", 121, 2220, 1745, 360},
        {"Combo_CT_Ratio", "MeterSettig", 1903, 2220, 975, 375},
        {"Comm_ChangeWiring", "MeterSettig", 3240, 105, 1620, 360},
        {"Combo_SetWiring", "MeterSettig", 5025, 105, 1575, 375},
        {"Comm_SetTime", "MeterSettig", 3240, 750, 1620, 360},
        {"Command1", "MeterSettig", 5040, 720, 1620, 360},
        {"Frame4", "MeterSettig", 3480, 1440, 2895, 1095},
        {"txtPT1", "Frame4", 120, 120, 1210, 405},
        {"Label2(14)", "Frame4", 1320, 240, 255, 255},
        {"txtPT2", "Frame4", 1560, 120, 1210, 405},
        {"Comm_change_VT", "Frame4", 360, 600, 2220, 360},
        {"Frame5", "MeterSettig", 6720, 120, 4470, 2475},
        {"Label13", "Frame5", 242, 275, 1331, 297},
        {"Combo_Display_Ser_sel", "Frame5", 924, 251, 855, 330},
        {"Label11", "Frame5", 240, 645, 495, 255},
        {"Combo_Display_Item_sel", "Frame5", 930, 600, 855, 375},
        {"Command5", "Frame5", 1800, 480, 1800, 320},
        {"cmdDisplayindex", "Frame5", 3680, 360, 670, 1215},
        {"Label8", "Frame5", 240, 1200, 615, 495},
        {"Combo1", "Frame5", 960, 1320, 855, 375},
        {"Command6", "Frame5", 1800, 1320, 1771, 320},
        {"Cmd_Dis_MFGSerial", "Frame5", 240, 1920, 3234, 360, Hidden},
        // "LoadProfile setting"
        {"Frame6", "LpSetting", 121, 150, 4935, 2178},
        {"Label33", "Frame6", 120, 1680, kNone, kNone},
        {"Combo_G1_Setting(0)", "Frame6", 1440, 1562, kNone, kNone},
        {"Label34", "Frame6", 2280, 1680, kNone, kNone},
        {"Combo_G1_Setting(1)", "Frame6", 3000, 1562, kNone, kNone},
        {"Comm_LP_G1_Set", "Frame6", 3840, 1540, 900, 375},
        {"Frame7", "LpSetting", 6000, 150, 5175, 2178},
        {"Label36", "Frame7", 120, 1560, kNone, kNone},
        {"Combo_G2_Setting(0)", "Frame7", 1440, 1562, 855, kNone},
        {"Label35", "Frame7", 2400, 1560, kNone, kNone},
        {"Combo_G2_Setting(1)", "Frame7", 3240, 1562, kNone, kNone},
        {"Comm_LP_G2_Set", "Frame7", 4080, 1540, 900, 375},
        {"cmdLPindexon", "LpSetting", 5130, 630, 780, 1335},
        // "LoadProfile basic data and Read"
        {"Label_ch(12)", "LpRead", 9480, 30, kNone, kNone},
        {"Label_ch(13)", "LpRead", 10200, 30, kNone, kNone},
        {"Label23", "LpRead", kNone, 315, kNone, kNone},
        {"Label22", "LpRead", kNone, 675, kNone, kNone},
        {"Text_LP_interval(0)", "LpRead", 9480, 255, 615, 375},
        {"Text_LP_Data_Counter(0)", "LpRead", 10200, 255, 615, 375},
        {"Text_LP_interval(1)", "LpRead", 9480, 630, 615, 375},
        {"Text_LP_Data_Counter(1)", "LpRead", 10200, 630, 615, 375},
        {"Label16", "LpRead", 360, 1080, kNone, kNone},
        {"Label15", "LpRead", 1920, 1110, kNone, kNone},
        {"Text_Valid_int_num(0)", "LpRead", 2760, 1035, 1335, 375},
        {"Label14", "LpRead", 4320, 1110, kNone, kNone},
        {"Text_Valid_int_num(1)", "LpRead", 5160, 1035, 1335, 375},
        {"Label37", "LpRead", 360, 1470, kNone, kNone},
        {"Label12", "LpRead", 1920, 1470, kNone, kNone},
        {"Text_Max_int_num(0)", "LpRead", 2760, 1425, 1335, 375},
        {"Label4", "LpRead", 4320, 1470, kNone, kNone},
        {"Text_Max_int_num(1)", "LpRead", 5160, 1425, 1335, 375},
        {"Comm_Clr_G1_Data", "LpRead", 6721, 1350, 1600, 375},
        {"Comm_Clr_G2_Data", "LpRead", 8404, 1350, 1600, 375},
        {"Frame2", "LpRead", 120, 1920, 11055, 630},
        {"Label3", "Frame2", 120, 240, kNone, kNone},
        {"Combo_LP_Read_Group_Sel", "Frame2", 840, 240, 600, 330},
        {"Label5(0)", "Frame2", 1529, 253, kNone, kNone},
        {"Combo_LP_Start_No", "Frame2", 2343, 214, 975, 375},
        {"Label5(1)", "Frame2", 3360, 255, kNone, kNone},
        {"Combo_LP_Stop_No", "Frame2", 4080, 214, 975, 375},
        {"Command8", "Frame2", 5160, 192, 1845, 375},
        {"Text6", "Frame2", 7080, 192, 3855, 375},
        // "Tab 3"
        {"Label27", "Tab3", 225, 240, kNone, kNone},
        {"Combo_LP_Read_Group_Sel1", "Tab3", 840, 150, 855, 375},
        {"Label28", "Tab3", 2055, 240, kNone, kNone},
        {"Combo4", "Tab3", 3360, 195, 1215, 375, Hidden},
        {"Command11", "Tab3", 4680, 150, 1452, 396, Hidden},
        {"Label38", "Tab3", 6720, 240, kNone, kNone},
        {"Combo2", "Tab3", 8041, 195, 1215, 375, Hidden},
        {"Command7", "Tab3", 9361, 90, 1665, 485, Hidden},
        {"Text10", "Tab3", 120, 585, 3718, 1880, Hidden},
        {"Text11", "Tab3", 3900, 585, 3718, 1880, Hidden},
        {"Text12", "Tab3", 7695, 585, 3245, 1880, Hidden},
    };

    // "Real time Data": six columns of four boxes under their header labels.
    const char* const columnBoxes[] = {"txt_V_N",        "txt_I_Result",  "txt_W_Result",
                                       "txt_Var_Result", "txt_VA_Result", "txt_PF_Result"};
    // The label numbers follow no rule the loop could compute, so this table pairs them with the
    // columns from left to right.
    const int headerLabels[] = {56, 46, 45, 44, 43, 42};
    const int headerLefts[] = {120, 1455, 2835, 4200, 5610, 6945};
    const int boxLefts[] = {150, 1515, 2865, 4230, 5580, 6945};
    // The first three rows stand 390 twips apart while a box is 405 high, so neighbours there
    // share one row of pixels.
    const int rowTops[] = {600, 990, 1380, 1785};
    for (int c = 0; c < 6; ++c) {
        d << Designed{at("Label2", headerLabels[c]), "RealTime", headerLefts[c], 360, kNone, kNone};
        // The first column is numbered from 0 and the other five from 3. Column 1, row 2 is
        // therefore txt_I_Result(5) at 1515, 1380, while column 0, row 2 is txt_V_N(2).
        for (int r = 0; r < 4; ++r)
            d << Designed{at(columnBoxes[c], c == 0 ? r : r + 3),
                          "RealTime",
                          boxLefts[c],
                          rowTops[r],
                          1215,
                          405};
    }
    // Shared by the voltage boxes, which use all four tops, and the two angle columns, which use
    // the first three.
    const int lowerTops[] = {2490, 2895, 3300, 3705};
    for (int r = 0; r < 4; ++r)
        d << Designed{at("txt_V_B", r), "RealTime", 150, lowerTops[r], 1215, 405};
    for (int r = 0; r < 3; ++r) {
        d << Designed{at("txt_V_Angle", r), "RealTime", 1515, lowerTops[r], 1215, 405};
        d << Designed{at("txt_I_Angle", r), "RealTime", 2865, lowerTops[r], 1215, 405};
    }
    // Pairs the five rows with their labels: txt_kWh(0) belongs to Label2(48), txt_kWh(1) to
    // Label2(1).
    const int energyLabels[] = {48, 1, 49, 0, 59};
    const int energyTops[] = {2325, 2700, 3075, 3450, 3825};
    for (int i = 0; i < 5; ++i) {
        d << Designed{at("txt_kWh", i), "RealTime", 6945, energyTops[i], 1215, kNone};
        // Only the left edge is given, so the top and size of these labels are not compared; they
        // must still lie inside the window and be uncovered.
        d << Designed{at("Label2", energyLabels[i]), "RealTime", 5880, kNone, kNone, kNone};
    }

    // "Total kWh": four phase columns, five rows.
    const int phaseLabels[] = {12, 11, 10, 9};
    const int phaseLabelLefts[] = {1560, 2910, 4275, 5520};
    const int phaseLefts[] = {1545, 2880, 4200, 5520};
    const int rowLabels[] = {5, 8, 6, 7, 4};
    // Row tops shared by the row labels and the boxes beside them.
    const int kwhTops[] = {840, 1350, 1845, 2340, 2880};
    for (int c = 0; c < 4; ++c)
        d << Designed{
            at("Label2", phaseLabels[c]), "TotalKwh", phaseLabelLefts[c], 480, kNone, kNone};
    for (int r = 0; r < 5; ++r) {
        d << Designed{at("Label2", rowLabels[r]), "TotalKwh", 120, kwhTops[r], kNone, kNone};
        // The boxes are numbered down each column, after the 0 to 4 used on the "RealTime" page.
        // Column 2, row 3 is 5 + 10 + 3, so txt_kWh(18) at 4200, 2340; the last one is
        // txt_kWh(24).
        for (int c = 0; c < 4; ++c)
            d << Designed{
                at("txt_kWh", 5 + 5 * c + r), "TotalKwh", phaseLefts[c], kwhTops[r], 1215, 405};
    }

    // "LoadProfile setting": the channel grids, labels just left of the lists.
    const char* const g1Labels[] = {"Label1",  "Label18", "Label19", "Label20",
                                    "Label21", "Label24", "Label25", "Label26",
                                    "Label29", "Label30", "Label31", "Label32"};
    const char* const g2Labels[] = {"Label48", "Label47", "Label46", "Label45",
                                    "Label44", "Label43", "Label42", "Label41"};
    const int gridLefts[] = {360, 1440, 2520, 3600};
    const int gridLabelLefts[] = {120, 1200, 2280, 3360};
    const int gridTops[] = {360, 720, 1080};
    // Channels fill rows of four: ch % 4 picks the column and ch / 4 the row. Elements 0 and 1 of
    // the group are the two lists already given above, hence ch + 2. Channel index 5 is
    // Combo_G1_Setting(7) at 1440, 720, with Label24 at 1200.
    for (int ch = 0; ch < 12; ++ch) {
        d << Designed{at("Combo_G1_Setting", ch + 2),
                      "Frame6",
                      gridLefts[ch % 4],
                      gridTops[ch / 4],
                      735,
                      345};
        d << Designed{g1Labels[ch], "Frame6", gridLabelLefts[ch % 4], kNone, kNone, kNone};
    }
    // Eight channels need only the first two entries of gridTops.
    for (int ch = 0; ch < 8; ++ch) {
        d << Designed{at("Combo_G2_Setting", ch + 2),
                      "Frame7",
                      gridLefts[ch % 4],
                      gridTops[ch / 4],
                      735,
                      345};
        d << Designed{g2Labels[ch], "Frame7", gridLabelLefts[ch % 4], kNone, kNone, kNone};
    }

    // "LoadProfile basic data and Read": the channel captions and boxes.
    const int captionLefts[] = {960, 1680, 2400, 3120, 3840, 4560};
    for (int i = 0; i < 6; ++i)
        d << Designed{at("Label_ch", i), "LpRead", captionLefts[i], 30, kNone, kNone};
    // The later captions are numbered against their order on screen: Label_ch(11) stands at 5280
    // and Label_ch(6) at 5280 + 5 * 720 = 8880. Counting upwards here would test each against
    // another one's place.
    const int laterCaptions[] = {11, 10, 9, 8, 7, 6}; // Ch7 ... Ch12
    for (int i = 0; i < 6; ++i)
        d << Designed{at("Label_ch", laterCaptions[i]), "LpRead", 5280 + 720 * i, 30, kNone, kNone};
    // Lefts for both groups of boxes; the second group uses the first eight, directly below those
    // of the first.
    const int channelLefts[] = {840,  1560, 2295, 3000, 3720, 4440,
                                5160, 5880, 6615, 7320, 8040, 8760};
    for (int i = 0; i < 12; ++i)
        d << Designed{at("Text_LP_G1_Data", i), "LpRead", channelLefts[i], 255, 615, 375};
    for (int i = 0; i < 8; ++i)
        d << Designed{at("Text_LP_G2_Data", i), "LpRead", channelLefts[i], 630, 615, 375};
    return d;
}

int px(int twips) {
    // A twip is 1/1440 inch, so 15 of them make a pixel at 96 dpi. Rounding goes to the nearest
    // pixel: 8602 / 15 is 573.47 and gives 573.
    return int(std::lround(twips / 15.0));
}

// The tab control and page a container is on, made current.
void showPage(kv::MainForm& f, const Container& c) {
    // A control on a page that is not current is neither visible nor found by childAt(), so this
    // has to run before those checks. Containers outside the tab controls need no switch.
    if (!c.tab) return;
    auto* tab = f.findChild<QTabWidget*>(QLatin1String(c.tab));
    tab->setCurrentIndex(c.page);
}

// The designed rectangle of a control in client pixels; its own size where
// the design gives none.
QRect designedRect(const Designed& d, const QWidget* w) {
    const Container& c = container(d.in);
    // The real position, in the same client pixels as the designed one, fills in for a missing
    // left or top. An edge the design leaves open thus never narrows the rectangle.
    const QPoint origin = w->mapTo(w->window(), QPoint(0, 0));
    return QRect(d.left == kNone ? origin.x() : px(c.left + d.left),
                 d.top == kNone ? origin.y() : px(c.top + d.top),
                 d.width == kNone ? w->width() : px(d.width),
                 d.height == kNone ? w->height() : px(d.height));
}

// Whether the window shows `w` at `p` (client coordinates): the control
// itself, or another control that the design itself lays over that point (a
// frame or tab control does not count: their pixels there are empty
// background, or a tab row).
bool shownAt(kv::MainForm& f, QWidget* w, QPoint p, QString& found) {
    // childAt() returns the innermost visible child, which may be a part of the control, such as
    // the line edit inside a combo box; the ancestor test below accepts that. It returns null
    // where only the bare window shows.
    QWidget* top = f.childAt(p);
    found = top ? top->objectName() + " " + top->metaObject()->className() : "nothing";
    if (!top) return false;
    if (top == w || w->isAncestorOf(top)) return true;
    // Being a designed control is not enough: the point must also lie in that control's designed
    // rectangle, so one that has strayed over `w` still fails. Label13, for instance, spans x 472
    // to 560 and Combo_Display_Ser_sel is designed from x 518, so the label's right corners may
    // show the list.
    for (const Designed& d : designedControls()) {
        QWidget* other = f.findChild<QWidget*>(d.name);
        if (!other || other == w || !other->isVisible() || qobject_cast<QGroupBox*>(other) ||
            qobject_cast<QTabWidget*>(other))
            continue;
        if ((top == other || other->isAncestorOf(top)) && designedRect(d, other).contains(p))
            return true;
    }
    return false;
}

} // namespace

// Compares the running window with the design, one data row per control. designedRectangles_data()
// turns designedControls() into rows; for each, designedRectangles() restores the opening pages,
// brings up the control's page, compares place and size and then probes which widget is on top.
// Rows share one window and so must leave no lasting change beyond the current tab pages.
// captionsReadable() works on its own window and takes its controls from the widget tree instead
// of the design.
class TestMainFormLayout : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void designedRectangles_data();
    void designedRectangles();
    void captionsReadable();

  private:
    // One shown window for the rows that only look: building and showing a
    // window costs far more than checking a control. A row that opens an item
    // list gets a window of its own.
    std::unique_ptr<MainFormRig> shared_;
    QMap<QString, int> startPages_; // each tab control's page as the window opens
};

void TestMainFormLayout::initTestCase() {
    shared_ = std::make_unique<MainFormRig>();
    shared_->form->show();
    QVERIFY(QTest::qWaitForWindowExposed(shared_->form.get()));
    // Recorded before any row switches a page. Were a tab control without an entry here, a row
    // would inherit the page chosen by the row before it.
    for (auto* tab : shared_->form->findChildren<QTabWidget*>())
        startPages_[tab->objectName()] = tab->currentIndex();
}

void TestMainFormLayout::designedRectangles_data() {
    QTest::addColumn<QString>("in");
    // The rectangle only carries four numbers and is never used as an area. QRect hands back a
    // width or height of -1 unchanged, so kNone survives the trip.
    QTest::addColumn<QRect>("twips"); // left, top, width, height; kNone where not designed
    QTest::addColumn<int>("shown");
    // The tag is the object name, which designedRectangles() reads back to find the widget, so
    // names must be unique across the list.
    for (const Designed& d : designedControls())
        QTest::newRow(qPrintable(d.name))
            << d.in << QRect(d.left, d.top, d.width, d.height) << int(d.shown);
}

void TestMainFormLayout::designedRectangles() {
    QFETCH(QString, in);
    QFETCH(QRect, twips);
    QFETCH(int, shown);
    std::unique_ptr<MainFormRig> own;
    // Opening an item list in the shared window would leave it lying over controls that later rows
    // probe.
    if (shown == Toggled) {
        own = std::make_unique<MainFormRig>();
        own->form->show();
        QVERIFY(QTest::qWaitForWindowExposed(own->form.get()));
    }
    // Both owners outlive this reference: `own` lasts to the end of the function and shared_ to
    // the end of the test object.
    kv::MainForm& f = *(own ? own : shared_)->form;
    // showPage() does nothing for controls outside the tabs, so without this reset their result
    // would depend on which row ran before, or on running a single row alone.
    for (auto it = startPages_.cbegin(); it != startPages_.cend(); ++it)
        control<QTabWidget>(f, it.key())->setCurrentIndex(it.value());
    QCOMPARE(f.size(), QSize(777, 549));
    const Container& c = container(in);
    showPage(f, c);

    auto* w = f.findChild<QWidget*>(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(w);
    // Mapped to the window, so the real nesting depth of the control does not matter.
    const QRect r(w->mapTo(&f, QPoint(0, 0)), w->size());
    // The designed numbers, each to within the pixel that rounding may cost.
    const auto near = [](int got, int designed) { return std::abs(got - designed) <= 1; };
    // Container and offset are added in twips and rounded once; rounding each by itself could add
    // a second error on top of the permitted pixel.
    if (twips.left() != kNone)
        QVERIFY2(near(r.left(), px(c.left + twips.left())), qPrintable(QString::number(r.left())));
    if (twips.top() != kNone)
        QVERIFY2(near(r.top(), px(c.top + twips.top())), qPrintable(QString::number(r.top())));
    if (twips.width() != kNone)
        QVERIFY2(near(r.width(), px(twips.width())), qPrintable(QString::number(r.width())));
    // A caption too long for one readable line wraps and grows downward.
    auto* label = qobject_cast<QLabel*>(w);
    // Only growth is excused. Label52 is designed 240 twips or 16 pixels high: wrapped onto two
    // lines it may be taller, but a height of 10 would still be compared and fail.
    const bool wrapped = label && label->wordWrap() && r.height() > px(twips.height());
    if (twips.height() != kNone && !wrapped)
        QVERIFY2(near(r.height(), px(twips.height())), qPrintable(QString::number(r.height())));
    QVERIFY2(QRect(0, 0, 777, 549).contains(r), "outside the client area");

    // Toggled controls must be hidden at this point too, since the comparison is with Visible
    // alone. A hidden control ends here because childAt() would never report it.
    QCOMPARE(w->isVisible(), shown == Visible);
    if (shown == Hidden) return;
    if (shown == Toggled) { // the item lists float above the measurement pages when opened
        const bool lp = w->objectName() == QLatin1String("txtLPindex");
        // Brings up the page that holds the button: cmdLPindexon is on page 1, cmdDisplayindex in
        // Frame5 on page 0.
        control<QTabWidget>(f, "SSTab1")->setCurrentIndex(lp ? 1 : 0);
        f.findChild<QAbstractButton*>(lp ? "cmdLPindexon" : "cmdDisplayindex")->click();
        QVERIFY(w->isVisible());
    }
    // Whole and on top: every corner and the centre belong to the control. A
    // container's own pixels are its border, so its corners are probed there.
    // A frame is probed on its very bottom row, where its lower edge is drawn.
    const bool frame = qobject_cast<QGroupBox*>(w);
    // Other controls are probed two pixels in, clear of the single pixel row that neighbouring
    // boxes may share.
    const int dx = frame ? 1 : 2;
    const int dy = frame ? 0 : 2;
    // QRect's right and bottom are the last pixels inside. Text3 at 108, 5 with size 142 x 25 ends
    // at 249, 29, so its corners are probed at x 110 and 247, y 7 and 27, and its centre at 178,
    // 17.
    const QList<QPoint> probes{r.center(), r.topLeft() + QPoint(dx, dy),
                               r.topRight() + QPoint(-dx, dy), r.bottomLeft() + QPoint(dx, -dy),
                               r.bottomRight() + QPoint(-dx, -dy)};
    // The first probe that shows something foreign ends the row, and the message names the pixel
    // and the widget found there. Tab controls pass every probe by, so for them only geometry and
    // visibility count.
    for (const QPoint& p : probes) {
        if (qobject_cast<QGroupBox*>(w) && p == r.center()) continue; // its children's place
        if (qobject_cast<QTabWidget*>(w)) continue;                   // pages and captions
        QString found;
        QVERIFY2(shownAt(f, w, p, found),
                 qPrintable(QStringLiteral("(%1,%2) shows %3").arg(p.x()).arg(p.y()).arg(found)));
    }
}

// No caption is shrunk below 7.5 pt, and each is whole: on one line within
// its control, or wrapped onto lines its control has room for.
void TestMainFormLayout::captionsReadable() {
    MainFormRig rig;
    kv::MainForm& f = *rig.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // Faults are collected and reported together, so one run names all unreadable captions instead
    // of stopping at the first.
    QStringList checked, faults;
    // The search does not ask for visibility, so captions on other pages and on hidden controls
    // are measured as well.
    for (QWidget* w : f.findChildren<QWidget*>()) {
        QString text;
        int room = w->width();
        if (auto* l = qobject_cast<QLabel*>(w)) {
            text = l->text();
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            text = b->text();
            room -= 8; // the button's face inside its border
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            text = g->title();
        } else {
            continue;
        }
        // The object name identifies the caption in the report, so widgets without one are left
        // out.
        if (text.isEmpty() || w->objectName().isEmpty()) continue;
        checked << w->objectName();
        const QString what = w->objectName() + " \"" + text + "\"";
        // pointSizeF() is -1 for a font sized in pixels, so such a font is reported as well:
        // captions need a size in points.
        if (w->font().pointSizeF() < 7.5)
            faults << what + " at " + QString::number(w->font().pointSizeF()) + " pt";
        const QFontMetrics fm(w->font());
        // horizontalAdvance() measures the text as a single line, so a caption with a line break
        // has to go on to the wrapped check whatever its width.
        if (fm.horizontalAdvance(text) <= room && !text.contains(u'\n')) continue;
        // Wrapped: the lines must fit the control's height.
        auto* label = qobject_cast<QLabel*>(w);
        // Group box titles and plain buttons do not count as wrapping, so a title wider than its
        // frame is cut off.
        const bool wraps = label ? label->wordWrap() : w->inherits("kv::WrappingButton");
        // The height of 1000 is only a generous limit for the measurement. The width is checked
        // again below because a single word longer than the room cannot be broken and sticks out.
        const QRect lines = fm.boundingRect(QRect(0, 0, room, 1000), Qt::TextWordWrap, text);
        if (!wraps)
            faults << what + " is cut off";
        else if (lines.width() > room || lines.height() > w->height())
            faults << what + " has no room for its lines";
    }
    // Guards against a pass in which the loop found nothing to measure.
    QVERIFY(checked.contains("Label52"));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
}

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(TestMainFormLayout)
#include "tst_main_form_layout.moc"
