#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "copy/file_copy.h"
#include "safe_write/folder_walk.h"
#include "safe_write/linux_calls.h"
#include "safe_write/new_file.h"

namespace tavornik {

namespace {

// What the kernel or the file system has refused once in this run, so that the
// next file goes straight to the way that works. Each is learnt before a file's
// first byte is written, or where a step falls back to the next way at once.
struct Refusals {
  bool unnamedFiles = false;  // O_TMPFILE, or linking such a file to a name
  bool renameFlags = false;   // RENAME_EXCHANGE and RENAME_NOREPLACE
  bool hardLinks = false;     // a second name for a named file (linkat)
};

Refusals refusals;

// The open folder the file's names are relative to.
int folderOf(const NewFile& file) {
  return file.folder->handle.isOpen() ? file.folder->handle.get() : AT_FDCWD;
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

// Whether the existing file `status`, under `name`, may be replaced by a file
// written by the member's rules (`ownFiles` set).
bool memberMayReplace(int folder, const char* name, const struct stat& status,
                      const ProtectedFiles& ownFiles) {
  const FileIdentity identity{static_cast<uint64_t>(status.st_dev),
                              static_cast<uint64_t>(status.st_ino)};
  if (ownFiles.holds(identity)) return false;
  if (S_ISDIR(status.st_mode)) return false;
  // In a sticky folder (a shared project folder, /tmp) only the file's owner and
  // the folder's owner may put another file in its place, whatever the file's
  // mode says; the system would refuse the last step, after every byte.
  const uid_t user = ::geteuid();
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

bool mayReplace(const NewFile& file, const struct stat& status) {
  if (file.rules->ownFiles == nullptr) return true;
  return memberMayReplace(folderOf(file), file.name, status, *file.rules->ownFiles);
}

// Takes `step` under fresh temporary names until one is free (a name left by a
// killed run, or taken by another program, is passed over).
template <typename Step>
bool underFreshTemporaryName(NewFile& file, Step step) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    nameTemporary(file);
    if (step()) return true;
    if (errno != EEXIST) break;
  }
  file.temporary[0] = '\0';
  return false;
}

// Creates a new file under a temporary name beside the file's name. One that is
// to take an old file's mode is private until it has it: the old one may be.
bool createTemporary(NewFile& file) {
  const mode_t mode = file.rules->keepOwnerModeAndFlush ? 0600 : 0666;
  return underFreshTemporaryName(file, [&file, mode] {
    const int fd = ::openat(folderOf(file), file.temporary,
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    file.handle = FileHandle(fd);
    return fd >= 0;
  });
}

// Gives the unnamed file a temporary name beside its own.
bool linkTemporary(NewFile& file) {
  return underFreshTemporaryName(
      file, [&file] { return linkUnnamedFile(file.handle.get(), folderOf(file), file.temporary); });
}

// Opens an unnamed file in the file's folder.
bool createUnnamed(NewFile& file) {
  if (refusals.unnamedFiles) return false;
  const int fd = openUnnamedFile(folderOf(file));
  if (fd < 0) {
    if (refusesFeature(errno)) refusals.unnamedFiles = true;
    return false;
  }
  file.handle = FileHandle(fd);
  file.unnamed = true;
  return true;
}

// Gives the file its permission bits. A file system that keeps none (FAT, through
// the kernel or FUSE) refuses the call, and its files have what it gives them: no
// failure.
bool setMode(int fd, mode_t mode) {
  return ::fchmod(fd, mode) == 0 || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM;
}

// The owner keeps the file when root replaces it; refused for others, whose new
// file then is their own, in the old file's group where they may.
void setOwner(int fd, uid_t owner, gid_t group) {
  if (::fchown(fd, owner, group) != 0) ::fchown(fd, static_cast<uid_t>(-1), group);
}

// Where an unnamed file cannot be given a name at all (no capability, and no /proc
// to link it through), its bytes are copied to a file under a temporary name,
// with its owner and mode, and flushed as it was; later files are written under
// temporary names from the start.
bool nameByCopy(NewFile& file) {
  refusals.unnamedFiles = true;
  FileHandle unnamed = std::move(file.handle);
  file.unnamed = false;
  struct stat status;
  if (::fstat(unnamed.get(), &status) != 0 || !createTemporary(file)) return false;
  const int fd = file.handle.get();
  if (file.rules->keepOwnerModeAndFlush) setOwner(fd, status.st_uid, status.st_gid);
  auto buffer = std::make_unique<TransferBuffer>();
  ByteSource source = byteSourceOf(unnamed.get(), 0);
  return copyFileBytes(source, 0, static_cast<uint64_t>(status.st_size), fd, *buffer) ==
             CopyResult::kComplete &&
         setMode(fd, status.st_mode & 0777) &&
         (!file.rules->keepOwnerModeAndFlush || !file.replaces || ::fsync(fd) == 0);
}

// Puts the named file `temporary` under `name`, replacing what the name holds in
// one step. The old file is exchanged for the new one and then removed, rather
// than renamed over: some file systems write a file renamed over another to disk
// at once, which costs far more than the extraction itself. `oldLeft` is set when
// the old file could not be removed and stays under `temporary`.
bool replaceWithTemporary(int folder, const char* temporary, const char* name, bool& oldLeft) {
  oldLeft = false;
  if (!refusals.renameFlags) {
    if (exchangeNames(folder, temporary, name)) {
      if (::unlinkat(folder, temporary, 0) == 0) return true;
      const int error = errno;
      if (error != EISDIR) {
        oldLeft = error != ENOENT;  // gone already: nothing is left
        return true;
      }
      // A directory took the name meanwhile: give it its name back.
      exchangeNames(folder, temporary, name);
      errno = error;
      return false;
    }
    if (!refusesFeature(errno)) {
      if (errno != ENOENT) return false;
      // The old file has gone meanwhile; a rename puts the file in its place.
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
    if (renameWithoutReplacing(folder, temporary, name)) return true;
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

// Puts the finished file under its name: the one link-or-exchange step.
NewFilePlace putInPlace(NewFile& file) {
  const int folder = folderOf(file);
  if (!file.replaces) {
    const bool placed = file.unnamed ? linkUnnamedFile(file.handle.get(), folder, file.name)
                                     : moveTemporaryToFreeName(folder, file.temporary, file.name);
    if (placed) return NewFilePlace::kPlaced;
    if (file.unnamed && unnamedLinkRefused(errno)) {
      if (!nameByCopy(file)) return NewFilePlace::kWriteFailed;
      if (!file.handle.close()) return NewFilePlace::kWriteFailed;
      return putInPlace(file);
    }
    // A file of the name has appeared since the file was started: it is kept
    // where the rules keep files, and otherwise replaced as any existing file
    // is, if it may be.
    if (errno == EEXIST && file.rules->keepExisting) return NewFilePlace::kExists;
    struct stat status;
    if (errno != EEXIST || ::fstatat(folder, file.name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !mayReplace(file, status)) {
      return NewFilePlace::kFailed;
    }
  }
  if (file.unnamed) {
    if (!linkTemporary(file)) {
      if (!unnamedLinkRefused(errno)) return NewFilePlace::kFailed;
      if (!nameByCopy(file)) return NewFilePlace::kWriteFailed;
    }
    file.unnamed = false;
    if (!file.handle.close()) return NewFilePlace::kWriteFailed;
  }
  bool oldLeft = false;
  if (replaceWithTemporary(folder, file.temporary, file.name, oldLeft)) {
    return oldLeft ? NewFilePlace::kPlacedOldLeft : NewFilePlace::kPlaced;
  }
  return refusedHere(errno) ? NewFilePlace::kRefused : NewFilePlace::kFailed;
}

}  // namespace

bool openWriteFolder(const char* path, WriteFolder& folder) {
  // Every link on the way is judged by the shared-folder rule.
  return openFolderJudgingLinks(path, folder.handle) == FolderWalk::kOpened;
}

namespace {

// `path` without the slashes at its end ("out/" is the folder "out").
std::string withoutTrailingSlashes(const char* path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  return trimmed;
}

}  // namespace

bool onlyLastFolderMissing(const char* path) {
  FileHandle above;
  std::string name;
  const std::string folder = withoutTrailingSlashes(path);
  struct stat status;
  return openFolderOfFile(folder.c_str(), above, name) == FolderWalk::kOpened &&
         ::fstatat(above.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

bool makeWriteFolder(const char* path, WriteFolder& folder) {
  FileHandle above;
  std::string name;
  const std::string made = withoutTrailingSlashes(path);
  if (openFolderOfFile(made.c_str(), above, name) != FolderWalk::kOpened) return false;
  if (::mkdirat(above.get(), name.c_str(), 0777) != 0) return false;
  // Opened once, as made: never through a link put there since.
  folder.handle = FileHandle(
      ::openat(above.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return folder.handle.isOpen();
}

NewFileStart startNewFile(const WriteFolder& folder, const char* name, const NewFileRules& rules,
                          NewFile& file) {
  file.temporary[0] = '\0';
  file.folder = &folder;
  file.name = name;
  file.rules = &rules;
  struct stat status;
  file.replaces = ::fstatat(folderOf(file), name, &status, AT_SYMLINK_NOFOLLOW) == 0;
  if (file.replaces && rules.keepExisting) return NewFileStart::kExists;
  if (file.replaces && !mayReplace(file, status)) return NewFileStart::kRefused;
  if (!file.replaces && errno != ENOENT) return NewFileStart::kRefused;
  return createUnnamed(file) || createTemporary(file) ? NewFileStart::kStarted
                                                      : NewFileStart::kRefused;
}

bool finishNewFile(NewFile& file, NativeFile oldFile) {
  if (!file.rules->keepOwnerModeAndFlush) return true;
  // The owner and mode come from the old file itself: the one opened, or what is
  // under the name in the opened folder now, never a second lookup by path.
  struct stat existing;
  file.replaces = oldFile != kNoFile
                      ? ::fstat(oldFile, &existing) == 0
                      : ::fstatat(folderOf(file), file.name, &existing, AT_SYMLINK_NOFOLLOW) == 0;
  const int fd = file.handle.get();
  const mode_t mask = ::umask(0);
  ::umask(mask);
  mode_t mode = 0666 & ~mask;
  if (file.replaces && S_ISREG(existing.st_mode)) {
    mode = existing.st_mode & 0777;
    setOwner(fd, existing.st_uid, existing.st_gid);
  }
  // An old file is protected by flushing the new one to disk before it takes the
  // old one's place: a power loss then leaves one or the other whole. A new file
  // protects nothing, and flushing it would cost more than writing it; after a
  // power loss it may be missing or incomplete, as any file just written.
  if (!setMode(fd, mode) || (file.replaces && ::fsync(fd) != 0)) {
    discardNewFile(file);
    return false;
  }
  return true;
}

NewFilePlace placeNewFile(NewFile& file) {
  if (file.unnamed && !file.replaces) {
    // An unnamed file must stay open until it has its name; closing a second
    // descriptor of it reports what a close of the file would (a network file
    // system reports a failed write only then). Where it takes a temporary name
    // first, the file's own close does that, in putInPlace.
    FileHandle second(::dup(file.handle.get()));
    if (!second.isOpen() && refusedHere(errno)) {
      discardNewFile(file);
      return NewFilePlace::kRefused;
    }
    if (!second.isOpen() || !second.close()) {
      discardNewFile(file);
      return NewFilePlace::kWriteFailed;
    }
  } else if (!file.unnamed && !file.handle.close()) {
    discardNewFile(file);
    return NewFilePlace::kWriteFailed;
  }
  const NewFilePlace placed = putInPlace(file);
  if (placed != NewFilePlace::kPlaced && placed != NewFilePlace::kPlacedOldLeft) {
    discardNewFile(file);
    return placed;
  }
  // What is left under the temporary name now is the old file: the caller names it.
  if (placed == NewFilePlace::kPlacedOldLeft) {
    std::memcpy(file.oldLeftAs, file.temporary, sizeof file.oldLeftAs);
  }
  file.temporary[0] = '\0';
  file.handle.close();  // an unnamed file's bytes were taken by the close above
  file.unnamed = false;
  // Make the step that replaced an old file durable too; a failure here loses
  // nothing written. A new name protects nothing, as the new file itself.
  if (file.rules->keepOwnerModeAndFlush && file.replaces) ::fsync(folderOf(file));
  return placed;
}

void discardNewFile(NewFile& file) {
  file.handle.close();  // an unnamed file is gone with its last descriptor
  file.unnamed = false;
  if (file.temporary[0] != '\0') ::unlinkat(folderOf(file), file.temporary, 0);
  file.temporary[0] = '\0';
}

}  // namespace tavornik
