#pragma once

#include <string>

namespace quorvane {

// A file that takes the place of `path` only when committed, so nobody ever finds a half-written
// file there. It is written as a temporary file beside its target (the rename stays within one
// file system) and renamed over it by commit(); destroyed without commit, it removes the
// temporary file and leaves whatever was at the path untouched.
//
// What a user would expect of "replace that file" is kept: a symbolic link at the path has the
// file it points to replaced, not the link itself; a file that is replaced keeps its permissions
// (and its owner, where that may be set); a new file gets 0666 less the umask, like any other.
class ReplacementFile {
public:
    // Creates the temporary file. Throws Error naming the path and the system's reason when the
    // folder is missing, not writable, and the like.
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

    // Closes the temporary file and renames it over the target. Throws Error on failure, the
    // temporary file then being removed.
    void commit();

    // The message an error about this file carries: "Could not write "<path>": <reason>".
    [[noreturn]] void fail(const std::string& reason) const;

private:
    std::string path_;    // as the caller named it, for messages
    std::string target_;  // where the rename goes: the path, or the file its link points to
    std::string temp_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace quorvane
