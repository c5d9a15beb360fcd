// Replacing a small file's whole content so that a program dying midway, or a reader at any
// moment, never sees a part.
#pragma once

#include <string>
#include <string_view>

namespace tavrine {

// Writes `content` to a new file in the same folder, syncs it to disk and renames it over
// `path`, so that readers and a later start see either the old or the new file, whole.
// - An existing file keeps its permission bits (and its owner where the system allows); a new
//   one gets 0666 less the umask. A symbolic link is followed and stays a link, also one that
//   leads to no file yet (the file is then made where it points).
// - Temporary files that a killed writer of this file left behind are removed.
// - A file that refuses writing is refused here too, although a rename could replace it: a
//   file this process may not write (access with the effective IDs), or one with no write
//   permission bit for anyone. The second rule is what makes a read-only file refuse root,
//   whom permission bits never stop; it matches the read-only attribute on Windows.
// - When the folder refuses a new file but the file itself may be written, the file is
//   rewritten in place instead (not proof against a crash, but the write the system allows);
//   the space it grows by is taken before any old byte is overwritten.
// Empty on success, else the system's reason in words; on failure the old content is as it was.
std::string replaceFileContent(const std::string& path, std::string_view content);

// Puts `content` at `path` for programs of other users that read it at any moment (node
// exporter's textfile collector, say): a new file beside it, given `mode` whatever the umask
// (POSIX permission bits; none on Windows), synced and renamed over `path`, so that a reader
// sees the old file or the new one, whole.
// - Nothing at `path` is ever opened or followed: a symbolic link there, or anything but a plain
//   file, is refused; a link planted after that check is what the rename replaces.
// - A folder that allows no new file is refused: no rewrite in place, which a reader could
//   catch half-way.
// - Temporary files that a killed writer of this file left behind are removed.
// Empty on success, else why in words; on failure the old file is as it was.
std::string publishFileContent(const std::string& path, std::string_view content, unsigned mode);

} // namespace tavrine
