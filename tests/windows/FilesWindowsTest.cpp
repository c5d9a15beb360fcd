// The file backends on Windows: the settings file replaced whole, log appends that take only a
// plain file, and the executable's own path; names with Japanese characters included.
#include "core/log/LogFileAppend.h"
#include "core/settings/AtomicFileWrite.h"
#include "core/settings/TIniFile.h"
#include "core/system/ExecutablePath.h"
#include "core/system/ProgramFolders.h"
#include "platform/windows/WinText.h"
#include "tests/windows/support/WinTempDir.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace tavrine {
namespace {

using wintest::WinTempDir;

// The pattern * also matches the entries . and .., which carry the directory attribute, so only
// files are counted. A search that cannot start counts as 0, so a 0 alone does not show that the
// folder exists.
int filesIn(const WinTempDir& dir) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(win::widen(dir.file("*")).c_str(), &found);
    int files = 0;
    if (search == INVALID_HANDLE_VALUE) return files;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return files;
}

// An empty string from replaceFileContent means success, anything else is the reason for a
// failure. The second content is shorter than the first, so an old file overwritten in place
// without truncation would read as x followed by the rest of the first text.
TEST(AtomicFileWriteWindows, CreatesAndReplacesWholeFiles) {
    WinTempDir dir;
    const std::string path = dir.file("tavrine.ini");
    EXPECT_EQ(replaceFileContent(path, "[Tavrine]\r\nInterval=10\r\n"), "");
    EXPECT_EQ(wintest::readWholeFile(path), "[Tavrine]\r\nInterval=10\r\n");
    EXPECT_EQ(replaceFileContent(path, "x"), "");
    EXPECT_EQ(wintest::readWholeFile(path), "x");
    EXPECT_EQ(filesIn(dir), 1) << "the temporary file was renamed over the old one";
}

// A file newly made and renamed over the old one brings its own attributes, so the hidden flag
// lasts only if the replacement carries it over.
TEST(AtomicFileWriteWindows, KeepsTheReplacedFilesAttributes) {
    WinTempDir dir;
    const std::string path = dir.file("tavrine.ini");
    ASSERT_TRUE(wintest::writeWholeFile(path, "old"));
    ASSERT_TRUE(SetFileAttributesW(win::widen(path).c_str(), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(replaceFileContent(path, "new"), "");
    EXPECT_EQ(wintest::readWholeFile(path), "new");
    EXPECT_TRUE(wintest::attributesOf(path) & FILE_ATTRIBUTE_HIDDEN);
}

TEST(AtomicFileWriteWindows, RefusesWhatMustNotChangeAndLeavesItAsItWas) {
    WinTempDir dir;
    const std::string readOnly = dir.file("read-only.ini");
    ASSERT_TRUE(wintest::writeWholeFile(readOnly, "old"));
    ASSERT_TRUE(SetFileAttributesW(win::widen(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(replaceFileContent(readOnly, "new"), "the file is read-only");
    EXPECT_EQ(wintest::readWholeFile(readOnly), "old");
    // DeleteFileW refuses a read-only file, so the attribute comes off before dir goes out of
    // scope.
    SetFileAttributesW(win::widen(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);

    EXPECT_EQ(replaceFileContent(dir.path(), "new"), "not a regular file");
    // A missing folder: the system's reason, never an empty success.
    EXPECT_NE(replaceFileContent(dir.file("missing\\tavrine.ini"), "new"), "");
    EXPECT_FALSE(wintest::pathExists(dir.file("missing")));
}

// The first write creates the file and the second replaces it, so both ways must carry the
// Japanese folder and file names through to Windows.
TEST(AtomicFileWriteWindows, WritesUnderJapaneseNames) {
    WinTempDir dir;
    const std::string folder = dir.file("設定");
    ASSERT_TRUE(CreateDirectoryW(win::widen(folder).c_str(), nullptr));
    const std::string path = folder + "\\時刻合せ.ini";
    EXPECT_EQ(replaceFileContent(path, "a"), "");
    EXPECT_EQ(replaceFileContent(path, "b"), "");
    EXPECT_EQ(wintest::readWholeFile(path), "b");
}

TEST(AtomicFileWriteWindows, TheSettingsFileReadsBackUnderAJapaneseFolder) {
    // A portable copy on the desktop of a user with a Japanese name.
    WinTempDir dir;
    const std::string folder = dir.file("山田");
    ASSERT_TRUE(CreateDirectoryW(win::widen(folder).c_str(), nullptr));
    TIniFile ini(folder + "\\tavrine.ini");
    ini.WriteInteger("Tavrine", "Interval", 25);
    // The default 10 differs from the stored 25, so a value that could not be read back shows as
    // 10.
    EXPECT_EQ(ini.ReadInteger("Tavrine", "Interval", 10), 25);
}

TEST(LogFileAppendWindows, AppendsAndCreates) {
    WinTempDir dir;
    const std::string path = dir.file("ログ260101.log");
    EXPECT_EQ(appendToLogFile(path, "one\r\n"), "");
    EXPECT_EQ(appendToLogFile(path, "two\r\n"), "");
    EXPECT_EQ(wintest::readWholeFile(path), "one\r\ntwo\r\n");
}

TEST(LogFileAppendWindows, AppendsWhileAnEditorHoldsTheFileOpen) {
    WinTempDir dir;
    const std::string path = dir.file("tavrine260101.log");
    ASSERT_EQ(appendToLogFile(path, "one\r\n"), "");
    // As a text editor showing the log holds it: reading, sharing reads and writes.
    HANDLE editor =
        CreateFileW(win::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(editor, INVALID_HANDLE_VALUE);
    // Windows checks sharing both ways: the append may write because the editor shares writing,
    // and its own open must share reading, since the editor already holds the file for that. The
    // editor does not share deletion, so replacing the log by a rename would fail here.
    EXPECT_EQ(appendToLogFile(path, "two\r\n"), "");
    CloseHandle(editor);
    EXPECT_EQ(wintest::readWholeFile(path), "one\r\ntwo\r\n");
}

TEST(LogFileAppendWindows, RefusesWhatIsNotAPlainFile) {
    WinTempDir dir;
    EXPECT_NE(appendToLogFile(dir.path(), "x"), "");
    EXPECT_NE(appendToLogFile(dir.file("missing\\tavrine.log"), "x"), "");
    EXPECT_NE(appendToLogFile("\\\\.\\pipe\\tavrine-no-such-pipe", "x"), "");
}

TEST(ExecutablePathWindows, NamesThisExecutable) {
    const std::string path = executablePath();
    // Without this check, size() - 4 below would wrap round for a path shorter than four
    // characters.
    ASSERT_GE(path.size(), 4u);
    // Both extensions have four characters: for a.exe the .ini form is a.ini, and cutting it to 5
    // - 4 = 1 character leaves a, the same as dropping the extension.
    EXPECT_EQ(changeFileExt(path, ""), changeFileExt(path, ".ini").substr(0, path.size() - 4));
    EXPECT_EQ(path.substr(path.size() - 4), ".exe");
    EXPECT_TRUE(wintest::pathExists(path));
    EXPECT_NE(path.find("tavrine_core_tests"), std::string::npos);
}

TEST(ProgramFoldersWindows, AFolderThisUserMayWriteIsChosen) {
    WinTempDir dir;
    EXPECT_TRUE(userMayCreateFilesIn(dir.path()));
    EXPECT_FALSE(userMayCreateFilesIn(dir.file("missing")));
    EXPECT_EQ(filesIn(dir), 0) << "the probe leaves nothing behind";
    // No tavrine.exe was created here: the name alone is passed, and as the folder can be written,
    // the settings file is expected beside it.
    const ProgramFiles files = programFilesFor(dir.file("tavrine.exe"));
    EXPECT_EQ(files.settingsFile, dir.file("tavrine.ini"));
    EXPECT_FALSE(userHomeFolder().empty());
}

} // namespace
} // namespace tavrine
