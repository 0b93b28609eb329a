#pragma once
// Files below our folders are opened as what they must be: regular files.
// A FIFO, a tty or a directory named like a dive file or a staging file is
// outside input too, and opening or reading one the ordinary way can block
// for ever (a FIFO without a writer, a tty) or feed us endless bytes. Every
// open here is non-blocking and close-on-exec, never takes a tty as the
// controlling terminal, and is checked with fstat; anything but a regular
// file is refused with its type as the reason.
#include <string>

#include "platform/file_error.h"
#include "platform/unique_fd.h"

namespace bx {

struct OpenedFile {
  UniqueFd fd;      // open on success
  FileError error;  // why not, otherwise
  explicit operator bool() const { return static_cast<bool>(fd); }
};

// For reading: a symbolic link is followed (a user's link to a file is
// fine), the file it names must be regular.
OpenedFile openRegularForReading(const std::string& path);

// Creates a new file of ours for writing and reading back (it must not exist yet; a final
// symbolic link is not followed). mode is narrowed by the umask, as for any
// file the user's programs make. The step of a failure is "create".
OpenedFile createRegularFile(const std::string& path, unsigned mode = 0666);

// Opens a file of ours for writing and reading back, creating it when missing; a final
// symbolic link is not followed and an existing file must be regular. It
// is neither truncated nor locked here.
OpenedFile openRegularForWriting(const std::string& path, unsigned mode = 0666);

// Makes a rename or a new entry in path's folder durable: fsync of the
// folder. Fails with the step "fsync folder".
FileError syncFolderOf(const std::string& path);

}  // namespace bx
