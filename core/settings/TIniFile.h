// The settings file object: named values in sections of an INI file, read and written at once.
#pragma once

#include <stdexcept>
#include <string>

namespace tavrine {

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
// functions: every read reads the file afresh and every write rewrites it at once, so there is
// no cache to lose and edits made outside the program are seen at the next read.
// Texts passed in and returned are UTF-8. Names of sections and keys ignore letter case.
class TIniFile {
public:
    // Reads nothing and creates nothing; the file is created by the first write.
    explicit TIniFile(std::string fileName);

    // Reading never fails: a missing file, section or key gives `defaultValue` (trailing
    // blanks removed, as the profile functions do). A value is trimmed of surrounding blanks,
    // loses one pair of matching surrounding quotes, and is cut after 2047 bytes of CP932.
    std::string ReadString(const std::string& section, const std::string& ident,
                           const std::string& defaultValue) const;
    // Decimal or hexadecimal forms (see IniValueForms.h); anything else gives `defaultValue`.
    int ReadInteger(const std::string& section, const std::string& ident, int defaultValue) const;
    // True for any integer other than 0; `defaultValue` for anything that is not an integer.
    bool ReadBool(const std::string& section, const std::string& ident, bool defaultValue) const;

    // Sets one value, keeping every other line of the file, and replaces the file at once
    // (see AtomicFileWrite.h). Throws EIniFileException when the system refuses the write.
    void WriteString(const std::string& section, const std::string& ident,
                     const std::string& value);
    void WriteInteger(const std::string& section, const std::string& ident, int value);
    void WriteBool(const std::string& section, const std::string& ident, bool value);

    // Flushes before the object is released at shut-down. Nothing may use the object after.
    void UpdateFile();

    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
};

} // namespace tavrine
