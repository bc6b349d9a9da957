// A whole run, as the tool runs, on arbitrary group-file bytes and arguments, in
// a scratch directory with a sentinel file beside it. Afterwards nothing exists
// outside the scratch directory's "work" folder but the sentinel, untouched, and
// every file the run wrote holds exactly bytes of the group file at the place of a
// member of its name.
//
// Input: selection arguments separated by '\n', a zero byte, then the group file.
// Markers at the start of the arguments, in this order: '#' lists the group file
// (--list) instead of extracting, and then nothing at all may be written; '+'
// adds the file ADD.TXT to it (--add), '-' deletes the selected members
// (--delete), and then the group file is either left as it was or is a valid,
// whole group file of the old members (less those deleted, or with ADD.TXT added
// or in a member's place); '|' reads the group file from a pipe (a stream that
// cannot be positioned) instead of a file in the work folder.
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/run.h"
#include "support/reference_selection.h"
#include "text/dos_text.h"

namespace fs = std::filesystem;

namespace {

const std::string kSentinelBytes = "sentinel: must never change\n";
fs::path scratch;

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

uint32_t le32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t b = 0; b < 4; ++b) {
    const size_t i = at + b;
    const uint32_t byte = i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
    value |= byte << (8 * b);
  }
  return value;
}

struct Member {
  std::string fileName;  // the name as text, less its leading blanks
  std::string name;      // the name's bytes in the directory
  std::string field;     // the whole 12-byte name field, bytes after a zero included
  uint64_t position;
  uint64_t size;
};

// The members as the format defines them, read independently of the tool.
std::vector<Member> membersOf(const std::string& group) {
  std::vector<Member> members;
  if (group.size() < 12 || group.compare(0, 12, "Tarnquavelix") != 0) return members;
  const uint32_t count = le32(group, 12);
  if (count > 4096) return members;
  uint64_t position = 16 + 16 * uint64_t{count};
  for (uint32_t i = 0; i < count; ++i) {
    std::string name;
    for (size_t b = 0; b < 12; ++b) {
      const size_t at = 16 + 16 * size_t{i} + b;
      if (at >= group.size() || group[at] == '\0') break;
      name += group[at];
    }
    std::string field = group.substr(std::min(group.size(), 16 + 16 * size_t{i}), 12);
    field.resize(12, '\0');
    const uint32_t size = le32(group, 16 + 16 * size_t{i} + 12);
    // The file's name is the member's name as text (code page 437 made UTF-8).
    char text[tavornik::kMaxNameText];
    const std::string asText(text, tavornik::dosNameToText(name, text));
    members.push_back({asText.substr(std::min(asText.find_first_not_of(' '), asText.size())), name,
                       field, position, size});
    position += size;
  }
  return members;
}

const std::string kAddedBytes = "added by --add\n";

std::string folded(const std::string& name) {
  std::string result = name;
  for (char& c : result) {
    if ((c >= 'a' && c <= 'z') || c == '{') c = static_cast<char>(c - 32);
  }
  return result;
}

std::string littleEndian(uint32_t value) {
  std::string bytes(4, '\0');
  for (int b = 0; b < 4; ++b) bytes[b] = static_cast<char>(value >> (8 * b));
  return bytes;
}

// Whether `now` is exactly what --add (of ADD.TXT) or --delete (of `selections`)
// makes of `old`: only a whole group file may be changed, and only so.
bool isChangeOf(const std::string& now, const std::string& old, bool add,
                const std::vector<std::string>& selections) {
  std::vector<Member> before = membersOf(old);
  const uint64_t end = before.empty() ? 16 : before.back().position + before.back().size;
  if (old.size() < 16 || end > old.size()) return false;
  // The name field's bytes (a kept member's exactly as they were), and the data.
  std::vector<std::pair<std::string, std::string>> after;
  bool replaced = false;
  for (const Member& member : before) {
    std::string data = old.substr(member.position, member.size);
    if (add && !replaced && folded(member.name) == "ADD.TXT") {
      after.emplace_back("ADD.TXT", kAddedBytes);
      replaced = true;
      continue;
    }
    bool selected = false;
    for (const std::string& selection : selections) {
      std::string dos;
      if ((!selection.empty() && selection[0] == '@') || !tavornik::textToDosName(selection, dos)) {
        continue;  // a list file (none exists here), or a name with no DOS form
      }
      selected = selected || tavornik::testing::referenceSelects(dos, member.name);
    }
    if (!add && selected) continue;
    after.emplace_back(member.field, data);
  }
  if (add && !replaced) after.emplace_back("ADD.TXT", kAddedBytes);
  std::string expected = "Tarnquavelix" + littleEndian(static_cast<uint32_t>(after.size()));
  for (const auto& [name, data] : after) {
    expected += name + std::string(12 - name.size(), '\0') +
                littleEndian(static_cast<uint32_t>(data.size()));
  }
  for (const auto& entry : after) expected += entry.second;
  return now == expected;
}

bool holdsMemberBytes(const std::string& file, const std::string& content,
                      const std::vector<Member>& members, const std::string& group) {
  for (const Member& member : members) {
    if (member.fileName != file || content.size() > member.size) continue;
    if (member.position >= group.size()) {
      if (content.empty()) return true;  // wholly missing: the file stays empty
      continue;
    }
    if (group.compare(member.position, content.size(), content) == 0 &&
        (content.size() == member.size || member.position + content.size() == group.size())) {
      return true;
    }
  }
  return false;
}

void clearWork() {
  for (const auto& entry : fs::directory_iterator(scratch / "work")) {
    fs::permissions(entry.path(), fs::perms::owner_all,
                    fs::perm_options::add | fs::perm_options::nofollow);
    fs::remove_all(entry.path());
  }
}

void removeScratch() {
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (fs::temp_directory_path() / "tavornik-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  scratch = pattern;
  fs::create_directory(scratch / "work");
  std::ofstream(scratch / "sentinel", std::ios::binary) << kSentinelBytes;
  if (::chdir((scratch / "work").c_str()) != 0) std::abort();
  std::atexit(removeScratch);
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  std::signal(SIGPIPE, SIG_IGN);  // the tool may stop reading a pipe early
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  std::string argumentText = input.substr(0, split);
  const std::string group = split == std::string::npos ? "" : input.substr(split + 1);
  const bool list = !argumentText.empty() && argumentText[0] == '#';
  if (list) argumentText.erase(0, 1);
  const bool add = !list && !argumentText.empty() && argumentText[0] == '+';
  const bool remove = !list && !add && !argumentText.empty() && argumentText[0] == '-';
  if (add || remove) argumentText.erase(0, 1);
  const bool stream = !argumentText.empty() && argumentText[0] == '|';
  if (stream) argumentText.erase(0, 1);

  clearWork();
  int pipeFds[2] = {-1, -1};
  std::thread writer;
  std::string groupName = "g.dat";
  if (stream) {
    if (::pipe(pipeFds) != 0) std::abort();
    writer = std::thread([&group, fd = pipeFds[1]] {
      size_t done = 0;
      while (done < group.size()) {
        const ssize_t put = ::write(fd, group.data() + done, group.size() - done);
        if (put <= 0) break;
        done += static_cast<size_t>(put);
      }
      ::close(fd);
    });
    groupName = "/dev/fd/" + std::to_string(pipeFds[0]);
  } else {
    std::ofstream(scratch / "work" / "g.dat", std::ios::binary) << group;
  }

  std::vector<std::string> arguments = {"tavornik", groupName};
  if (list) arguments.insert(arguments.begin() + 1, "--list");
  if (add) {
    std::ofstream(scratch / "work" / "ADD.TXT", std::ios::binary) << kAddedBytes;
    arguments.insert(arguments.begin() + 1, "--add");
    arguments.push_back("ADD.TXT");
  }
  if (remove) arguments.insert(arguments.begin() + 1, "--delete");
  std::istringstream lines(argumentText);
  for (std::string line; std::getline(lines, line) && arguments.size() < 9;) {
    arguments.push_back(line);
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const int status = tavornik::runTavornik(static_cast<int>(arguments.size()), argv.data());
  std::fflush(stdout);
  if (stream) {
    ::close(pipeFds[0]);  // a writer still blocked gets EPIPE and ends
    writer.join();
  }
  if (status < 0 || status > 2) std::abort();

  // Nothing beside the work folder but the untouched sentinel.
  for (const auto& entry : fs::directory_iterator(scratch)) {
    const std::string name = entry.path().filename().string();
    if (name != "work" && name != "sentinel") std::abort();
  }
  if (fs::is_symlink(scratch / "sentinel") || readAll(scratch / "sentinel") != kSentinelBytes) {
    std::abort();
  }
  if (fs::is_symlink(scratch / "work") || !fs::is_directory(scratch / "work")) std::abort();

  // Every file in the work folder is the group file as given or a member's bytes.
  const std::vector<Member> members = membersOf(group);
  for (const auto& entry : fs::directory_iterator(scratch / "work")) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || entry.is_symlink()) std::abort();
    const std::string content = readAll(entry.path());
    if (!stream && name == "g.dat" && content == group) continue;
    if (list) std::abort();  // a listing writes nothing
    if (add && name == "ADD.TXT" && content == kAddedBytes) continue;
    if (add || remove) {
      // Nothing but the group file changes, and only into a whole one.
      const std::vector<std::string> selections(arguments.begin() + 3, arguments.end());
      if (name != "g.dat" || !isChangeOf(content, group, add, selections)) std::abort();
      continue;
    }
    if (!holdsMemberBytes(name, content, members, group)) std::abort();
  }
  return 0;
}
