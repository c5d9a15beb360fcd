// The shared tests' temporary folder on Windows, where there is no mkdtemp.
#include "tests/support/TempDir.h"

#include "core/system/AnsiText.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tavrine::test {

TempDir::TempDir() {
    // Shared by all instances in the process, so two folders alive at once get different numbers;
    // the process id keeps parallel test runs apart.
    static int made = 0;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const auto candidate = base / ("tavrine-test-" + std::to_string(GetCurrentProcessId()) +
                                       "-" + std::to_string(++made));
        // False means the folder already exists, perhaps left by an earlier process with the same
        // id, and the next number is tried. Other errors throw from here.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate.string();
            return;
        }
    }
    throw std::runtime_error("no temporary folder");
}

TempDir::~TempDir() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string readFile(const std::string& path) {
    // Binary, so that CR LF pairs reach the tests unchanged. A file that cannot be opened reads as
    // empty.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool fileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

ProgramFiles programFilesIn(const TempDir& dir, bool settingsInMissingFolder) {
    // Only the settings path moves into "missing", which is not created here; the other path stays
    // in the existing folder.
    const std::string folder = settingsInMissingFolder ? dir.file("missing") : dir.path();
    return {folder + "/tavrine.ini", dir.file("tavrine")};
}

std::vector<std::string> readAnsiLines(const std::string& path) {
    std::string text = fromAnsi(readFile(path));
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    // Text after the last CR LF counts as a line, but a closing CR LF adds none: "a\r\nb" and
    // "a\r\nb\r\n" both give "a" and "b".
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

} // namespace tavrine::test
