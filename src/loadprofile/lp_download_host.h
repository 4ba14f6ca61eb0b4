#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <functional>

namespace kv {

// Backgrounds of `Command8`; the window maps them to its colours.
enum class Command8Background {
    ButtonFace, // the system button face (finished)
    LightGreen, // downloading
    Salmon,     // stopped with intervals left
};

// What the download needs of the main window.
class LpDownloadHost {
  public:
    virtual ~LpDownloadHost() = default;

    // The texts as they stand in the window's boxes.
    virtual QString startNoText() = 0;              // Combo_LP_Start_No
    virtual QString stopNoText() = 0;               // Combo_LP_Stop_No
    virtual int readGroupIndex() = 0;               // Combo_LP_Read_Group_Sel list index
    virtual QString serialText() = 0;               // Text3
    virtual QString dataCounterText(int group) = 0; // Text_LP_Data_Counter(group)
    // Text_LP_G1_Data(i) for group 0, Text_LP_G2_Data(i) for group 1
    virtual QString channelCodeText(int group, int i) = 0;
    virtual bool isOnLine() const = 0; // Is_On_Line

    virtual void setStatusText(const QString& text) = 0; // Text6
    virtual void setCommand8Caption(const QString& caption) = 0;
    virtual void setCommand8Background(Command8Background background) = 0;
    virtual void setPollTimerEnabled(bool on) = 0;     // Timer1Sec
    virtual void setDownloadTimerEnabled(bool on) = 0; // Timer_RS_Lpf

    // Modal box with an OK button and the critical-error icon.
    virtual void showError(const QString& title, const QString& text) = 0;
    // Modal box with Yes and No buttons and no icon; `answered(true)` for Yes,
    // once the operator has answered (the call itself returns at once).
    virtual void askYesNo(const QString& title, const QString& text,
                          std::function<void(bool)> answered) = 0;

    // The last interval of a download is in its file (1-based numbers).
    virtual void downloadFinished(const QString& path, int firstInterval, int lastInterval) {
        (void)path, (void)firstInterval, (void)lastInterval;
    }

    virtual QDateTime now() = 0;  // the PC's local date and time
    virtual QLocale locale() = 0; // the system's date, time and number settings
};

} // namespace kv
