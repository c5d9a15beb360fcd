// A temporary folder removed with everything in it when the test ends.
#pragma once

#include "core/system/ProgramFolders.h"

#include <string>
#include <vector>

namespace tavrine::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
// The program's files in `dir` (tavrine.ini, logs named tavrineYYMMDD); the settings file in a
// folder that does not exist when `settingsInMissingFolder`, so that every write is refused.
ProgramFiles programFilesIn(const TempDir& dir, bool settingsInMissingFolder = false);
// A CP932 file's CR LF lines as UTF-8 texts.
std::vector<std::string> readAnsiLines(const std::string& path);

} // namespace tavrine::test
