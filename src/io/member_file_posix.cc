#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "io/file_copy.h"
#include "io/leading_blanks.h"
#include "io/member_file.h"
#include "io/unnamed_file_posix.h"

namespace tavornik {

namespace {

// What the kernel or the file system has refused once in this run, so that the
// next member goes straight to the way that works. Each is learnt before a member's
// first byte is written.
struct Refusals {
  bool unnamedFiles = false;  // O_TMPFILE, or linking such a file to a name
  bool renameFlags = false;   // renameat2's RENAME_EXCHANGE and RENAME_NOREPLACE
};

Refusals refusals;
unsigned temporaryCounter = 0;

long processId() {
  static const long id = ::getpid();
  return id;
}

bool refusesFeature(int error) {
  return error == EOPNOTSUPP || error == EINVAL || error == ENOSYS || error == EISDIR ||
         error == EPERM;
}

// Whether the existing file `status` describes, under `name`, may be replaced by
// the member.
bool mayReplace(const char* name, const struct stat& status, const ProtectedFiles& inputs) {
  const FileIdentity identity{static_cast<uint64_t>(status.st_dev),
                              static_cast<uint64_t>(status.st_ino)};
  if (inputs.holds(identity)) return false;
  if (S_ISDIR(status.st_mode)) return false;
  if (S_ISLNK(status.st_mode)) return true;
  // Only a file the user may write: the system's check, and for root, who passes
  // it for any file, no file whose mode grants write to nobody.
  return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
         ::faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) == 0;
}

// Creates a new file under a temporary name beside `name`, kept in `file`.
bool createTemporary(MemberFile& file) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    ::snprintf(file.temporary, sizeof file.temporary, ".%s.tavornik-%ld-%u", file.name, processId(),
               temporaryCounter++);
    const int fd =
        ::open(file.temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      file.handle = FileHandle(fd);
      return true;
    }
    if (errno != EEXIST) break;
  }
  file.temporary[0] = '\0';
  return false;
}

// Gives the unnamed file of `file` a temporary name beside its own.
bool linkTemporary(MemberFile& file) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    ::snprintf(file.temporary, sizeof file.temporary, ".%s.tavornik-%ld-%u", file.name, processId(),
               temporaryCounter++);
    if (linkUnnamedFile(file.handle.get(), file.temporary)) return true;
    if (errno != EEXIST) break;
  }
  file.temporary[0] = '\0';
  return false;
}

// Opens an unnamed file in the current directory for the member.
bool createUnnamed(MemberFile& file) {
  if (refusals.unnamedFiles) return false;
  const int fd = openUnnamedFile(".");
  if (fd < 0) {
    if (refusesFeature(errno)) refusals.unnamedFiles = true;
    return false;
  }
  file.handle = FileHandle(fd);
  file.unnamed = true;
  return true;
}

// Where an unnamed file cannot be given a name at all (no capability, and no /proc
// to link it through), its bytes are copied to a file under a temporary name,
// which then takes its place; later members are written under temporary names
// from the start.
bool nameByCopy(MemberFile& file) {
  refusals.unnamedFiles = true;
  FileHandle unnamed = std::move(file.handle);
  file.unnamed = false;
  uint64_t size = 0;
  if (!sizeOfFile(unnamed.get(), size) || !createTemporary(file)) return false;
  auto buffer = std::make_unique<TransferBuffer>();
  ByteSource source = byteSourceOf(unnamed.get(), 0);
  return copyFileBytes(source, 0, size, file.handle.get(), *buffer) == CopyResult::kComplete &&
         file.handle.close();
}

// Puts the named file `temporary` under `name`, replacing what the name holds in
// one step. The old file is exchanged for the new one and then removed, rather
// than renamed over: some file systems write a file renamed over another to disk
// at once, which costs far more than the extraction itself.
bool replaceWithTemporary(const char* temporary, const char* name) {
  if (!refusals.renameFlags) {
    if (::renameat2(AT_FDCWD, temporary, AT_FDCWD, name, RENAME_EXCHANGE) == 0) {
      if (::unlink(temporary) == 0 || errno != EISDIR) return true;
      // A directory took the name meanwhile: give it its name back.
      ::renameat2(AT_FDCWD, temporary, AT_FDCWD, name, RENAME_EXCHANGE);
      return false;
    }
    if (!refusesFeature(errno)) {
      if (errno != ENOENT) return false;
      // The old file has gone meanwhile; a rename puts the member in its place.
    } else {
      refusals.renameFlags = true;
    }
  }
  return ::rename(temporary, name) == 0;
}

// Puts the named file `temporary` under the free name `name`; fails with EEXIST
// when the name has been taken meanwhile.
bool moveTemporaryToFreeName(const char* temporary, const char* name) {
  if (!refusals.renameFlags) {
    if (::renameat2(AT_FDCWD, temporary, AT_FDCWD, name, RENAME_NOREPLACE) == 0) return true;
    if (!refusesFeature(errno)) return false;
    refusals.renameFlags = true;
  }
  if (::link(temporary, name) != 0) return false;
  ::unlink(temporary);
  return true;
}

// Puts the finished file under its name.
bool putInPlace(MemberFile& file) {
  if (!file.replaces) {
    const bool placed = file.unnamed ? linkUnnamedFile(file.handle.get(), file.name)
                                     : moveTemporaryToFreeName(file.temporary, file.name);
    if (placed) return true;
    if (file.unnamed && unnamedLinkRefused(errno)) return nameByCopy(file) && putInPlace(file);
    // A file of the name has appeared since the member was started: it is
    // replaced as any existing file is, if it may be.
    struct stat status;
    if (errno != EEXIST || ::lstat(file.name, &status) != 0 ||
        !mayReplace(file.name, status, *file.inputs)) {
      return false;
    }
  }
  if (file.unnamed && !linkTemporary(file) && (!unnamedLinkRefused(errno) || !nameByCopy(file))) {
    return false;
  }
  return replaceWithTemporary(file.temporary, file.name);
}

}  // namespace

bool startMemberFile(const char* name, const ProtectedFiles& inputs, MemberFile& file) {
  name = skipLeadingBlanks(name);
  file.temporary[0] = '\0';
  file.name = name;
  file.inputs = &inputs;
  struct stat status;
  file.replaces = ::lstat(name, &status) == 0;
  if (file.replaces && !mayReplace(name, status, inputs)) return false;
  if (!file.replaces && errno != ENOENT) return false;
  return createUnnamed(file) || createTemporary(file);
}

bool placeMemberFile(MemberFile& file) {
  bool written = false;
  if (file.unnamed) {
    // An unnamed file must stay open until it has its name; closing a second
    // descriptor of it reports what a close of the file would (a network file
    // system reports a failed write only then).
    FileHandle second(::dup(file.handle.get()));
    written = second.isOpen() && second.close();
  } else {
    written = file.handle.close();
  }
  const bool placed = written && putInPlace(file);
  if (placed) file.temporary[0] = '\0';
  const bool closed = file.handle.close();
  if (!placed) {
    discardMemberFile(file);
    return false;
  }
  return closed;
}

void discardMemberFile(MemberFile& file) {
  file.handle.close();  // an unnamed file is gone with its last descriptor
  if (file.temporary[0] != '\0') ::unlink(file.temporary);
  file.temporary[0] = '\0';
}

}  // namespace tavornik
