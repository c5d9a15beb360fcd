// The program's icon in the notification area, kept there for the life of the main window.
#pragma once

#include <QIcon>
#include <QObject>

class QSystemTrayIcon;

namespace tavrine {

// Tip "Tavrine". A left click or double click asks for the window; other mouse events do
// nothing and there is no menu. Where the desktop has no notification area yet, or it restarts,
// the icon is added again once one appears (looked for every 2 s: Qt has no signal for it).
class TrayIcon : public QObject {
    Q_OBJECT
public:
    TrayIcon(const QIcon& icon, QObject* parent = nullptr);
    ~TrayIcon() override;

    void add();    // once, at start-up; later calls do nothing
    void remove(); // first step of shut-down; the icon never comes back after it
    // The tip shown over the icon ("Tavrine" until changed).
    void setToolTip(const QString& tip);
    QString toolTip() const;
    // An icon is showing in a notification area now.
    bool isShown() const;
    // A notification area exists now (without one a hidden window could not be reached).
    static bool notificationAreaExists();

signals:
    // A left click or a double click on the icon (a double click also sends the click before it).
    void showWindowRequested();
    // A notification area appeared or went away, between add() and remove().
    void availabilityChanged(bool available);

private:
    struct Impl;
    Impl* impl_;
};

} // namespace tavrine
