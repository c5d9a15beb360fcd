// This process's time zone (TZ) for the length of a test, put back after.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace tavrine::test {

class InTimeZone {
public:
    explicit InTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        hadOld_ = std::getenv("TZ") != nullptr;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~InTimeZone() {
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    InTimeZone(const InTimeZone&) = delete;
    InTimeZone& operator=(const InTimeZone&) = delete;

private:
    std::string old_;
    bool hadOld_ = false;
};

} // namespace tavrine::test
