// The service's journal on Windows: each line written to this stream becomes an event of the
// Application event log, an error where the line is marked so (errorLine), else information.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

namespace tavrine::win {

class EventLogJournal final : public std::ostream {
public:
    // `source`: the event source the lines are told under.
    explicit EventLogJournal(const std::string& source);
    ~EventLogJournal() override;
    EventLogJournal(const EventLogJournal&) = delete;
    EventLogJournal& operator=(const EventLogJournal&) = delete;

private:
    class Lines final : public std::streambuf {
    public:
        Lines(EventLogJournal& owner, void* source) : owner_(owner), source_(source) {}

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;

    private:
        void add(char c);
        void send(bool endOfLine);

        EventLogJournal& owner_;
        void* source_;
        std::string line_;
        bool errorPart_ = false; // the line sent in part so far is an error
    };

    void* source_;
    Lines lines_;
};

} // namespace tavrine::win
