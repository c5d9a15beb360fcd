// The main window on Qt Widgets: shows the controls and forwards their events to MainForm.
#pragma once

#include "app/FittedStatusBar.h"
#include "app/MessageBoxes.h"
#include "app/QtOneShotTimer.h"
#include "core/form/MainForm.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;

namespace tavrine {

class HistoryWindow;
class QtServiceLink;
class SpinEdit;
class TAboutBox;
class TrayIcon;

class TForm1 : public QWidget, public MainFormView {
    Q_OBJECT
public:
    // With a `serviceSocket`, start-up looks for the system service there first, and the window
    // is its client when one answers (see ServiceClientForm); empty: the window works alone.
    TForm1(AppState& state, ProgramFiles files, const RegionalSettings& regional,
           MessageBoxes& boxes = standardMessageBoxes(), const std::string& serviceSocket = {},
           QWidget* parent = nullptr);
    ~TForm1() override;

    // The controls, by their designer names.
    SpinEdit* TimeSP = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* COM_NO = nullptr;
    SpinEdit* NoAdjust = nullptr;
    QLabel* Label1 = nullptr;
    QCheckBox* CBTemp = nullptr;
    QCheckBox* CBcsv = nullptr;
    QCheckBox* CBRun = nullptr;
    QPushButton* BOnline = nullptr;
    QPushButton* BTimeSet = nullptr;
    FittedStatusBar* StatusBar1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* About1 = nullptr;
    QAction* ViewLOGFILE1 = nullptr;
    QAction* History1 = nullptr;
    QAction* Exit1 = nullptr;

    // Start-up, as the window's creation runs it.
    void FormCreate();
    // The about box, created once start-up has finished; "About" shows nothing before.
    void createAboutBox();
    // Whether start-up left the window to be shown when the event loop starts.
    bool showOnStart() const { return showOnStart_; }
    // Shut-down has run (the window is hidden, not deleted).
    bool shutDown() const { return shutDown_; }
    // The system asks the program to end (a logout, `kill`): open boxes close as their cancel
    // would, no box opens any more, and shut-down runs as for the close box.
    void endOnRequest();
    QString statusText() const;
    // The menu's "History": the runs in the logs as a plot, in a window of its own.
    void showHistory();
    HistoryWindow* historyWindow() const { return history_; }
    // The tray icon's tip: the product name and the latest run's result.
    QString trayToolTip() const;

    // The tray icon's click: the window shows, restored, in front and focused.
    void FormShow();
    // Minimising while the tray icon shows: only the icon remains.
    void InTaskTlay();
    // A hidden window with no icon to click could never be reached again: it shows. Start-up
    // that leaves the window hidden gives a notification area this long to appear first.
    void showIfUnreachable();
    static constexpr int NotificationAreaGraceMs = 3000;

    MainForm& form() { return form_; }
    QtOneShotTimer& timer1Backend() { return timer1_; }
    // The countdown before the window tries again to reach a service that went away.
    QtOneShotTimer& serviceRetryBackend() { return serviceRetry_; }

    // MainFormView
    void setCaption(const std::string& caption) override;
    void selectFirstPort() override;
    std::string portText() const override;
    void setPortText(const std::string& text) override;
    int intervalValue() const override;
    std::string intervalText() const override;
    void setIntervalValue(int value) override;
    int noAdjustValue() const override;
    std::string noAdjustText() const override;
    void setNoAdjustValue(int value) override;
    bool isChecked(CheckBoxId box) const override;
    void setChecked(CheckBoxId box, bool checked) override;
    void setOnlineButtonCaption(const std::string& caption) override;
    void lockSettings(const std::string& tip) override;
    void setStatusText(const std::string& text) override;
    void showRunResult(const std::string& statusText) override;
    void showMessage(const std::string& text) override;
    void showError(const std::string& text) override;
    void processEvents(std::chrono::nanoseconds maxWait) override;
    void showAboutBox() override;
    void openInTextEditor(const std::string& path) override;
    std::string openFileToView(const std::string& path,
                               std::function<void(const std::string&)> failedLater) override;
    void requestClose() override;
    void setShowOnStart(bool show) override { showOnStart_ = show; }
    void addTrayIcon() override;
    void removeTrayIcon() override;

signals:
    // Shut-down has run and no handler of the window is still running: the program may end.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildControls(const RegionalSettings& regional);
    void buildPopupMenu();
    void chainTabOrder();
    void connectControls();
    // Runs one of MainForm's handlers; once shut-down has run and the outermost handler has
    // returned, the window reports that it is closed.
    void dispatch(const std::function<void()>& handler);
    void dispatch(void (MainForm::*handler)()) {
        dispatch([this, handler] { (form_.*handler)(); });
    }
    QCheckBox* checkBox(CheckBoxId box) const;
    // The History window's runs from the service, as they arrive.
    void showServiceHistory();

    MessageBoxes& boxes_;
    std::string historyLogBase_; // where this program's logs lie
    QtOneShotTimer timer1_;
    QtOneShotTimer serviceRetry_;
    // Both empty when no service is looked for.
    std::unique_ptr<QtServiceLink> serviceLink_;
    std::unique_ptr<ServiceClientForm> serviceClient_;
    MainForm form_;
    TrayIcon* tray_ = nullptr;
    TAboutBox* aboutBox_ = nullptr;
    HistoryWindow* history_ = nullptr;
    bool showOnStart_ = true;
    int handlerDepth_ = 0;
    bool shutDown_ = false;
    bool closedReported_ = false;
    bool endRequested_ = false;
};

} // namespace tavrine
