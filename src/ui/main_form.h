#pragma once

#include "diagnostics/message_kind.h"
#include "loadprofile/lp_download.h"
#include "loadprofile/lp_files.h"
#include "modbus/modbus_link.h"
#include "polling/pending_flags.h"
#include "polling/poll_cycle.h"
#include "settings/setting_commands.h"
#include "ui/diagnostics/message_tap.h"
#include "ui/picking_combo_box.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace kv {

class LockableComboBox;
class MessagePresenter;

// The tool's one window. It owns all state of a session as members: the link,
// the pending flags, the load-profile state. Controls keep their design names;
// a control array is one std::array indexed by the design index.
class MainForm final : public QWidget, private PollHost, private LpDownloadHost {
    Q_OBJECT
  public:
    struct Services {
        SerialPort& port;
        Clock& clock;
        EventPump& pump;
        MessagePresenter& messages;
        // The PC's local date and time; the system clock when not set.
        std::function<QDateTime()> now = {};
        // The folder whose "LP Data" receives the downloads; the program's own
        // folder when empty.
        QString programDir = {};
        // The file operations of the download; the PC's file system when null.
        LpFiles* files = nullptr;
    };

    explicit MainForm(Services services, QWidget* parent = nullptr);
    ~MainForm() override;

    // ---- state shared by the subsystems ----
    bool Is_On_Line = false;
    std::uint16_t Meter_Address = 0;
    PendingFlags flags;
    bool Display_Item_Refresh = true;
    // Load profile: interval lists and the Read and Save download.
    int LP_Listed_Count = 0;
    std::array<double, 2> LP_Begin_Count{0, 0};

  private:
    QtLpFiles ownFiles_; // before the download that writes through it

  public:
    ModbusLink link;
    PollCycle poll;
    LpDownload lpDownload; // holds LP_Download_Armed, LP_Next_Interval, ...

    SerialPort& port() { return port_; }
    MessagePresenter& messages() { return messages_; }

    // ---- handlers ----
    void Form_Load();
    void On_Line_Click();
    void Combo_CommPort_Click();
    void Combo_BaudRate_Sel_Click();
    void Combo_StopBit_Click();
    void Combo_Modbus_add_sel_Click();
    void Combo_Modbus_add_sel_Validate();
    void Combo_Modbus_add_Validate();
    void cmdDisplayindex_Click();
    void cmdLPindexon_Click();
    void Combo_LP_Read_Group_Sel_Click();
    void Combo_LP_Start_No_Click();
    void Combo_LP_Stop_No_Click();
    void Combo_LP_Read_Group_Sel1_Click();
    void Timer1Sec_Timer();
    void Timer_RS_Lpf_Timer();
    void Refresh_LP_Interval_Lists() override;
    void Combo_LP_Start_No_Validate();
    void Combo_LP_Stop_No_Validate();
    void Command8_Click();
    // Setting commands: the presses raise flags, the validators check entries.
    void Comm_SetTime_Click();
    void cmd_Test_Modbus_Click();
    void Cmd_Modbus_BaudRate_Click();
    void Comm_Change_StopBit_Click();
    void Cmd_CT_Ratio_Click();
    void Cmd_PT_Ratio_Click();
    void Cmd_Dis_MFGSerial_Click();
    void Command6_Click();
    void Command5_Click();
    void Comm_ChangeWiring_Click();
    void Comm_change_VT_Click();
    void Combo_CT_Ratio_Validate();
    void Combo_PT_Ratio_Validate();
    void Command1_Click();
    void Comm_Clr_G1_Data_Click();
    void Comm_Clr_G2_Data_Click();
    void Comm_LP_G1_Set_Click();
    void Comm_LP_G2_Set_Click();

    // ---- helpers for the other parts of the window ----
    static void setButtonBackColor(QPushButton* button, const QColor& color);
    static void setBackColor(QWidget* box, const QColor& color);
    // The colour last given by the two setters (invalid when none was).
    static QColor backColor(const QWidget* widget);
    // Runs `handler` whenever `box` (or its edit field) loses the input focus.
    void onFocusLost(QWidget* box, void (MainForm::*handler)());
    // Clears a list and fills it with `entries`, leaving nothing selected and
    // firing no selection event, so the next select fires exactly once.
    static void fillList(QComboBox* list, const QStringList& entries);

    static constexpr QColor kOnLineColor{128, 255, 128};
    static constexpr QColor kOffLineColor{255, 192, 192};
    static constexpr QColor kResumeColor{255, 128, 128};

    // ---- top area ----
    QLabel *Label7{}, *Label17{}, *Label10{}, *Label9{}, *Label6{}, *Label39{}, *Label51{},
        *Label52{};
    QLineEdit *Text3{}, *Text5{}, *txt_Online{}, *txt_Wiring{}, *txt_Phasor{}, *txt_PTRatio{},
        *txtPTRatio2{}, *txt_CTRatio{};
    LockableComboBox *Combo_CommPort{}, *Combo_Modbus_add_sel{}, *Combo_BaudRate_Sel{};
    QComboBox* Combo_StopBit{};
    QPushButton* On_Line{};
    QGroupBox* Frame1{};
    QPlainTextEdit *txt_Display_Item{}, *txtLPindex{}, *txtDisplayIndex{};
    QTabWidget *SSTab1{}, *SSTab2{};
    QTimer *Timer1Sec{}, *Timer_RS_Lpf{};
    std::array<QLabel*, 60> Label2{};

    // ---- SSTab2 "Real time Data" and "Total kWh" ----
    std::array<QLineEdit*, 4> txt_V_N{}, txt_V_B{};
    std::array<QLineEdit*, 7> txt_I_Result{}, txt_W_Result{}, txt_Var_Result{}, txt_VA_Result{},
        txt_PF_Result{}; // indices 3..6
    std::array<QLineEdit*, 3> txt_V_Angle{}, txt_I_Angle{};
    QLineEdit* txtFrequency{};
    std::array<QLineEdit*, 25> txt_kWh{};

    // ---- SSTab1 "Meter Settig" ----
    QPushButton *cmd_Test_Modbus{}, *Cmd_Modbus_BaudRate{}, *Comm_Change_StopBit{}, *Cmd_PT_Ratio{},
        *Cmd_CT_Ratio{}, *Comm_ChangeWiring{}, *Comm_SetTime{}, *Command1{}, *Comm_change_VT{},
        *Command5{}, *cmdDisplayindex{}, *Command6{}, *Cmd_Dis_MFGSerial{};
    QComboBox *Combo_Modbus_add{}, *Combo_Modbus_BaudRate{}, *Combo_SetStopBit{}, *Combo_PT_Ratio{},
        *Combo_CT_Ratio{}, *Combo_SetWiring{}, *Combo_Display_Ser_sel{}, *Combo_Display_Item_sel{},
        *Combo1{};
    QGroupBox *Frame4{}, *Frame5{};
    QLineEdit *txtPT1{}, *txtPT2{};
    QLabel *Label13{}, *Label11{}, *Label8{};

    // ---- SSTab1 "LoadProfile setting" ----
    QGroupBox *Frame6{}, *Frame7{};
    std::array<QComboBox*, 14> Combo_G1_Setting{};
    std::array<QComboBox*, 10> Combo_G2_Setting{};
    std::array<QLabel*, 12> G1_Channel_Labels{}; // Label1, Label18 ... Label32
    std::array<QLabel*, 8> G2_Channel_Labels{};  // Label48 ... Label41
    QLabel *Label33{}, *Label34{}, *Label36{}, *Label35{};
    QPushButton *Comm_LP_G1_Set{}, *Comm_LP_G2_Set{}, *cmdLPindexon{};

    // ---- SSTab1 "LoadProfile basic data and Read" ----
    std::array<QLabel*, 14> Label_ch{};
    std::array<QLineEdit*, 12> Text_LP_G1_Data{};
    std::array<QLineEdit*, 8> Text_LP_G2_Data{};
    std::array<QLineEdit*, 2> Text_LP_interval{}, Text_LP_Data_Counter{}, Text_Valid_int_num{},
        Text_Max_int_num{};
    QLabel *Label23{}, *Label22{}, *Label16{}, *Label15{}, *Label14{}, *Label37{}, *Label12{},
        *Label4{}, *Label3{};
    std::array<QLabel*, 2> Label5{};
    QPushButton *Comm_Clr_G1_Data{}, *Comm_Clr_G2_Data{}, *Command8{};
    QGroupBox* Frame2{};
    QComboBox* Combo_LP_Read_Group_Sel{};
    PickingComboBox *Combo_LP_Start_No{}, *Combo_LP_Stop_No{};
    QLineEdit* Text6{};

    // ---- SSTab1 "Tab 3" ----
    QLabel *Label27{}, *Label28{}, *Label38{};
    QComboBox *Combo_LP_Read_Group_Sel1{}, *Combo4{}, *Combo2{};
    QPushButton *Command11{}, *Command7{};
    QPlainTextEdit *Text10{}, *Text11{}, *Text12{};

  signals:
    // After every poll pass that started, with the bytes its reads brought.
    void pollPassEnded(const kv::PassReadings& readings);
    // A Read and Save download wrote its last interval into `path`.
    void lpDownloadFinished(const QString& path, int firstInterval, int lastInterval);
    // Every text written into Text6 (not its clearing) and every message
    // box's text, as it appears.
    void messageShown(const QString& text, kv::MessageKind kind);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // ---- the poll pass's view of the window ----
    void setOnlineText(const QString& text) override;
    void Decode_Poll_Block(const QByteArray& block) override;
    void showFrequency(const QString& text) override;
    void Decode_Phase_Energy(const QByteArray& rx) override;
    void setText6(const QString& text) override;
    void showRatios(const QString& ptRatio, const QString& ctRatio) override;
    void showPtRatio2(const QString& text) override;
    void runWriter(PendingCommand command) override;
    bool pollingEnabled() const override;
    void scheduleNextPass() override;
    void passEnded(const PassReadings& readings) override { emit pollPassEnded(readings); }

    // ---- the download's view of the window ----
    QString startNoText() override;
    QString stopNoText() override;
    int readGroupIndex() override;
    QString serialText() override;
    QString dataCounterText(int group) override;
    QString channelCodeText(int group, int i) override;
    bool isOnLine() override { return Is_On_Line; }
    void setStatusText(const QString& text) override;
    void setCommand8Caption(const QString& caption) override;
    void setCommand8Background(Command8Background background) override;
    void setPollTimerEnabled(bool on) override;
    void setDownloadTimerEnabled(bool on) override;
    void showError(const QString& title, const QString& text) override;
    bool askYesNo(const QString& title, const QString& text) override;
    QDateTime now() override;
    QLocale locale() override;
    void downloadFinished(const QString& path, int firstInterval, int lastInterval) override {
        emit lpDownloadFinished(path, firstInterval, lastInterval);
    }

    void connectSettingHandlers();
    void validateIntervalBox(QComboBox* box);
    void confirmThenRaise(const QString& question, bool& flag);
    void groupSettingPress(QComboBox* counter, int group, bool& flag);
    // A setting command's inputs as the controls show them now.
    SettingInputs settingInputs(const SettingCommand& command);
    void followUp(FollowUp what, const std::optional<SettingWrite>& write);
    void followAddress(std::uint16_t sent);

    void createControls();
    void createTopArea();
    void createRealTimePage(QWidget* page);
    void createTotalKwhPage(QWidget* page);
    void createMeterSettingPage(QWidget* page);
    void createLoadProfileSettingPage(QWidget* page);
    void createLoadProfileReadPage(QWidget* page);
    void createInternalViewPage(QWidget* page);
    void connectHandlers();
    static void alignPagesToTabControl(QTabWidget* tab);

    // The On Line press past its address check: toggles the state.
    void switchOnLine();
    // A transaction's final failure: off line, whatever the address box holds.
    void giveUp();
    void Go_Off_Line();
    void setOnLineControlsEnabled(bool enabled);
    std::optional<int> checkAddressBox(QComboBox* box);
    void toggleItemList(QPlainTextEdit* list, QPushButton* button);
    // After a check on leaving a box: drops the press that moved the focus
    // when its release went to the check's message box.
    void ignorePressAfterBox(Qt::FocusReason reason, QWidget* next);

    // Text6 gets `text`; the message is heard as `kind` unless it is a clearing.
    void setText6As(const QString& text, MessageKind kind);

    SerialPort& port_;
    MessageTap messageTap_; // every box goes through it
    MessagePresenter& messages_;
    std::function<QDateTime()> now_;
    bool firstShown_ = false;
    QHash<QObject*, void (MainForm::*)()> focusHandlers_;
    QPointer<QWidget> stalePress_;
};

} // namespace kv
