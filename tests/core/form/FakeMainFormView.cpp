/*
 * Plays the window for MainForm without a GUI. User actions and the form's own calls mostly meet
 * in the same setters, which store the new state and then call the form's handler directly, before
 * returning. A handler may therefore call back into the view, so state is updated and queued
 * events are removed before anything is called. The journal keeps the order of the form's calls.
 */
#include "tests/core/form/FakeMainFormView.h"

#include "core/rtl/IntegerText.h"

#include <algorithm>
#include <thread>

namespace tavrine::test {

// Text that does not parse counts as the minimum: an empty interval reads as 1.
int FakeSpinEdit::value() const {
    return parseInt32(text).value_or(minValue);
}

int FakeSpinEdit::clamped(int value) const {
    return minValue == maxValue ? value : std::clamp(value, minValue, maxValue);
}

// Without a form the event is dropped, so the view can be used before the form is attached.
void FakeMainFormView::fire(void (MainForm::*handler)()) {
    if (form != nullptr) (form->*handler)();
}

// Equal text fires nothing, which also ends the recursion when a handler writes the same value
// back. The text is stored first, so the handler reads the new one.
void FakeMainFormView::setSpinText(FakeSpinEdit& spin, const std::string& text,
                                   void (MainForm::*onChange)()) {
    if (spin.text == text) return;
    spin.text = text;
    fire(onChange);
}

void FakeMainFormView::typeInterval(const std::string& text) {
    setSpinText(interval, text, &MainForm::TimeSPChange);
}

// The exit handler runs first, and the range check sees whatever it left. If it leaves a typed "0"
// alone, the value 0 clamps to 1, so the text becomes "1" and the change handler fires. Text that
// is no number already reads as 1 and is not rewritten here.
void FakeMainFormView::leaveInterval() {
    fire(&MainForm::TimeSPExit);
    if (interval.clamped(interval.value()) != interval.value()) setIntervalValue(interval.value());
}

void FakeMainFormView::typeNoAdjust(const std::string& text) {
    setSpinText(noAdjust, text, &MainForm::NoAdjustChange);
}

// With the default equal bounds nothing is clamped, so only the exit handler has an effect.
void FakeMainFormView::leaveNoAdjust() {
    fire(&MainForm::NoAdjustExit);
    if (noAdjust.clamped(noAdjust.value()) != noAdjust.value()) setNoAdjustValue(noAdjust.value());
}

void FakeMainFormView::typePort(const std::string& text) {
    if (port == text) return;
    port = text;
    fire(&MainForm::COM_NOChange);
}

void FakeMainFormView::click(CheckBoxId box) {
    setChecked(box, !checked(box));
}

void FakeMainFormView::setCaption(const std::string& text) {
    caption = text;
    journal.push_back("caption " + text);
}

void FakeMainFormView::selectFirstPort() {
    port = "COM1";
    journal.push_back("selectFirstPort");
}

// Unlike typePort, this fires no change handler.
void FakeMainFormView::setPortText(const std::string& text) {
    port = text;
    journal.push_back("port := " + text);
}

// The journal gets the value asked for, before clamping, even when the text stays the same.
void FakeMainFormView::setIntervalValue(int value) {
    journal.push_back("interval := " + std::to_string(value));
    setSpinText(interval, std::to_string(interval.clamped(value)), &MainForm::TimeSPChange);
}

void FakeMainFormView::setNoAdjustValue(int value) {
    journal.push_back("noAdjust := " + std::to_string(value));
    setSpinText(noAdjust, std::to_string(noAdjust.clamped(value)), &MainForm::NoAdjustChange);
}

void FakeMainFormView::setChecked(CheckBoxId box, bool value) {
    // This table and the handler table below are indexed by CheckBoxId, so both must follow the
    // enum's order.
    static const char* const names[] = {"CBTemp", "CBcsv", "CBRun"};
    journal.push_back(std::string(names[static_cast<int>(box)]) + " := " + (value ? "1" : "0"));
    bool& mark = checks[static_cast<int>(box)];
    if (mark == value) return;
    mark = value;
    static void (MainForm::*const handlers[])() = {&MainForm::CBTempClick, &MainForm::CBcsvClick,
                                                   &MainForm::CBRunClick};
    fire(handlers[static_cast<int>(box)]);
}

void FakeMainFormView::setOnlineButtonCaption(const std::string& text) {
    onlineCaption = text;
    journal.push_back("button " + text);
}

void FakeMainFormView::setStatusText(const std::string& text) {
    statuses.push_back(text);
    journal.push_back("status " + text);
}

void FakeMainFormView::showError(const std::string& text) {
    errors.push_back(text);
    journal.push_back("error " + text);
    mostErrorBoxesOpen = std::max(mostErrorBoxesOpen, ++errorBoxesOpen_);
    // Each event is removed before it runs, since it may open another error box, whose own loop
    // then takes the remaining events. That nesting is what mostErrorBoxesOpen measures.
    while (!errorBoxEvents_.empty()) {
        auto event = std::move(errorBoxEvents_.front());
        errorBoxEvents_.pop_front();
        event();
    }
    --errorBoxesOpen_;
}

void FakeMainFormView::processEvents(std::chrono::nanoseconds maxWait) {
    // One event per call, and no sleep after it. It leaves the queue first because it may start a
    // run that dispatches events again.
    if (!events_.empty()) {
        auto event = std::move(events_.front());
        events_.pop_front();
        event();
        return;
    }
    if (maxWait.count() > 0) std::this_thread::sleep_for(maxWait);
}

void FakeMainFormView::setShowOnStart(bool show) {
    showOnStart = show;
    journal.push_back(show ? "showOnStart" : "startHidden");
}

void FakeMainFormView::addTrayIcon() {
    trayIcon = true;
    journal.push_back("addTrayIcon");
}

void FakeMainFormView::removeTrayIcon() {
    trayIcon = false;
    journal.push_back("removeTrayIcon");
}

void FakeOneShotTimer::start(std::chrono::milliseconds after) {
    armed = after;
    starts.push_back(after);
}

} // namespace tavrine::test
