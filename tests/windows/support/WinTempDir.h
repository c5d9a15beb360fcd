// A temporary folder for the Windows tests, removed with everything in it when the test ends.
#pragma once

#include <string>

namespace tavrine::wintest {

class WinTempDir {
public:
    WinTempDir();
    ~WinTempDir();
    WinTempDir(const WinTempDir&) = delete;
    WinTempDir& operator=(const WinTempDir&) = delete;

    // UTF-8, with backslashes.
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

// Whole files through the wide API, so that any name works; empty when the file cannot be read.
std::string readWholeFile(const std::string& path);
bool writeWholeFile(const std::string& path, const std::string& bytes);
bool pathExists(const std::string& path);
// The file's attributes (FILE_ATTRIBUTE_*), or INVALID_FILE_ATTRIBUTES.
unsigned long attributesOf(const std::string& path);

} // namespace tavrine::wintest
