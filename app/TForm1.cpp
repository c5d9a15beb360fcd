/*
 * The fixed-size main window is built here and joined to the form logic in form_: control signals
 * enter it through dispatch(), and it reads and sets the controls through the view methods further
 * down. Handlers can nest, since one may process events or open a modal box, so dispatch() counts
 * them. Closing hides the window and sets shutDown_, but closed() is emitted only when the
 * outermost handler has returned, which lets a waiting run finish. With a service socket, answers
 * from the service pass through dispatch() as well.
 */
#include "app/TForm1.h"

#include "app/EventPump.h"
#include "app/FileViewer.h"
#include "app/HistoryWindow.h"
#include "app/JapaneseUiFont.h"
#include "app/NarrowComboArrowStyle.h"
#include "app/ProgramPictures.h"
#include "app/QtServiceLink.h"
#include "app/SpinEdit.h"
#include "app/TAboutBox.h"
#include "app/TextStartVisible.h"
#include "app/TrayIcon.h"
#include "core/form/RunResultText.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>

namespace tavrine {
namespace {

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}
QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// There is no layout in this window, so a label has to take the size of its text itself.
QLabel* makeLabel(const char* caption, int left, int top, QWidget* parent) {
    auto* label = new QLabel(text(caption), parent);
    label->move(left, top);
    label->adjustSize();
    return label;
}

QCheckBox* makeCheckBox(const char* caption, const QRect& geometry, QWidget* parent) {
    auto* box = new QCheckBox(text(caption), parent);
    box->setGeometry(geometry);
    return box;
}

QPushButton* makeButton(const char* caption, const QRect& geometry, QWidget* parent) {
    auto* button = new QPushButton(text(caption), parent);
    button->setGeometry(geometry);
    return button;
}

} // namespace

// An empty serviceSocket leaves serviceLink_ and serviceClient_ null, and form_ is then given a
// null client. The callbacks look up form_ and serviceClient_ through `this` when they run, so
// they can be handed out before those two exist. historyLogBase_ has to be copied before form_ is
// made, because form_ takes `files` by move.
TForm1::TForm1(AppState& state, ProgramFiles files, const RegionalSettings& regional,
               MessageBoxes& boxes, const std::string& serviceSocket, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      boxes_(boxes), historyLogBase_(files.logBase),
      timer1_([this] { dispatch([this] { form_.timerExpired(); }); }),
      serviceRetry_([this] { dispatch([this] { serviceClient_->retryExpired(); }); }),
      serviceLink_(serviceSocket.empty()
                       ? nullptr
                       : std::make_unique<QtServiceLink>(
                             serviceSocket,
                             [this](const std::function<void(ServiceClientForm&)>& handler) {
                                 dispatch([&] { handler(*serviceClient_); });
                             })),
      serviceClient_(serviceLink_
                         ? std::make_unique<ServiceClientForm>(*this, *serviceLink_, serviceRetry_)
                         : nullptr),
      form_(state, *this, timer1_, std::move(files), regional, serviceClient_.get()) {
    setFont(japaneseUiFont());
    setWindowIcon(applicationIcon());
    setFixedSize(183, 176);
    // The tips hold what the narrow window cuts off: they show also while it is not active.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // The order counts: the tab chain and the connections need the controls and menu actions to
    // exist, and connecting last keeps the controls' first values from running handlers.
    buildControls(regional);
    buildPopupMenu();
    chainTabOrder();
    connectControls();
    // With an available area of 1920 x 1040 at 0,0 the centres are (959, 519) and (91, 87), which
    // puts the window at (868, 432). Without a screen the position is left alone.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TForm1::~TForm1() = default;

void TForm1::buildControls(const RegionalSettings& regional) {
    TimeSP = new SpinEdit(1, 999999999, 1, this);
    TimeSP->setGeometry(6, 8, 49, 21);
    Label2 = makeLabel("分毎に時刻合わせする", 59, 12, this);
    Label4 = makeLabel("電波時計の接続ポート", 5, 35, this);

    COM_NO = new QComboBox(this);
    COM_NO->setEditable(true);
    COM_NO->setInsertPolicy(QComboBox::NoInsert);
    COM_NO->setCompleter(nullptr); // the text is what the user typed, nothing completed
    COM_NO->addItems({"COM1", "COM2", "COM3", "COM4"});
    COM_NO->setGeometry(122, 31, 57, 20);
    // A usual arrow would leave too little of the 57 pixels for "COM1".
    auto* narrowArrow = new NarrowComboArrowStyle(12);
    // setStyle() does not take ownership; as a child of the combo box the style is deleted along
    // with it.
    narrowArrow->setParent(COM_NO);
    COM_NO->setStyle(narrowArrow);

    // Equal bounds mean unbounded for a SpinEdit, so the 60 stands and is not clamped to 0.
    NoAdjust = new SpinEdit(0, 0, 60, this);
    NoAdjust->setGeometry(6, 50, 49, 21);
    Label1 = makeLabel("分以上の修正はしない", 60, 55, this);
    for (SpinEdit* spin : {TimeSP, NoAdjust})
        spin->setDecimalSeparator(QLatin1Char(regional.decimalSeparator));

    CBTemp = makeCheckBox("温度データも記録する", {7, 74, 153, 17}, this);
    CBcsv = makeCheckBox("ログをCSVファイルにする", {7, 91, 163, 17}, this);
    CBRun = makeCheckBox("起動時にオンラインにする", {7, 108, 161, 17}, this);
    BOnline = makeButton("オンライン", {19, 128, 60, 25}, this);
    BTimeSet = makeButton("時刻合せ", {102, 128, 60, 25}, this);

    StatusBar1 = new FittedStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    // 157 + 19 = 176, the window's fixed height; a change to one of them needs the others changed
    // too.
    StatusBar1->setGeometry(0, 157, 183, 19);

    showTextStartWhenUnfocused(TimeSP, TimeSP);
    showTextStartWhenUnfocused(NoAdjust, NoAdjust);
    showTextStartWhenUnfocused(COM_NO->lineEdit(), COM_NO);
}

void TForm1::buildPopupMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setFont(font()); // a menu is a window of its own and inherits no font
    About1 = PopupMenu1->addAction(QStringLiteral("About"));
    ViewLOGFILE1 = PopupMenu1->addAction(QStringLiteral("View LOG"));
    History1 = PopupMenu1->addAction(QStringLiteral("History"));
    Exit1 = PopupMenu1->addAction(QStringLiteral("Exit"));
}

void TForm1::chainTabOrder() {
    QWidget* order[] = {BOnline, BTimeSet, TimeSP, COM_NO, NoAdjust, CBTemp, CBcsv, CBRun};
    // Each call places the second widget right after the first, so the eight widgets are linked by
    // seven calls that must run in this order.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
    BOnline->setFocus(); // the first in the tab order has the focus when the window shows
}

void TForm1::connectControls() {
    connect(BOnline, &QPushButton::clicked, this, [this] { dispatch(&MainForm::BOnlineClick); });
    connect(BTimeSet, &QPushButton::clicked, this, [this] { dispatch(&MainForm::BTimeSetClick); });
    connect(TimeSP, &SpinEdit::changed, this, [this] { dispatch(&MainForm::TimeSPChange); });
    connect(TimeSP, &SpinEdit::exited, this, [this] { dispatch(&MainForm::TimeSPExit); });
    connect(NoAdjust, &SpinEdit::changed, this, [this] { dispatch(&MainForm::NoAdjustChange); });
    connect(NoAdjust, &SpinEdit::exited, this, [this] { dispatch(&MainForm::NoAdjustExit); });
    connect(COM_NO, &QComboBox::editTextChanged, this,
            [this] { dispatch(&MainForm::COM_NOChange); });
    // A check box's click handler runs whenever its mark changes, by the user or the program.
    connect(CBRun, &QCheckBox::toggled, this, [this] { dispatch(&MainForm::CBRunClick); });
    connect(CBTemp, &QCheckBox::toggled, this, [this] { dispatch(&MainForm::CBTempClick); });
    connect(CBcsv, &QCheckBox::toggled, this, [this] { dispatch(&MainForm::CBcsvClick); });
    connect(About1, &QAction::triggered, this, [this] { dispatch(&MainForm::About1Click); });
    connect(ViewLOGFILE1, &QAction::triggered, this,
            [this] { dispatch(&MainForm::ViewLOGFILE1Click); });
    connect(Exit1, &QAction::triggered, this, [this] { dispatch(&MainForm::Exit1Click); });
    // Connected directly, unlike the other menu entries: the History window belongs to this class,
    // not to form_.
    connect(History1, &QAction::triggered, this, &TForm1::showHistory);
}

// Runs a handler and reports the close once no handler is left. Say a run at depth 1 processes
// events and the user closes the window: closeEvent() dispatches at depth 2 and sets shutDown_,
// but on its return the depth is 1 and nothing is emitted. When the run's handler returns, the
// depth is 0 and closed() goes out.
void TForm1::dispatch(const std::function<void()>& handler) {
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    };
    {
        // The block ends before the test below, so that this handler is already off the count; the
        // destructor lowers it also when the handler throws.
        Depth inHandler(handlerDepth_);
        handler();
    }
    // A run that was waiting when the window closed has now finished as well.
    if (handlerDepth_ == 0 && shutDown_ && !closedReported_) {
        // Set before the signal, so that a slot which dispatches again cannot cause a second
        // closed().
        closedReported_ = true;
        emit closed();
    }
}

void TForm1::FormCreate() {
    dispatch(&MainForm::FormCreate);
}

// Until this has run, showAboutBox() does nothing; a repeated call keeps the first box.
void TForm1::createAboutBox() {
    if (aboutBox_ == nullptr) aboutBox_ = new TAboutBox(this);
}

QString TForm1::statusText() const {
    return StatusBar1->currentMessage();
}

void TForm1::showHistory() {
    if (history_ == nullptr) history_ = new HistoryWindow(this);
    // Read anew: runs may have come since.
    if (form_.isServiceClient())
        showServiceHistory();
    else
        history_->showHistory(historyLogBase_);
    history_->show();
    history_->raise();
    history_->activateWindow();
}

// Needs both history_ and serviceLink_: showHistory() makes the window first and comes here only
// for a service client. The callback from awaitServiceHistory() receives the reply line or the
// reason there is none.
void TForm1::showServiceHistory() {
    serviceLink_->askHistory(
        history_->awaitServiceHistory(QStringLiteral("Asking the service for its history...")));
}

QString TForm1::trayToolTip() const {
    return tray_ ? tray_->toolTip() : QString();
}

void TForm1::FormShow() {
    // A late request, from the tray or a second start, must not bring back a window that has
    // closed.
    if (shutDown_) return;
    // Only the minimised bit is cleared, so the other state flags survive; show() alone would
    // leave a minimised window minimised.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

// Called after the start-up grace time and whenever the notification area goes away. A window that
// is merely minimised is not hidden and stays as it is.
void TForm1::showIfUnreachable() {
    if (!shutDown_ && isHidden() && !(tray_ && tray_->isShown())) FormShow();
}

// Runs from the event loop after changeEvent() has returned, so the state is tested again: the
// user may have restored the window in between.
void TForm1::InTaskTlay() {
    if (isMinimized()) hide();
}

void TForm1::endOnRequest() {
    // Set before the boxes close: a handler that resumes after its box then finds showMessage(),
    // showError() and showAboutBox() without effect and cannot block on another one.
    endRequested_ = true;
    // A modal box runs an event loop of its own inside the handler that opened it: until the
    // box closes, that handler cannot return and the program cannot end.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QDialog*>(window); box != nullptr && box->isVisible())
            box->reject();
    // A repeated request still closes open boxes, but does not run the close handler again.
    if (!shutDown_) close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Going through dispatch() lets closed() follow at once when no other handler is active.
    // shutDown_ is set only after FormCloseQuery() has returned.
    dispatch([this] {
        form_.FormCloseQuery();
        shutDown_ = true;
    });
    event->accept(); // hides the window; it stays alive while a run still uses it
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
    PopupMenu1->popup(event->globalPos());
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Without an icon in a notification area a hidden window could not be reached again, so
    // it then stays minimised in the task bar.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && tray_ && tray_->isShown())
        QTimer::singleShot(0, this, &TForm1::InTaskTlay);
}

QCheckBox* TForm1::checkBox(CheckBoxId box) const {
    switch (box) {
    case CheckBoxId::CBTemp:
        return CBTemp;
    case CheckBoxId::CBcsv:
        return CBcsv;
    case CheckBoxId::CBRun:
        return CBRun;
    }
    // For a value outside the three cases: callers use the result without a null test.
    return CBRun;
}

void TForm1::setCaption(const std::string& caption) {
    setWindowTitle(text(caption));
}

void TForm1::selectFirstPort() {
    // Without the blocker the new text would reach COM_NOChange as though the user had typed it.
    const QSignalBlocker quiet(COM_NO);
    COM_NO->setCurrentIndex(0);
    // Index 0 may be current already while the box shows a typed "COM7"; setting the text as well
    // makes it read "COM1" either way.
    COM_NO->setEditText(COM_NO->itemText(0));
}

std::string TForm1::portText() const {
    return COM_NO->currentText().toStdString();
}

void TForm1::setPortText(const std::string& portName) {
    const QSignalBlocker quiet(COM_NO);
    COM_NO->setEditText(text(portName));
}

// An emptied field gives the minimum, 1, while intervalText() gives the empty text, so the two
// together tell a typed 1 from no number.
int TForm1::intervalValue() const {
    return TimeSP->value();
}
std::string TForm1::intervalText() const {
    return TimeSP->text().toStdString();
}
// No signal blocker here, unlike setPortText(): a changed text runs TimeSPChange, nested in
// whichever handler made the call.
void TForm1::setIntervalValue(int value) {
    TimeSP->setValue(value);
}
int TForm1::noAdjustValue() const {
    return NoAdjust->value();
}
std::string TForm1::noAdjustText() const {
    return NoAdjust->text().toStdString();
}
void TForm1::setNoAdjustValue(int value) {
    NoAdjust->setValue(value);
}

bool TForm1::isChecked(CheckBoxId box) const {
    return checkBox(box)->isChecked();
}
// A mark that really changes runs the box's click handler before this returns; setting the mark it
// already has runs nothing.
void TForm1::setChecked(CheckBoxId box, bool checked) {
    checkBox(box)->setChecked(checked);
}

void TForm1::setOnlineButtonCaption(const std::string& caption) {
    BOnline->setText(text(caption));
}
void TForm1::setStatusText(const std::string& status) {
    StatusBar1->showMessage(text(status));
    // The bar is 183 pixels wide: it keeps a run's figure whole, and its tip holds the rest.
    StatusBar1->setToolTip(text(status));
}

// BTimeSet is left out, so a run can still be asked for while the settings are locked. The list's
// type is spelled out because pointers to different widget classes have no common type to deduce.
void TForm1::lockSettings(const std::string& tip) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{TimeSP, COM_NO, NoAdjust, CBTemp, CBcsv, CBRun, BOnline}) {
        control->setEnabled(false);
        control->setToolTip(text(tip));
    }
}

void TForm1::showRunResult(const std::string& statusText) {
    // There is no icon before addTrayIcon(), and the result is then not kept for later.
    if (tray_ != nullptr) tray_->setToolTip(text(trayTipText(statusText)));
}

// A box waits for the user; once the program is to end, nobody is left to answer it.
void TForm1::showMessage(const std::string& message) {
    if (!endRequested_) boxes_.message(this, text(message));
}
void TForm1::showError(const std::string& message) {
    if (!endRequested_) boxes_.error(this, text(message));
}

// Clicks, timers and even the window's close may be handled inside this call, so the caller must
// expect changed state when it returns.
void TForm1::processEvents(std::chrono::nanoseconds maxWait) {
    pumpEvents(maxWait);
}

void TForm1::showAboutBox() {
    // exec() returns only when the box closes, and the handler that opened it counts in
    // handlerDepth_ until then.
    if (aboutBox_ != nullptr && !endRequested_) aboutBox_->exec();
}

void TForm1::openInTextEditor(const std::string& path) {
    openFileToView(path, nullptr);
}

std::string TForm1::openFileToView(const std::string& path,
                                   std::function<void(const std::string&)> failedLater) {
    // An empty path is answered with a reason and starts nothing. A relative "-n.log" becomes, for
    // example, "/tmp/-n.log" when the program works in /tmp.
    if (path.empty()) return "no file";
    // Absolute, so that it cannot pass for an option of the opener.
    return startFileViewer(QFileInfo(text(path)).absoluteFilePath(), this, std::move(failedLater));
}

void TForm1::requestClose() {
    // Called from inside a handler, this hides the window at once, but closed() waits until that
    // handler has returned.
    close();
}

void TForm1::addTrayIcon() {
    // A second call must not connect the signals again, or each request would be handled twice.
    if (tray_ != nullptr) return;
    tray_ = new TrayIcon(applicationIcon(), this);
    connect(tray_, &TrayIcon::showWindowRequested, this, &TForm1::FormShow);
    connect(tray_, &TrayIcon::availabilityChanged, this, [this](bool available) {
        if (!available) showIfUnreachable();
    });
    // Added after connecting, so that a change of availability during add() is already heard.
    tray_->add();
}

void TForm1::removeTrayIcon() {
    // The object itself stays, so trayToolTip() and showIfUnreachable() can still ask it.
    if (tray_ != nullptr) tray_->remove();
}

} // namespace tavrine
