#include "app/TrayIcon.h"

#include <QSystemTrayIcon>
#include <QTimer>

namespace tavrine {
namespace {

// Qt tells nobody when a notification area comes or goes, so it is looked for this often.
constexpr int WatchIntervalMs = 2000;

} // namespace

struct TrayIcon::Impl {
    QSystemTrayIcon icon;
    QTimer watch;
    bool added = false;
    bool removed = false;
    bool areaSeen = false;
};

TrayIcon::TrayIcon(const QIcon& icon, QObject* parent) : QObject(parent), impl_(new Impl) {
    impl_->icon.setIcon(icon);
    impl_->icon.setToolTip(QStringLiteral("Tavrine"));
    // A left click or a double click asks for the window; the right button gets no menu.
    connect(&impl_->icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    emit showWindowRequested();
            });

    impl_->watch.setInterval(WatchIntervalMs);
    connect(&impl_->watch, &QTimer::timeout, this, [this] {
        const bool now = notificationAreaExists();
        if (now == impl_->areaSeen) return;
        impl_->areaSeen = now;
        if (now) {
            // A tray that came after us (or came back) has never heard of the icon: add it anew.
            impl_->icon.hide();
            impl_->icon.show();
        }
        emit availabilityChanged(now);
    });
}

TrayIcon::~TrayIcon() {
    remove();
    delete impl_;
}

void TrayIcon::add() {
    if (impl_->added || impl_->removed) return;
    impl_->added = true;
    impl_->areaSeen = notificationAreaExists();
    impl_->icon.show();
    impl_->watch.start();
}

void TrayIcon::remove() {
    if (impl_->removed) return;
    impl_->removed = true;
    impl_->watch.stop();
    impl_->icon.hide();
}

void TrayIcon::setToolTip(const QString& tip) {
    impl_->icon.setToolTip(tip);
}

QString TrayIcon::toolTip() const {
    return impl_->icon.toolTip();
}

bool TrayIcon::isShown() const {
    return impl_->added && !impl_->removed && notificationAreaExists();
}

bool TrayIcon::notificationAreaExists() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

} // namespace tavrine
