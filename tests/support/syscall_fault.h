// Makes one system call fail with a chosen errno in the calling process (and any
// process it starts), as a file system or kernel that refuses it would. Meant for
// a forked child: it cannot be undone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavornik::testing {

// Every call of system call `number` (whose first argument is `firstArgument`, when
// given) fails with `error` from now on. False when the filter cannot be installed.
bool failSystemCall(long number, int error, std::optional<uint64_t> firstArgument = std::nullopt);

// Every call of system call `number` whose argument `index` (counted from 0) has
// every bit of `flags` set fails with `error` from now on: open with O_TMPFILE, say.
// Filters add up: each call fails if any of them says so.
bool failSystemCallWithFlags(long number, int error, unsigned index, uint32_t flags);

// The same, for the calls whose first argument is the file descriptor `fd` alone:
// the reads of standard input of a certain size, say.
bool failSystemCallOnFileWithFlags(long number, int error, uint32_t fd, unsigned index,
                                   uint32_t flags);

// What a file system without hard links or rename flags refuses (FAT, some network
// and FUSE file systems): linkat with EPERM, renameat2 with EINVAL; with
// `unnamedFilesToo`, an open with O_TMPFILE as well (EOPNOTSUPP).
bool refuseLinksAndRenameFlags(bool unnamedFilesToo);

// The tool started after this (exec) runs with tests/support/close_fails.cc loaded:
// the close of every regular file it has open for writing fails with EIO.
bool failClosesOfUnfinishedFiles();

// Makes the tool raise SIGINT in itself just before its first call that would
// block on a pipe or FIFO (support/signal_before_block.cc): the moment between
// its last look for an interrupt and a call that may never return.
bool raiseInterruptBeforeBlocking();

// Makes a file named *GROWS.BIN grow by four bytes just before the tool first
// reads or copies from it (support/grow_while_read.cc).
bool growFilesWhileRead();

// Makes the tool append a line to the file `log` for each fsync it makes:
// "folder" or "file" (support/file_events.cc).
bool logFlushes(const std::string& log);

// Makes the file `replacement` take the name g.dat just before the tool first
// opens g.dat for reading without following a link: the group file it examined
// for a change, replaced by another program at that moment (support/file_events.cc).
bool swapInBeforeTheOpenForAChange(const std::string& replacement);

}  // namespace tavornik::testing
