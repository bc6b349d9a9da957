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
  bool hardLinks = false;     // a second name for a named file (linkat)
};

Refusals refusals;
unsigned temporaryCounter = 0;

long processId() {
  static const long id = ::getpid();
  return id;
}

uid_t effectiveUser() {
  static const uid_t user = ::geteuid();
  return user;
}

// The open folder the member's names are relative to.
int folderOf(const MemberFile& file) {
  return file.target->handle.isOpen() ? file.target->handle.get() : AT_FDCWD;
}

bool refusesFeature(int error) {
  return error == EOPNOTSUPP || error == EINVAL || error == ENOSYS || error == EISDIR ||
         error == EPERM;
}

// Whether `error`, from the last step, is the system refusing this name rather
// than a failed write: no permission (a sticky folder, a file another program
// holds), or no descriptor left.
bool refusedHere(int error) {
  return error == EPERM || error == EACCES || error == EMFILE || error == ENFILE;
}

// Whether the existing file `status` describes, under `name`, may be replaced by
// the member.
bool mayReplace(int folder, const char* name, const struct stat& status,
                const ProtectedFiles& inputs) {
  const FileIdentity identity{static_cast<uint64_t>(status.st_dev),
                              static_cast<uint64_t>(status.st_ino)};
  if (inputs.holds(identity)) return false;
  if (S_ISDIR(status.st_mode)) return false;
  // In a sticky folder (a shared project folder, /tmp) only the file's owner and
  // the folder's owner may put another file in its place, whatever the file's
  // mode says; the system would refuse the last step, after every byte.
  const uid_t user = effectiveUser();
  struct stat folderStatus;
  if (user != 0 && status.st_uid != user && ::fstatat(folder, ".", &folderStatus, 0) == 0 &&
      (folderStatus.st_mode & S_ISVTX) != 0 && folderStatus.st_uid != user) {
    return false;
  }
  if (S_ISLNK(status.st_mode)) return true;
  // Only a file the user may write: the system's check, and for root, who passes
  // it for any file, no file whose mode grants write to nobody. The mode alone
  // decides it for root and for the owner with write permission (a read-only file
  // system refuses the new file itself), which saves a call per member.
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  if (user == 0 || (status.st_uid == user && (status.st_mode & S_IWUSR) != 0)) return true;
  return ::faccessat(folder, name, W_OK, AT_EACCESS) == 0;
}

// Creates a new file under a temporary name beside `name`, kept in `file`.
bool createTemporary(MemberFile& file) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    ::snprintf(file.temporary, sizeof file.temporary, ".%s.tavornik-%ld-%u", file.name, processId(),
               temporaryCounter++);
    const int fd = ::openat(folderOf(file), file.temporary,
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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
    if (linkUnnamedFile(file.handle.get(), folderOf(file), file.temporary)) return true;
    if (errno != EEXIST) break;
  }
  file.temporary[0] = '\0';
  return false;
}

// Opens an unnamed file in the member's folder.
bool createUnnamed(MemberFile& file) {
  if (refusals.unnamedFiles) return false;
  const int fd = openUnnamedFile(folderOf(file), ".");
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
bool replaceWithTemporary(int folder, const char* temporary, const char* name) {
  if (!refusals.renameFlags) {
    if (::renameat2(folder, temporary, folder, name, RENAME_EXCHANGE) == 0) {
      if (::unlinkat(folder, temporary, 0) == 0 || errno != EISDIR) return true;
      // A directory took the name meanwhile: give it its name back.
      ::renameat2(folder, temporary, folder, name, RENAME_EXCHANGE);
      return false;
    }
    if (!refusesFeature(errno)) {
      if (errno != ENOENT) return false;
      // The old file has gone meanwhile; a rename puts the member in its place.
    } else {
      refusals.renameFlags = true;
    }
  }
  return ::renameat(folder, temporary, folder, name) == 0;
}

// Puts the named file `temporary` under the free name `name`; fails with EEXIST
// when the name has been taken meanwhile. Where the file system has neither the
// no-replace rename nor hard links (FAT, some network and FUSE file systems), a
// plain rename is the last way: the name is looked at just before, so only a file
// put there in that instant could be replaced.
bool moveTemporaryToFreeName(int folder, const char* temporary, const char* name) {
  if (!refusals.renameFlags) {
    if (::renameat2(folder, temporary, folder, name, RENAME_NOREPLACE) == 0) return true;
    if (!refusesFeature(errno)) return false;
    refusals.renameFlags = true;
  }
  if (!refusals.hardLinks) {
    if (::linkat(folder, temporary, folder, name, 0) == 0) {
      ::unlinkat(folder, temporary, 0);
      return true;
    }
    if (!refusesFeature(errno)) return false;
    refusals.hardLinks = true;
  }
  struct stat status;
  if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::renameat(folder, temporary, folder, name) == 0;
}

// Puts the finished file under its name.
MemberPlace putInPlace(MemberFile& file) {
  const int folder = folderOf(file);
  if (!file.replaces) {
    const bool placed = file.unnamed ? linkUnnamedFile(file.handle.get(), folder, file.name)
                                     : moveTemporaryToFreeName(folder, file.temporary, file.name);
    if (placed) return MemberPlace::kPlaced;
    if (file.unnamed && unnamedLinkRefused(errno)) {
      return nameByCopy(file) ? putInPlace(file) : MemberPlace::kFailed;
    }
    // A file of the name has appeared since the member was started: it is kept
    // where the target keeps files, and otherwise replaced as any existing file
    // is, if it may be.
    if (errno == EEXIST && file.target->keepExisting) return MemberPlace::kExists;
    struct stat status;
    if (errno != EEXIST || ::fstatat(folder, file.name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !mayReplace(folder, file.name, status, *file.inputs)) {
      return MemberPlace::kFailed;
    }
  }
  if (file.unnamed && !linkTemporary(file) && (!unnamedLinkRefused(errno) || !nameByCopy(file))) {
    return MemberPlace::kFailed;
  }
  if (replaceWithTemporary(folder, file.temporary, file.name)) return MemberPlace::kPlaced;
  return refusedHere(errno) ? MemberPlace::kRefused : MemberPlace::kFailed;
}

}  // namespace

bool openTargetDirectory(const char* path, TargetDirectory& directory) {
  directory.handle =
      FileHandle(::open(skipLeadingBlanks(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return directory.handle.isOpen();
}

MemberStart startMemberFile(const TargetDirectory& target, const char* name,
                            const ProtectedFiles& inputs, MemberFile& file) {
  name = skipLeadingBlanks(name);
  file.temporary[0] = '\0';
  file.target = &target;
  file.name = name;
  file.inputs = &inputs;
  const int folder = folderOf(file);
  struct stat status;
  file.replaces = ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
  if (file.replaces && target.keepExisting) return MemberStart::kExists;
  if (file.replaces && !mayReplace(folder, name, status, inputs)) return MemberStart::kRefused;
  if (!file.replaces && errno != ENOENT) return MemberStart::kRefused;
  return createUnnamed(file) || createTemporary(file) ? MemberStart::kStarted
                                                      : MemberStart::kRefused;
}

MemberPlace placeMemberFile(MemberFile& file) {
  bool written = false;
  if (file.unnamed && file.replaces && linkTemporary(file)) {
    // Named beside the member's name already: the file's own close reports a
    // failed write before the file takes the member's name.
    file.unnamed = false;
    written = file.handle.close();
  } else if (file.unnamed) {
    // An unnamed file must stay open until it has its name; closing a second
    // descriptor of it reports what a close of the file would (a network file
    // system reports a failed write only then).
    FileHandle second(::dup(file.handle.get()));
    if (!second.isOpen() && refusedHere(errno)) {
      discardMemberFile(file);
      return MemberPlace::kRefused;
    }
    written = second.isOpen() && second.close();
  } else {
    written = file.handle.close();
  }
  const MemberPlace placed = written ? putInPlace(file) : MemberPlace::kFailed;
  if (placed == MemberPlace::kPlaced) file.temporary[0] = '\0';
  const bool closed = file.handle.close();
  if (placed != MemberPlace::kPlaced) {
    discardMemberFile(file);
    return placed;
  }
  return closed ? MemberPlace::kPlaced : MemberPlace::kFailed;
}

void discardMemberFile(MemberFile& file) {
  file.handle.close();  // an unnamed file is gone with its last descriptor
  if (file.temporary[0] != '\0') ::unlinkat(folderOf(file), file.temporary, 0);
  file.temporary[0] = '\0';
}

}  // namespace tavornik
