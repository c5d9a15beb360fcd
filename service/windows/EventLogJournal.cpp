#include "service/windows/EventLogJournal.h"

#include "platform/windows/WinText.h"
#include "service/JournalLines.h"

#include <windows.h>

namespace tavrine::win {
namespace {

// The events' numbers, so that a filter can tell them apart without reading the text.
constexpr DWORD InformationEvent = 1;
constexpr DWORD ErrorEvent = 2;
// A line longer than this is sent in parts: an event holds about 31,000 characters at most.
constexpr std::size_t LongestLine = 16'000;

} // namespace

EventLogJournal::EventLogJournal(const std::string& source)
    : std::ostream(nullptr), source_(RegisterEventSourceW(nullptr, win::widen(source).c_str())),
      lines_(*this, source_) {
    rdbuf(&lines_);
}

EventLogJournal::~EventLogJournal() {
    if (source_ != nullptr) DeregisterEventSource(static_cast<HANDLE>(source_));
}

EventLogJournal::Lines::int_type EventLogJournal::Lines::overflow(int_type c) {
    if (!traits_type::eq_int_type(c, traits_type::eof())) add(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
}

std::streamsize EventLogJournal::Lines::xsputn(const char* text, std::streamsize count) {
    for (std::streamsize i = 0; i < count; ++i)
        add(text[i]);
    return count;
}

void EventLogJournal::Lines::add(char c) {
    if (c == '\n') {
        send(true);
        return;
    }
    if (c != '\r') line_ += c;
    if (line_.size() >= LongestLine) send(false);
}

void EventLogJournal::Lines::send(bool endOfLine) {
    // The mark is the line's: every part of a long one keeps it.
    const bool error = takeErrorMark(owner_) || errorPart_;
    errorPart_ = error && !endOfLine;
    if (line_.empty() || source_ == nullptr) {
        line_.clear();
        return;
    }
    const std::wstring text = win::widen(line_);
    const wchar_t* strings[] = {text.c_str()};
    ReportEventW(static_cast<HANDLE>(source_),
                 error ? EVENTLOG_ERROR_TYPE : EVENTLOG_INFORMATION_TYPE, 0,
                 error ? ErrorEvent : InformationEvent, nullptr, 1, 0, strings, nullptr);
    line_.clear();
}

} // namespace tavrine::win
