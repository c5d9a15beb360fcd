#include "core/settings/TIniFile.h"

#include "core/rtl/IntegerText.h"
#include "core/settings/AtomicFileWrite.h"
#include "core/settings/Cp932Bytes.h"
#include "core/settings/IniValueForms.h"
#include "core/settings/ProfileText.h"
#include "core/system/AnsiText.h"
#include "core/system/Utf8Path.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace tavrine {
namespace {

// The longest value a read returns, in bytes: the profile function's buffer less its NUL.
constexpr std::size_t MaxValueBytes = 2047;

enum class FileRead { Missing, Read, NotRegular, Unreadable, TooBig };

// The whole file, with one open and never more than MaxSettingsFileBytes of it.
FileRead readWholeFile(const std::string& path, std::string& bytes) {
    std::error_code error;
    const std::filesystem::path file = pathFromUtf8(path);
    auto status = std::filesystem::status(file, error);
    if (status.type() == std::filesystem::file_type::not_found) return FileRead::Missing;
    if (error) return FileRead::Unreadable;
    if (status.type() != std::filesystem::file_type::regular) return FileRead::NotRegular;
    // The size the system gives refuses a huge file unopened; the bounded read below still
    // holds for one that grows meanwhile.
    if (const auto size = std::filesystem::file_size(file, error);
        !error && size > MaxSettingsFileBytes)
        return FileRead::TooBig;
    std::ifstream in(file, std::ios::binary);
    if (!in) return FileRead::Unreadable;
    char chunk[16384];
    do {
        in.read(chunk, sizeof chunk);
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > MaxSettingsFileBytes) return FileRead::TooBig;
    } while (in);
    return in.bad() ? FileRead::Unreadable : FileRead::Read;
}

// Why a file read so cannot be used, in words led by its path; empty when it can.
std::string problemOf(FileRead read, const std::string& path) {
    switch (read) {
    case FileRead::Missing:
    case FileRead::Read:
        return {};
    case FileRead::NotRegular:
        return path + ": not a regular file";
    case FileRead::Unreadable:
        return path + ": cannot be read";
    case FileRead::TooBig:
        return path + ": too big for a settings file (more than " +
               std::to_string(MaxSettingsFileBytes) + " bytes, 1 MiB)";
    }
    return {};
}

// Applied to defaults only; a value found in the file has already been trimmed by
// findProfileValue.
std::string withoutTrailingBlanks(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

} // namespace

EIniFileException::EIniFileException(const std::string& fileName, std::string systemReason)
    : std::runtime_error(fileName + " に書き込めません"), systemReason_(std::move(systemReason)) {}

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

const TIniFile::Reading& TIniFile::reading() const {
    if (!reading_) {
        std::string text;
        const FileRead read = readWholeFile(fileName_, text);
        if (read != FileRead::Read) text.clear();
        reading_ = Reading{problemOf(read, fileName_), ProfileLines(std::move(text))};
    }
    return *reading_;
}

std::string TIniFile::readProblem() const {
    return reading().problem;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) const {
    auto value = reading().profile.find(toAnsi(section), toAnsi(ident));
    if (!value) return withoutTrailingBlanks(defaultValue);
    value->resize(cp932PrefixLength(*value, MaxValueBytes));
    return fromAnsi(*value);
}

int TIniFile::ReadInteger(const std::string& section, const std::string& ident,
                          int defaultValue) const {
    return parseInt32(ReadString(section, ident, "")).value_or(defaultValue);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& ident,
                        bool defaultValue) const {
    // Any number but 0 reads as true, so a hand-written 2 counts as well as the 1 that WriteBool
    // stores.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& ident,
                           const std::string& value) {
    std::string text;
    // A file that exists but cannot be read cannot be rewritten without losing its other lines.
    if (std::string problem = problemOf(readWholeFile(fileName_, text), fileName_);
        !problem.empty())
        throw EIniFileException(fileName_, problem);
    std::string updated = setProfileValue(text, toAnsi(section), toAnsi(ident), toAnsi(value));
    std::string reason = replaceFileContent(fileName_, updated);
    if (!reason.empty()) throw EIniFileException(fileName_, reason);
    reading_ = Reading{{}, ProfileLines(std::move(updated))};
}

void TIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
    WriteString(section, ident, iniIntegerText(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
    WriteString(section, ident, iniBoolText(value));
}

void TIniFile::UpdateFile() {
    // Every write is already synced to disk and renamed into place before it returns, so
    // there is no cache left to flush.
}

} // namespace tavrine
