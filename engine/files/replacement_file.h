#pragma once

#include <cstdint>
#include <string>

namespace quorvane {

// A file that takes the place of `path` only when committed, so nobody ever finds a half-written
// file there. Where the file system allows it, the file is written unnamed (O_TMPFILE) in its
// target's folder and only linked in by commit(), so a process killed half-way leaves nothing;
// elsewhere it is a hidden temporary file beside the target (".quorvane-" and 16 hexadecimal
// digits: 8 random ones and a mark of 8 that only this program gives them, bound to the folder),
// and it has such a name too between its link and its rename. Destroyed without commit, it
// leaves whatever was at the path untouched. A writer holds a lock on its file from before it
// does anything with it until it is in place; a hidden file of ours whose writer was killed, at
// any moment, is removed by the next ReplacementFile in that folder. Nothing else is: no file
// of a user's that merely looks like one of ours, however it is locked or whatever its mode.
//
// Only a regular file is ever replaced, and only one its user may write: a file whose mode gives
// nobody write permission is kept (for root too, who could write it all the same), and so is one
// the system says its user may not write. What a user would expect of "replace that file" is kept:
// a symbolic link at the path has the file it points to written (created when missing, in the
// folder the link names), not the link itself; a file that is replaced keeps its permissions (and
// its owner, where that may be set); a new file gets 0666 less the umask, like any other.
class ReplacementFile {
public:
    // Checks the target and creates the temporary file. Throws Error naming the path and the
    // reason when the target is a folder, a named pipe, a device or anything but a regular file,
    // when it is write-protected or its user may not write it, when its name is too long or one
    // this program gives its temporary files there, when its folder is missing or not writable,
    // and the like.
    explicit ReplacementFile(const std::string& path);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // The open descriptor of the temporary file, for writing.
    int fd() const { return fd_; }

    // Writes all of `size` bytes at the current position; throws Error on failure.
    void write_all(const char* data, std::size_t size);

    // Forces the written data to the disk (worth it for small, precious files).
    void sync();

    // Puts the file in its target's place and makes the folder's new entry durable. Throws Error
    // on failure; nothing is then left behind.
    void commit();

    // The message an error about this file carries: "Could not write "<path>": <reason>".
    [[noreturn]] void fail(const std::string& reason) const;

private:
    void link_in();
    void discard() noexcept;

    std::string path_;    // as the caller named it, for messages
    std::string target_;  // where the file goes: the path, or the file its links lead to
    std::string folder_;  // the target's folder
    std::string temp_;    // a named temporary file, while there is one
    std::uint64_t folder_inode_ = 0;  // what the temporary names' mark is bound to
    int fd_ = -1;
    int lock_fd_ = -1;  // keeps the lock from the close until the rename
    bool committed_ = false;
};

// The path a ReplacementFile for `path` writes: symbolic links followed to their end, whether or
// not that exists. Returns `path` itself when the links cannot be followed.
std::string replacement_target(const std::string& path);

// Whether two paths would be written to one and the same file.
bool same_replacement_target(const std::string& a, const std::string& b);

}  // namespace quorvane
