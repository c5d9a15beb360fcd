#include "app/win32/MainWindow.h"

#include "app/win32/AboutBox.h"
#include "app/win32/UiFont.h"
#include "app/win32/resources/resource.h"
#include "core/form/RunResultText.h"
#include "core/form/ServiceAnswers.h"
#include "platform/windows/WinText.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <map>

namespace tavrine::win32 {
namespace {

constexpr int ClientWidth = 183;
constexpr int ClientHeight = 176;
constexpr UINT_PTR Timer1Id = 1;
constexpr UINT_PTR ServiceRetryId = 2;
// The controls that show the service's settings while the window is its client.
constexpr int LockedControls[] = {MainWindow::IdTimeSP, MainWindow::IdComNo, MainWindow::IdNoAdjust,
                                  MainWindow::IdCBTemp, MainWindow::IdCBcsv, MainWindow::IdCBRun,
                                  MainWindow::IdBOnline};
// What of the status bar's width its text may not use: a simple status bar draws it inside a
// one-pixel edge, three pixels in; one more pixel to spare.
constexpr int StatusTextMargins = 6;
// The port box at its design size (its list's height aside).
constexpr RECT PortBoxDesign{122, 31, 122 + 57, 31 + 20};

// A dialog template without controls: they are made at their pixel positions when it opens.
struct alignas(4) EmptyDialog {
    DLGTEMPLATE dialog;
    WORD menu = 0;
    WORD windowClass = 0;
    WORD title = 0;
};

std::wstring wide(const std::string& utf8) {
    return win::widen(utf8);
}

std::string windowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(window, buffer.data(), length + 1);
    buffer.resize(static_cast<std::size_t>(length));
    return win::narrow(buffer);
}

struct ControlPlace {
    int id;
    RECT design; // left, top, right, bottom at 96 dots per inch
};

} // namespace

MainWindow::MainWindow(AppState& state, ProgramFiles files, const RegionalSettings& regional,
                       const std::string& servicePipe)
    : timer1_(window_, Timer1Id), serviceRetry_(window_, ServiceRetryId),
      serviceLink_(
          servicePipe.empty()
              ? nullptr
              : std::make_unique<PipeServiceLink>(
                    servicePipe, [this] { PostMessageW(window_, ServiceArrivedMessage, 0, 0); })),
      serviceClient_(serviceLink_
                         ? std::make_unique<ServiceClientForm>(*this, *serviceLink_, serviceRetry_)
                         : nullptr),
      form_(state, *this, timer1_, std::move(files), regional, serviceClient_.get()) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    icon_ =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_TAVRINE), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    smallIcon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_TAVRINE), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    EmptyDialog empty{};
    // Single border, the system menu and the minimise button only.
    empty.dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME;
    window_ = CreateDialogIndirectParamW(instance, &empty.dialog, nullptr, dialogProc,
                                         reinterpret_cast<LPARAM>(this));
    TimeSP.setDecimalSeparator(static_cast<wchar_t>(regional.decimalSeparator));
    NoAdjust.setDecimalSeparator(static_cast<wchar_t>(regional.decimalSeparator));
}

MainWindow::~MainWindow() {
    // No reading thread may outlive the window, nor post to it once it has gone.
    if (serviceLink_) serviceLink_->leave();
    tray_.reset();
    if (window_ != nullptr) DestroyWindow(window_);
    if (popupMenu_ != nullptr) DestroyMenu(popupMenu_);
    for (HFONT font : {statusFont_, font_})
        if (font != nullptr) DeleteObject(font);
    for (HICON icon : {icon_, smallIcon_})
        if (icon != nullptr) DestroyIcon(icon);
}

INT_PTR CALLBACK MainWindow::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<MainWindow*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->window_ = window;
        self->createControls();
        return FALSE; // the focus is set
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, DWLP_USER));
    return self != nullptr ? self->handleMessage(message, wParam, lParam) : FALSE;
}

void MainWindow::createControls() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    dpi_ = dpiOf(window_);
    font_ = createJapaneseUiFont(dpi_);
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));

    auto make = [&](const wchar_t* cls, const std::string& text, DWORD style, int id,
                    DWORD exStyle = 0) {
        HWND h = CreateWindowExW(
            exStyle, cls, wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        return h;
    };
    // Made in the tab order (BOnline, BTimeSet, TimeSP, COM_NO, NoAdjust, CBTemp, CBcsv, CBRun),
    // which is the order a dialog's Tab key follows.
    make(L"BUTTON", "オンライン", WS_TABSTOP | BS_PUSHBUTTON, IdBOnline);
    make(L"BUTTON", "時刻合せ", WS_TABSTOP | BS_PUSHBUTTON, IdBTimeSet);
    TimeSP.create(window_, IdTimeSP);
    HWND combo =
        make(WC_COMBOBOXW, "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, IdComNo);
    for (const wchar_t* item : {L"COM1", L"COM2", L"COM3", L"COM4"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    // The arrow leaves little of the box: the text goes without margins.
    COMBOBOXINFO parts{};
    parts.cbSize = sizeof parts;
    if (GetComboBoxInfo(combo, &parts) && parts.hwndItem != nullptr)
        SendMessageW(parts.hwndItem, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    NoAdjust.create(window_, IdNoAdjust);
    make(L"BUTTON", "温度データも記録する", WS_TABSTOP | BS_AUTOCHECKBOX, IdCBTemp);
    make(L"BUTTON", "ログをCSVファイルにする", WS_TABSTOP | BS_AUTOCHECKBOX, IdCBcsv);
    make(L"BUTTON", "起動時にオンラインにする", WS_TABSTOP | BS_AUTOCHECKBOX, IdCBRun);
    for (HWND edit : {TimeSP.edit(), NoAdjust.edit()})
        SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    make(L"STATIC", "分毎に時刻合わせする", SS_LEFT | SS_NOPREFIX, IdLabel2);
    make(L"STATIC", "電波時計の接続ポート", SS_LEFT | SS_NOPREFIX, IdLabel4);
    make(L"STATIC", "分以上の修正はしない", SS_LEFT | SS_NOPREFIX, IdLabel1);
    // One simple panel, no size grip; placed by the window, not by the status bar itself.
    HWND status =
        make(STATUSCLASSNAMEW, "", CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER, IdStatusBar1);
    SendMessageW(status, SB_SIMPLE, TRUE, 0);
    // The status bar's tip holds the whole text, also while the window is not active.
    statusTip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                 WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0, 0, window_,
                                 nullptr, instance, nullptr);
    SendMessageW(statusTip_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    SendMessageW(statusTip_, TTM_SETMAXTIPWIDTH, 0, scaled(400, dpi_));
    wchar_t noText[] = L"";
    TOOLINFOW tool = statusTool(noText);
    SendMessageW(statusTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));

    popupMenu_ = CreatePopupMenu();
    AppendMenuW(popupMenu_, MF_STRING, IdAbout1, L"About");
    AppendMenuW(popupMenu_, MF_STRING, IdViewLOGFILE1, L"View LOG");
    AppendMenuW(popupMenu_, MF_STRING, IdExit1, L"Exit");

    centreOnWorkArea();
    layout();
    SetFocus(control(IdBOnline)); // the first in the tab order has the focus
    controlsReady_ = true;
}

void MainWindow::centreOnWorkArea() {
    RECT frame{0, 0, scaled(ClientWidth, dpi_), scaled(ClientHeight, dpi_)};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    SetWindowPos(window_, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::layout() {
    auto px = [this](int v) { return scaled(v, dpi_); };
    auto place = [&](int id, int left, int top, int w, int h) {
        MoveWindow(control(id), px(left), px(top), px(w), px(h), TRUE);
    };
    TimeSP.place({px(6), px(8), px(6 + 49), px(8 + 21)}, dpi_);
    NoAdjust.place({px(6), px(50), px(6 + 49), px(50 + 21)}, dpi_);
    place(IdCBTemp, 7, 74, 153, 17);
    place(IdCBcsv, 7, 91, 163, 17);
    place(IdCBRun, 7, 108, 161, 17);
    place(IdBOnline, 19, 128, 60, 25);
    place(IdBTimeSet, 102, 128, 60, 25);
    place(IdStatusBar1, 0, 157, 183, 19);
    // Labels keep their left and top; their size is their text's.
    const struct {
        int id, left, top;
    } labels[] = {{IdLabel2, 59, 12}, {IdLabel4, 5, 35}, {IdLabel1, 60, 55}};
    for (const auto& l : labels) {
        HWND h = control(l.id);
        const int length = GetWindowTextLengthW(h);
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        GetWindowTextW(h, text.data(), length + 1);
        const SIZE size = textExtent(h, font_, text.c_str());
        MoveWindow(h, px(l.left), px(l.top), size.cx, size.cy, TRUE);
    }
    placePortBox(); // beside its label, now placed
    placeLockedTips();
}

void MainWindow::placePortBox() {
    HWND combo = control(IdComNo);
    // The drop-down's height is that of its list; the box itself takes the font's height.
    const int listHeight = scaled(20 + 4 * 16, dpi_);
    const int designWidth = scaled(PortBoxDesign.right - PortBoxDesign.left, dpi_);
    MoveWindow(combo, scaled(PortBoxDesign.left, dpi_), scaled(PortBoxDesign.top, dpi_),
               designWidth, listHeight, TRUE);
    // What the arrow and the edges leave of the box for the text, at this scale and in this
    // theme; the text needs one pixel more for the caret after it.
    COMBOBOXINFO parts{};
    parts.cbSize = sizeof parts;
    if (!GetComboBoxInfo(combo, &parts)) return;
    const int besideText = designWidth - (parts.rcItem.right - parts.rcItem.left) + 1;
    int widest = 0;
    const LRESULT items = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < items; ++i) {
        wchar_t item[64] = L"";
        if (SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) >= 64) continue;
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
        widest = std::max(widest, static_cast<int>(textExtent(combo, font_, item).cx));
    }
    const int width = widest + besideText;
    if (width <= designWidth) return;
    // Wider to the left as far as its label, then to the right as far as the window's edge.
    RECT label{};
    GetWindowRect(control(IdLabel4), &label);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&label), 2);
    RECT client{};
    GetClientRect(window_, &client);
    const int left =
        std::max(scaled(PortBoxDesign.right, dpi_) - width, static_cast<int>(label.right) + 1);
    MoveWindow(combo, left, scaled(PortBoxDesign.top, dpi_),
               std::min(width, static_cast<int>(client.right) - left), listHeight, TRUE);
}

INT_PTR MainWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (tray_ && message == TrayIcon::callbackMessage()) {
        // The icon's identifier (wParam) is not examined.
        if (TrayIcon::asksToShowWindow(lParam)) FormShow();
        return TRUE;
    }
    if (message == TrayIcon::taskbarCreatedMessage()) {
        if (tray_) tray_->notificationAreaCreated();
        return TRUE;
    }
    switch (message) {
    case WM_COMMAND:
        if (controlsReady_) onCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_NOTIFY:
        return onNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_CONTEXTMENU: {
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (at.x == -1 && at.y == -1) { // from the keyboard: at the window's corner
            at = {0, 0};
            ClientToScreen(window_, &at);
        }
        const int chosen = static_cast<int>(TrackPopupMenu(
            popupMenu_, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, window_, nullptr));
        if (chosen != 0) onCommand(chosen, 0);
        return TRUE;
    }
    case WM_TIMER:
        // One shot each: the repeat timer arms the next.
        if (timer1_.fired(wParam)) dispatch([this] { form_.timerExpired(); });
        if (serviceRetry_.fired(wParam)) dispatch([this] { serviceClient_->retryExpired(); });
        return TRUE;
    case ServiceArrivedMessage:
        takeServiceArrivals();
        return TRUE;
    case WM_SIZE:
        // Minimising leaves only the icon, when there is one to click.
        if (wParam == SIZE_MINIMIZED && trayIconShown()) ShowWindow(window_, SW_HIDE);
        return TRUE;
    case WM_CLOSE:
        closeRequested();
        return TRUE;
    case WM_QUERYENDSESSION:
        // The session ends: shut-down runs now, also for a window hidden in the tray.
        SetWindowLongPtrW(window_, DWLP_MSGRESULT, TRUE);
        closeRequested();
        return TRUE;
    case WM_DPICHANGED: {
        dpi_ = HIWORD(wParam);
        HFONT old = font_;
        font_ = createJapaneseUiFont(dpi_);
        for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT))
            SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
        if (old != nullptr) DeleteObject(old);
        SendMessageW(statusTip_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        // Where Windows puts a window moved to another monitor, or rescaled where it is.
        const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window_, nullptr, suggested.left, suggested.top,
                     suggested.right - suggested.left, suggested.bottom - suggested.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        layout();
        showStatusText(); // fitted anew at this scale
        return TRUE;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return TRUE;
    default:
        return FALSE;
    }
}

void MainWindow::onCommand(int id, int code) {
    switch (id) {
    case IdBOnline:
        if (code == BN_CLICKED) dispatch([this] { form_.BOnlineClick(); });
        break;
    case IdBTimeSet:
        if (code == BN_CLICKED) dispatch([this] { form_.BTimeSetClick(); });
        break;
    case IdTimeSP:
        if (code == EN_CHANGE) dispatch([this] { form_.TimeSPChange(); });
        if (code == EN_KILLFOCUS) {
            dispatch([this] { form_.TimeSPExit(); });
            TimeSP.clampShownValue();
        }
        break;
    case IdNoAdjust:
        if (code == EN_CHANGE) dispatch([this] { form_.NoAdjustChange(); });
        if (code == EN_KILLFOCUS) {
            dispatch([this] { form_.NoAdjustExit(); });
            NoAdjust.clampShownValue();
        }
        break;
    case IdComNo:
        if (code == CBN_SELCHANGE) {
            // The edit part shows the chosen item only after this notification; the handler
            // must already read it.
            HWND combo = control(IdComNo);
            const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
            wchar_t item[64] = L"";
            if (index != CB_ERR &&
                SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0) < 64)
                SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                             reinterpret_cast<LPARAM>(item));
            SetWindowTextW(combo, item);
            dispatch([this] { form_.COM_NOChange(); });
        } else if (code == CBN_EDITCHANGE) {
            dispatch([this] { form_.COM_NOChange(); });
        }
        break;
    case IdCBTemp:
    case IdCBcsv:
    case IdCBRun:
        if (code == BN_CLICKED) {
            if (id == IdCBTemp) dispatch([this] { form_.CBTempClick(); });
            if (id == IdCBcsv) dispatch([this] { form_.CBcsvClick(); });
            if (id == IdCBRun) dispatch([this] { form_.CBRunClick(); });
        }
        break;
    case IdAbout1:
        dispatch([this] { form_.About1Click(); });
        break;
    case IdViewLOGFILE1:
        dispatch([this] { form_.ViewLOGFILE1Click(); });
        break;
    case IdExit1:
        dispatch([this] { form_.Exit1Click(); });
        break;
    default: // IDOK and IDCANCEL (Enter and Escape) do nothing here
        break;
    }
}

INT_PTR MainWindow::onNotify(const NMHDR& header) {
    if (header.code != UDN_DELTAPOS) return FALSE;
    const auto& delta = reinterpret_cast<const NMUPDOWN&>(header);
    SpinEdit* spin = header.hwndFrom == TimeSP.arrows()     ? &TimeSP
                     : header.hwndFrom == NoAdjust.arrows() ? &NoAdjust
                                                            : nullptr;
    if (spin == nullptr) return FALSE;
    if (GetFocus() != spin->edit()) SetFocus(spin->edit());
    spin->stepBy(delta.iDelta > 0 ? 1 : -1);
    // The arrows' own position stays where it is.
    SetWindowLongPtrW(window_, DWLP_MSGRESULT, TRUE);
    return TRUE;
}

void MainWindow::dispatch(const std::function<void()>& handler) {
    ++handlerDepth_;
    handler();
    --handlerDepth_;
    // A run that was waiting when the window closed has now finished as well.
    if (handlerDepth_ == 0 && shutDown_ && !closed_) {
        closed_ = true;
        DestroyWindow(window_);
        window_ = nullptr;
    }
}

void MainWindow::closeRequested() {
    if (shutDown_) return;
    dispatch([this] {
        form_.FormCloseQuery();
        shutDown_ = true;
        ShowWindow(window_, SW_HIDE); // it stays while a run still uses it
    });
}

void MainWindow::startUp() {
    dispatch([this] { form_.FormCreate(); });
    if (shutDown_) return;
    // A hidden window with no icon to click could never be reached again.
    if (showOnStart_ || !trayIconShown()) {
        ShowWindow(window_, SW_SHOW);
        SetForegroundWindow(window_);
    }
}

void MainWindow::FormShow() {
    if (shutDown_) return;
    if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    SetFocus(window_);
}

HWND MainWindow::checkBox(CheckBoxId box) const {
    switch (box) {
    case CheckBoxId::CBTemp:
        return control(IdCBTemp);
    case CheckBoxId::CBcsv:
        return control(IdCBcsv);
    case CheckBoxId::CBRun:
        return control(IdCBRun);
    }
    return control(IdCBRun);
}

void MainWindow::setCaption(const std::string& caption) {
    SetWindowTextW(window_, wide(caption).c_str());
}

void MainWindow::selectFirstPort() {
    SendMessageW(control(IdComNo), CB_SETCURSEL, 0, 0);
}

std::string MainWindow::portText() const {
    return windowText(control(IdComNo));
}

void MainWindow::setPortText(const std::string& text) {
    // Setting the text sends no change notification: loading the port name fires nothing.
    SetWindowTextW(control(IdComNo), wide(text).c_str());
}

bool MainWindow::isChecked(CheckBoxId box) const {
    return SendMessageW(checkBox(box), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void MainWindow::setChecked(CheckBoxId box, bool checked) {
    if (isChecked(box) == checked) return;
    SendMessageW(checkBox(box), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    // A check box's click handler runs whenever its mark changes, by the user or the program.
    onCommand(GetDlgCtrlID(checkBox(box)), BN_CLICKED);
}

void MainWindow::setOnlineButtonCaption(const std::string& caption) {
    SetWindowTextW(control(IdBOnline), wide(caption).c_str());
}

void MainWindow::lockSettings(const std::string& tip) {
    lockedTip_ = wide(tip);
    for (const int id : LockedControls) {
        EnableWindow(control(id), FALSE);
        TOOLINFOW tool = lockedTool(id);
        SendMessageW(statusTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    for (const SpinEdit* spin : {&TimeSP, &NoAdjust})
        EnableWindow(spin->arrows(), FALSE);
}

TOOLINFOW MainWindow::lockedTool(int id) {
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = static_cast<UINT_PTR>(id);
    tool.lpszText = lockedTip_.data();
    HWND h = control(id);
    GetWindowRect(h, &tool.rect);
    // A spin edit's place holds its arrows too.
    for (const SpinEdit* spin : {&TimeSP, &NoAdjust}) {
        RECT arrows{};
        if (spin->edit() == h && GetWindowRect(spin->arrows(), &arrows))
            UnionRect(&tool.rect, &tool.rect, &arrows);
    }
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&tool.rect), 2);
    return tool;
}

void MainWindow::placeLockedTips() {
    if (lockedTip_.empty()) return;
    for (const int id : LockedControls) {
        TOOLINFOW tool = lockedTool(id);
        SendMessageW(statusTip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void MainWindow::setStatusText(const std::string& text) {
    statusText_ = text;
    showStatusText();
}

TOOLINFOW MainWindow::statusTool(wchar_t* text) const {
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(control(IdStatusBar1));
    tool.lpszText = text;
    return tool;
}

void MainWindow::showStatusText() {
    HWND status = control(IdStatusBar1);
    if (status == nullptr) return;
    RECT bar{};
    GetClientRect(status, &bar);
    std::map<int, HFONT> fonts{{UiFontPixels, font_}}; // by design pixels
    auto fontOf = [&](int designPixels) {
        HFONT& font = fonts[designPixels];
        if (font == nullptr) font = createJapaneseUiFont(dpi_, designPixels);
        return font;
    };
    const StatusBarText fitted =
        fitStatusBarText(statusText_, bar.right - scaled(StatusTextMargins, dpi_), UiFontPixels,
                         SmallestStatusPixels, [&](const std::string& text, int designPixels) {
                             return static_cast<int>(
                                 textExtent(status, fontOf(designPixels), wide(text).c_str()).cx);
                         });
    HFONT shown = fontOf(fitted.pixelSize);
    for (const auto& [designPixels, font] : fonts)
        if (font != shown && font != font_) DeleteObject(font);
    SendMessageW(status, WM_SETFONT, reinterpret_cast<WPARAM>(shown), FALSE);
    if (statusFont_ != nullptr && statusFont_ != shown) DeleteObject(statusFont_);
    statusFont_ = shown != font_ ? shown : nullptr;
    SendMessageW(status, SB_SETTEXTW, SB_SIMPLEID,
                 reinterpret_cast<LPARAM>(wide(fitted.text).c_str()));
    InvalidateRect(status, nullptr, TRUE); // also when only the font changed

    std::wstring tip = wide(statusText_);
    TOOLINFOW tool = statusTool(tip.data());
    SendMessageW(statusTip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

std::string MainWindow::shownStatusText() const {
    HWND status = control(IdStatusBar1);
    // In simple mode the first part's number reads the simple text.
    const auto length = LOWORD(SendMessageW(status, SB_GETTEXTLENGTHW, 0, 0));
    std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(status, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(length);
    return win::narrow(buffer);
}

std::string MainWindow::trayTip() const {
    return tray_ ? win::narrow(tray_->tip()) : std::string();
}

void MainWindow::showMessage(const std::string& text) {
    MessageBoxW(window_, wide(text).c_str(), L"Tavrine", MB_OK);
}

void MainWindow::showError(const std::string& text) {
    MessageBoxW(window_, wide(text).c_str(), L"Tavrine", MB_OK | MB_ICONERROR);
}

void MainWindow::dispatchMessage(MSG& message) {
    if (window_ != nullptr && IsDialogMessageW(window_, &message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

void MainWindow::processEvents(std::chrono::nanoseconds maxWait) {
    MSG message;
    bool handled = false;
    auto dispatchPending = [&] {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // Not ours to take: the event loop ends when it sees it again.
                PostQuitMessage(static_cast<int>(message.wParam));
                return;
            }
            dispatchMessage(message);
            handled = true;
        }
    };
    dispatchPending();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(maxWait).count();
    if (handled || ms < 1) return;
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(ms), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
    dispatchPending();
}

void MainWindow::showAboutBox() {
    // The about box exists once start-up has finished; "About" shows nothing before.
    if (form_.startupFinished()) win32::showAboutBox(window_);
}

void MainWindow::openInTextEditor(const std::string& path) {
    openFileToView(path, nullptr);
}

std::string MainWindow::openFileToView(const std::string& path,
                                       std::function<void(const std::string&)>) {
    if (path.empty()) return "no file";
    // Notepad with the path as one argument; a path cannot hold a quote, so quoting keeps it one.
    // Whether Notepad then opens the file is its own affair, shown in its own window.
    const std::wstring argument = L"\"" + wide(path) + L"\"";
    const auto started = reinterpret_cast<INT_PTR>(
        ShellExecuteW(window_, L"open", L"notepad.exe", argument.c_str(), nullptr, SW_SHOW));
    if (started > 32) return {};
    return path + ": notepad.exe: " + win::systemMessage(GetLastError());
}

void MainWindow::showRunResult(const std::string& statusText) {
    if (tray_) tray_->setTip(trayTipText(statusText));
}

void MainWindow::requestClose() {
    SendMessageW(window_, WM_CLOSE, 0, 0);
}

void MainWindow::addTrayIcon() {
    if (!tray_) tray_ = std::make_unique<TrayIcon>(window_, smallIcon_);
    tray_->add();
}

void MainWindow::removeTrayIcon() {
    if (tray_) tray_->remove();
}

void MainWindow::takeServiceArrivals() {
    if (!serviceLink_) return;
    // One at a time: a handler may leave the service, and what waits then goes with it.
    while (std::optional<PipeServiceLink::Arrival> arrival = serviceLink_->next()) {
        dispatch([&] {
            if (arrival->line)
                takeServiceLine(arrival->askedFor, *arrival->line, *serviceClient_);
            else
                serviceClient_->lost(arrival->reason);
        });
        if (window_ == nullptr) return;
    }
}

int runEventLoop(MainWindow& window) {
    if (window.closed()) return 0;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        window.dispatchMessage(message);
    return 0;
}

} // namespace tavrine::win32
