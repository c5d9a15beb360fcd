/*
 * Shows a modal about box whose controls are created in code rather than taken from a dialog
 * resource. showAboutBox loads the icons and passes a pointer to its local AboutState to the
 * dialog; WM_INITDIALOG stores that pointer in the window, so that later messages reach the same
 * state. That message also settles the DPI, font and size before the controls are built from them.
 * A click on the picture flips the stretch flag and causes a redraw.
 */
#include "app/win32/AboutBox.h"

#include "app/win32/UiFont.h"
#include "app/win32/resources/resource.h"
#include "core/UConst.h"
#include "platform/windows/WinText.h"

#include <commctrl.h>

#include <string>

namespace tavrine::win32 {
namespace {

// Client area without caption and borders, in unscaled units; WM_INITDIALOG scales it and adds the
// frame.
constexpr int ClientWidth = 217;
constexpr int ClientHeight = 136;
constexpr int ProgramIconId = 201;

// Lives on showAboutBox's stack for as long as the dialog runs. The icons are loaded and destroyed
// there, while the font is created in WM_INITDIALOG and deleted in WM_DESTROY.
struct AboutState {
    HFONT font = nullptr;
    HICON picture = nullptr; // 100 x 100
    HICON smallIcon = nullptr;
    HICON checkMark = nullptr;
    bool stretch = true;
    int dpi = 96;
    RECT panel{};
};

// A dialog template without controls: they are made at their pixel positions when it opens.
struct alignas(4) EmptyDialog {
    // Windows reads the three words straight after the template, so their order counts; zeros mean
    // no menu, the standard dialog class and an empty title. The template must start on a 4-byte
    // boundary.
    DLGTEMPLATE dialog;
    WORD menu = 0;
    WORD windowClass = 0;
    WORD title = 0;
};

// The position is given in unscaled units, but the size is measured with the dialog's own font and
// is used without further scaling.
HWND label(HWND dialog, const AboutState& s, const std::string& text, int left, int top) {
    const std::wstring wide = win::widen(text);
    const SIZE size = textExtent(dialog, s.font, wide.c_str());
    HWND l = CreateWindowExW(0, L"STATIC", wide.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT,
                             scaled(left, s.dpi), scaled(top, s.dpi), size.cx, size.cy, dialog,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(l, WM_SETFONT, reinterpret_cast<WPARAM>(s.font), FALSE);
    return l;
}

void buildControls(HWND dialog, AboutState& s) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    auto px = [&s](int v) { return scaled(v, s.dpi); };
    // Panel1 (8, 8, 201 x 89): its lowered bevel is painted by the box; the controls on it are
    // placed at the panel's offset.
    s.panel = {px(8), px(8), px(8 + 201), px(8 + 89)};
    // Offsets are added before scaling, so each sum is rounded once: the picture's left edge is
    // px(8 + 136) = px(144).
    const int ox = 8;
    const int oy = 8;

    HWND image1 =
        CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_ICON | SS_CENTERIMAGE,
                        px(ox + 8), px(oy + 8), px(41), px(41), dialog, nullptr, instance, nullptr);
    SendMessageW(image1, STM_SETICON, reinterpret_cast<WPARAM>(s.smallIcon), 0);
    // SS_OWNERDRAW makes the control ask the dialog to paint it through WM_DRAWITEM, and SS_NOTIFY
    // makes it report clicks; without the latter the picture could not be toggled. Both messages
    // carry ProgramIconId.
    CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_NOTIFY,
                    px(ox + 136), px(oy + 8), px(57), px(57), dialog,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(ProgramIconId)), instance,
                    nullptr);

    label(dialog, s, ProductName, ox + 62, oy + 8);                            // ProductName
    label(dialog, s, std::string("Version ") + VersionText, ox + 62, oy + 24); // Version
    label(dialog, s, "制 作", ox + 16, oy + 56);                               // Caption
    label(dialog, s, MakerName, ox + 64, oy + 56);                             // Label2
    label(dialog, s, "E-mail", ox + 16, oy + 70);                              // Copyright
    label(dialog, s, MakerEmail, ox + 64, oy + 70);                            // Label1

    // BitBtn1: the OK kind, with its check mark, the default button.
    const std::wstring caption = DebugMode ? win::widen("デバッグ中") : L"OK";
    HWND ok = CreateWindowExW(
        0, L"BUTTON", caption.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
        px(64), px(104), px(89), px(25), dialog,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), instance, nullptr);
    SendMessageW(ok, WM_SETFONT, reinterpret_cast<WPARAM>(s.font), FALSE);
    SendMessageW(ok, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(s.checkMark));
    SetFocus(ok);
}

void drawPicture(const DRAWITEMSTRUCT& item, const AboutState& s) {
    const RECT& r = item.rcItem;
    // Clears the previous drawing first, which would otherwise show around or through the icon
    // after a switch of mode.
    FillRect(item.hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    if (s.stretch) {
        DrawIconEx(item.hDC, r.left, r.top, s.picture, width, height, 0, nullptr, DI_NORMAL);
        return;
    }
    // Unstretched, the picture's middle part shows at its full size (the control clips it).
    const int full = scaled(100, s.dpi);
    // With a box of 57 and a picture of 100 the offset is (57 - 100) / 2 = -21, so drawing starts
    // 21 pixels outside the left and top edges.
    DrawIconEx(item.hDC, r.left + (width - full) / 2, r.top + (height - full) / 2, s.picture, full,
               full, 0, nullptr, DI_NORMAL);
}

// Returns TRUE for a message it has handled and FALSE to leave it to the dialog manager. The state
// pointer is null until WM_INITDIALOG has stored it.
INT_PTR CALLBACK aboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* s = reinterpret_cast<AboutState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        s = reinterpret_cast<AboutState*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        // The DPI comes first: the font, the frame size and the control positions below all depend
        // on it.
        s->dpi = dpiOf(dialog);
        s->font = createJapaneseUiFont(s->dpi);
        SetWindowTextW(dialog, win::widen(MakerName).c_str());
        RECT frame{0, 0, scaled(ClientWidth, s->dpi), scaled(ClientHeight, s->dpi)};
        // Grows the rectangle outwards from the client area, so left and top can turn negative;
        // the window size is therefore taken as a difference.
        AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
        const int width = frame.right - frame.left;
        const int height = frame.bottom - frame.top;
        // Centred on the screen that holds the owner.
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        // For an owned popup GetParent returns the owner; without one, the primary monitor is
        // used. The call needs cbSize filled in beforehand.
        GetMonitorInfoW(MonitorFromWindow(GetParent(dialog), MONITOR_DEFAULTTOPRIMARY), &monitor);
        const RECT& area = monitor.rcWork;
        SetWindowPos(dialog, HWND_TOPMOST, area.left + (area.right - area.left - width) / 2,
                     area.top + (area.bottom - area.top - height) / 2, width, height, 0);
        buildControls(dialog, *s);
        return FALSE; // the focus is set
    }
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(dialog, &paint);
        // DrawEdge takes a writable rectangle, so it gets a copy and the stored panel stays as it
        // was.
        RECT panel = s->panel;
        DrawEdge(dc, &panel, BDR_SUNKENOUTER, BF_RECT);
        EndPaint(dialog, &paint);
        return TRUE;
    }
    case WM_DRAWITEM:
        if (wParam == ProgramIconId) {
            drawPicture(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), *s);
            return TRUE;
        }
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == ProgramIconId && HIWORD(wParam) == STN_CLICKED) {
            s->stretch = !s->stretch;
            // The new mode shows once this makes the control send another WM_DRAWITEM.
            InvalidateRect(GetDlgItem(dialog, ProgramIconId), nullptr, TRUE);
            return TRUE;
        }
        // Escape arrives as IDCANCEL and is left without effect.
        if (LOWORD(wParam) == IDCANCEL) return TRUE;
        break;
    case WM_CLOSE: // the close box
        // Needs its own case: the default handling of WM_CLOSE sends IDCANCEL, which is swallowed
        // above, so the close box would do nothing.
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    case WM_DESTROY:
        if (s != nullptr && s->font != nullptr) DeleteObject(s->font);
        break;
    default:
        break;
    }
    return FALSE;
}

} // namespace

void showAboutBox(HWND owner) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    AboutState state;
    state.picture = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(IDI_RADIO_CLOCK), IMAGE_ICON, 100, 100, 0));
    state.smallIcon = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(IDI_TAVRINE), IMAGE_ICON, 32, 32, 0));
    state.checkMark = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(IDI_CHECK_MARK), IMAGE_ICON, 16, 16, 0));
    EmptyDialog empty{};
    // Position and size stay zero here, since WM_INITDIALOG sets both.
    empty.dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    empty.dialog.dwExtendedStyle = WS_EX_TOPMOST | WS_EX_DLGMODALFRAME;
    DialogBoxIndirectParamW(instance, &empty.dialog, owner, aboutProc,
                            reinterpret_cast<LPARAM>(&state));
    // The modal call has returned, so no control uses the icons any more. They were loaded without
    // LR_SHARED and must be destroyed here; a failed load left null.
    for (HICON icon : {state.picture, state.smallIcon, state.checkMark})
        if (icon != nullptr) DestroyIcon(icon);
}

} // namespace tavrine::win32
