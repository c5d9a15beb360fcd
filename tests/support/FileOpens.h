// How often one file is opened, by this process or any other, as the kernel reports it
// (inotify): a test's count of the real opens, without a seam in the code under test.
#pragma once

#include <string>

namespace tavrine::test {

class FileOpens {
public:
    // Counts from now on; the file must exist.
    explicit FileOpens(const std::string& path);
    ~FileOpens();
    FileOpens(const FileOpens&) = delete;
    FileOpens& operator=(const FileOpens&) = delete;

    // The opens since counting began, or since the last call; -1 when the kernel cannot say.
    int count();

private:
    int fd_ = -1;
};

} // namespace tavrine::test
