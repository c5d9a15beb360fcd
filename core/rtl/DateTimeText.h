// Stand-ins for the run-time library's date-time texts and conversions.
#pragma once

#include "core/rtl/DateTime.h"
#include "core/rtl/RegionalSettings.h"

#include <stdexcept>
#include <string>

namespace tavrine {

// The run-time library's conversion error; its what() is the message shown in the error box.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "yyyy/mm/dd hh:mm:ss" with fixed separators, as the log's time stamps are written.
std::string logTimeStamp(DateTime t);

// "yyyy/mm/dd hh:mm:ss" with "/" and ":" replaced by the user's separators.
std::string RadioTimeText(DateTime t, const RegionalSettings& rs);

// TimeToStr: the user's long time form (hour with or without leading zero, 12/24-hour, AM/PM).
std::string TimeToStr(DateTime t, const RegionalSettings& rs);

// "yymmdd", as the log file name carries the start date.
std::string yymmdd(DateTime t);

} // namespace tavrine
