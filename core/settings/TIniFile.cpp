/*
 * Reads and writes single values of an INI file and keeps no content between calls, so each read
 * or write loads the whole file again. The integer and boolean methods go through the string ones,
 * which alone convert between the caller's text and the file's bytes. A read that fails gives the
 * default, while a write that fails throws EIniFileException.
 */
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
#include <iterator>
#include <utility>

namespace tavrine {
namespace {

// The longest value a read returns, in bytes: the profile function's buffer less its NUL.
constexpr std::size_t MaxValueBytes = 2047;

// Reads treat Missing and Unreadable alike, but a write may start from empty text only when the
// file is Missing.
enum class FileRead { Missing, Read, Unreadable };

FileRead readWholeFile(const std::string& path, std::string& bytes) {
    std::error_code error;
    const std::filesystem::path file = pathFromUtf8(path);
    auto status = std::filesystem::status(file, error);
    if (status.type() == std::filesystem::file_type::not_found) return FileRead::Missing;
    // Folders and devices end here, and so does a status call that failed for a reason other than
    // absence, such as a refused folder.
    if (status.type() != std::filesystem::file_type::regular) return FileRead::Unreadable;
    std::ifstream in(file, std::ios::binary);
    if (!in) return FileRead::Unreadable;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.bad() ? FileRead::Unreadable : FileRead::Read;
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

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) const {
    std::string text;
    if (readWholeFile(fileName_, text) != FileRead::Read)
        return withoutTrailingBlanks(defaultValue);
    auto value = findProfileValue(text, toAnsi(section), toAnsi(ident));
    if (!value) return withoutTrailingBlanks(defaultValue);
    // The limit counts CP932 bytes, so the cut comes before the conversion. A two-byte character
    // starting at offset 2046 would end at 2048 and is dropped whole, leaving 2046 bytes.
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
    if (readWholeFile(fileName_, text) == FileRead::Unreadable)
        throw EIniFileException(fileName_, "the file cannot be read");
    // For a missing file `text` is still empty, and the result is just the section header and the
    // entry. Only the three arguments are converted; the file's other bytes pass through
    // untouched.
    std::string updated = setProfileValue(text, toAnsi(section), toAnsi(ident), toAnsi(value));
    std::string reason = replaceFileContent(fileName_, updated);
    if (!reason.empty()) throw EIniFileException(fileName_, reason);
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
