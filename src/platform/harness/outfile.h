// An output file of the run, written so that nothing that stood under its name is lost:
// - A regular file, or a name that does not exist yet, is written to a temporary file made
//   beside it (mkstemp) and renamed over it only when complete, so a run that fails or is
//   stopped leaves the old file whole. A symbolic link is followed: the file it points to is
//   replaced and the link stays a link. A name so long that the temporary name would not fit
//   gets a shorter temporary name, never a shorter final one.
// - Anything else (a character device such as /dev/null or a terminal, a FIFO, a pipe) is
//   opened as it is and written in place: it is never created, renamed over or removed.
//   "-" stands for standard output, written in place.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace qz::platform {

// Which file a name stands for, after following its links: its device and inode, or, for a name
// that does not exist yet, its folder's and its own name. Two names that would end up in the
// same file have the same identity, however they are spelt.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  std::string name;      // the final name in the folder (dev, ino), when it does not exist yet
  bool chardev = false;  // a device such as /dev/null or a terminal, that takes what each writes
  bool operator==(const FileId&) const = default;
};
// "-" is standard output for an output and standard input for an input.
std::optional<FileId> identify(const std::string& path, bool output);

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that nothing the
// program opens later is given one of them (a trace's temporary file as the standard output);
// call it before anything else is opened. The standard stream that was closed is then refused
// as a file ("-", /dev/stdout, /dev/fd/1). False when /dev/null cannot be had.
bool openclosedstandard();
bool wasclosed(int fd);  // 0, 1 or 2 was closed when the program started

// The name a symbolic link finally points to (the name itself when it is no link).
std::string followlinks(const std::string& path);


class OutFile {
 public:
  OutFile() = default;
  ~OutFile() {
    discard();
    closefolder();
  }
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  // Opens the output (makes the temporary file, or opens a non-regular file in place); false
  // with a reason naming the file when it cannot be had.
  bool open(const std::string& path, std::string& error);
  bool write(std::string_view bytes);  // buffered; false once anything has failed
  bool flush();                        // writes out the buffer; false once anything has failed
  // Whether the output can be sought in: a regular file (through its temporary file) can, so a
  // header written first can be patched at the end with writeat; a pipe or a device cannot.
  bool seekable() const { return seekable_; }
  // Writes `bytes` at `offset` from the start of the file, after flushing; seekable() only.
  bool writeat(std::uint64_t offset, std::string_view bytes);
  // The descriptor written to, for a writer of its own (the buffer is flushed first). Errors of
  // such writes are handed back with fail(errno) so that commit reports them.
  int fd();
  void fail(int err) {
    if (errno_ == 0) errno_ = err;
  }
  bool failed() const { return errno_ != 0; }
  int error() const { return errno_; }
  // Writes out the buffer and closes the file; false with a reason when it is not whole. A
  // temporary file stays under its hidden name, still removed by a signal, until place() or
  // discard(): a run puts its outputs in place only once every one of them is whole.
  bool finish(std::string& error);
  // Renames the finished temporary file over its name (nothing to do for a file written in
  // place); false with a reason, the temporary file removed, when it cannot be.
  bool place(std::string& error);
  bool commit(std::string& error) { return finish(error) && place(error); }
  // Puts the finished temporary file in place under `name`, in the folder it was made in, only
  // if no file has that name yet: false with `taken` set when one has (the temporary file then
  // stays, for another name), or with a reason.
  bool placenew(const std::string& name, bool& taken, std::string& error);
  // Makes a hard link to the file that stands under the name, beside it, so that undo() can
  // put that file back once place() has renamed over it. Where the file system has no hard
  // links (vfat, exFAT) it cannot, and undoable() says so: undo() then leaves the new file.
  void holdold();
  bool undoable() const { return !hadold_ || !old_.empty(); }
  // place(), after holdold(): the old file stays held until keep() lets it go or undo() puts
  // it back (or, where it could not be held, leaves the new file in its place).
  bool placekeeping(std::string& error);
  void undo();
  void keep();
  void discard();  // closes and removes the temporary file; a file written in place stays
  bool isopen() const { return fd_ >= 0; }
  bool finished() const { return finished_; }  // finished, and not yet placed or discarded
  const std::string& path() const { return path_; }  // as given

 private:
  bool writeall(const char* p, std::size_t n);
  void closefolder();
  std::string path_, target_;
  // The folder of a regular file, held open from the start: the temporary file is made, renamed
  // and removed in it wherever it is moved meanwhile, and under whatever name it is reached.
  int folder_ = -1;
  std::string name_, temp_;  // the file's name and its temporary file's, in that folder
  std::string old_;       // the hard link to the file that stood under the name, by holdold
  bool hadold_ = false;   // a file stood under the name when holdold looked
  int oldslot_ = -1;
  bool placed_ = false;   // by placekeeping, and not yet kept or undone
  int fd_ = -1;
  int slot_ = -1;  // in the table of temporary files that a signal removes
  bool seekable_ = false;
  bool finished_ = false;
  int errno_ = 0;  // the first error while writing
  std::string buf_;
};

// Opens a FIFO, for writing once it has a reader or for reading once it has a writer, and
// looks for that every 10 ms rather than waiting in open(), so that a signal that came just
// before the wait still ends it (a blocking open waits on through a signal that came before it
// began). -1 with errno set (EINTR for a stop); the descriptor it gives blocks as any other.
int openfifo(const std::string& path, bool write);
// Waits at most 10 ms for `fd` to have something to read, or its end; true if it has. Between
// two such waits the caller looks at the stop request, which a blocking read would not do for a
// signal that came just before it.
bool waitabit(int fd);

// Puts every finished output in place (see OutFile::finish), all of them or none: when one
// cannot be renamed, those already renamed are put back as they were (the old file, or no
// file), and every temporary file is removed. Where an old file cannot be held to be put back
// (a file system without hard links), its output goes after every other, and should a later
// one fail after all, it keeps the new file: an old file is kept or put back, or its new one
// stays, never neither. The first rename is the point of no return: a stop that came before
// it (see stopsignal) places nothing, and false is given with no reason; from it on, signals
// are let be (see settle) and every output is placed, the run ending with its own status.
// False with the reason of the first that failed.
bool placeall(std::initializer_list<OutFile*> files, std::string& error);

}  // namespace qz::platform
