// The settings file object: named values in sections of an INI file, read and written at once.
#pragma once

#include "core/settings/ProfileText.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace tavrine {

// The most a settings file may hold. One typed by hand holds a few hundred bytes; a bigger one
// is a mistake or an attack, and is refused unread rather than held in memory and parsed.
constexpr std::size_t MaxSettingsFileBytes = 1 << 20; // 1 MiB

// A write to the settings file that the system refused. what() is "<full path> に書き込めません";
// the error box adds the full stop.
class EIniFileException : public std::runtime_error {
public:
    EIniFileException(const std::string& fileName, std::string systemReason);
    // Why the system refused, in its own words (for diagnostics; not part of the message).
    const std::string& systemReason() const { return systemReason_; }

private:
    std::string systemReason_;
};

// One INI file in the Windows profile format (CP932 text, CR LF lines), used like the profile
// functions. The first read reads the whole file, with one open, and every later read of the
// same object takes its value from that reading: a program reads its settings once per run or
// load, and a new object sees edits made outside the program since. Every write reads the file
// afresh and rewrites it at once, so no other line is lost, and keeps what it wrote as the
// reading. Texts passed in and returned are UTF-8. Names of sections and keys ignore letter case.
// One thread at a time.
class TIniFile {
public:
    // Reads nothing and creates nothing; the file is created by the first write.
    explicit TIniFile(std::string fileName);

    // Reading never fails: a missing file, section or key, and a file that cannot be read (see
    // readProblem), give `defaultValue` (trailing blanks removed, as the profile functions do).
    // A value is trimmed of surrounding blanks, loses one pair of matching surrounding quotes,
    // and is cut after 2047 bytes of CP932.
    std::string ReadString(const std::string& section, const std::string& ident,
                           const std::string& defaultValue) const;
    // Decimal or hexadecimal forms (see IniValueForms.h); anything else gives `defaultValue`.
    int ReadInteger(const std::string& section, const std::string& ident, int defaultValue) const;
    // True for any integer other than 0; `defaultValue` for anything that is not an integer.
    bool ReadBool(const std::string& section, const std::string& ident, bool defaultValue) const;

    // Why the file could not be read, in words led by its path: more than MaxSettingsFileBytes,
    // not a regular file, or refused by the system. Empty when it was read or does not exist.
    // Takes the one reading, as a read does.
    std::string readProblem() const;

    // Sets one value, keeping every other line of the file, and replaces the file at once
    // (see AtomicFileWrite.h). Throws EIniFileException when the system refuses the write, and
    // when the file exists but cannot be read: its other lines would be lost.
    void WriteString(const std::string& section, const std::string& ident,
                     const std::string& value);
    void WriteInteger(const std::string& section, const std::string& ident, int value);
    void WriteBool(const std::string& section, const std::string& ident, bool value);

    // Flushes before the object is released at shut-down. Nothing may use the object after.
    void UpdateFile();

    const std::string& FileName() const { return fileName_; }

private:
    struct Reading {
        std::string problem; // as readProblem says it
        ProfileLines profile;
    };
    const Reading& reading() const;

    std::string fileName_;
    mutable std::optional<Reading> reading_; // none until the first read
};

} // namespace tavrine
