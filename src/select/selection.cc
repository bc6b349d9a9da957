#include "select/selection.h"

#include <cstring>

namespace tavornik {

namespace {

// A field's slot: its name part and the rest, mixed by multiplication, top bits.
uint32_t hashWords(const uint32_t words[3]) {
  const uint64_t namePart = uint64_t{words[0]} | uint64_t{words[1]} << 32;
  const uint64_t mixed = namePart * 0x9E3779B97F4A7C15u ^ words[2] * 0xC2B2AE3D27D4EB4Fu;
  return static_cast<uint32_t>(mixed >> 32);
}

bool memberHasWords(const MemberIndex& index, uint32_t entry, const uint32_t words[3]) {
  return index.words[0][entry] == words[0] && index.words[1][entry] == words[1] &&
         index.words[2][entry] == words[2];
}

void mark(uint32_t entry, SelectionMarks& marks) {
  marks.marks[entry] = 1;
  marks.anySelected = 1;
}

// The slot that holds the first entry with these words, or the empty slot where it
// would go.
uint32_t findSlot(const MemberIndex& index, const uint32_t words[3]) {
  uint32_t slot = hashWords(words) & (MemberIndex::kSlotCount - 1);
  while (index.slots[slot] != 0 && !memberHasWords(index, index.slots[slot] - 1u, words)) {
    slot = (slot + 1) & (MemberIndex::kSlotCount - 1);
  }
  return slot;
}

// The slot of `byWord` that holds the first entry whose word `w` is `value`, or
// the empty slot where it would go.
uint32_t findWordSlot(const MemberIndex& index, int w, uint32_t value) {
  const WordIndex& byWord = index.byWord[w];
  uint32_t slot = (value * 0x9E3779B1u >> 16) & (WordIndex::kSlotCount - 1);
  while (byWord.slots[slot] != 0 && index.words[w][byWord.slots[slot] - 1u] != value) {
    slot = (slot + 1) & (WordIndex::kSlotCount - 1);
  }
  return slot;
}

// Fills the hash table, when the first pattern without wildcards needs it.
void hashFields(MemberIndex& index) {
  std::memset(index.slots, 0, sizeof index.slots);
  std::memset(index.applied, 0, sizeof index.applied);
  std::memset(index.nextSame, 0, sizeof index.nextSame);
  // From the last entry to the first, so that each chain runs in directory order.
  for (uint32_t i = index.entryCount; i-- > 0;) {
    const uint32_t words[3] = {index.words[0][i], index.words[1][i], index.words[2][i]};
    const uint32_t slot = findSlot(index, words);
    index.nextSame[i] = index.slots[slot];
    index.slots[slot] = static_cast<uint16_t>(i + 1);
  }
  index.hashed = true;
}

// Fills the tables of members by each word, when the first pattern that fixes a
// word whole needs them.
void hashWords(MemberIndex& index) {
  std::memset(index.byWord, 0, sizeof index.byWord);
  for (int w = 0; w < 3; ++w) {
    WordIndex& byWord = index.byWord[w];
    // From the last entry to the first, so that each chain runs in directory order.
    for (uint32_t i = index.entryCount; i-- > 0;) {
      const uint32_t slot = findWordSlot(index, w, index.words[w][i]);
      byWord.nextSame[i] = byWord.slots[slot];
      byWord.slots[slot] = static_cast<uint16_t>(i + 1);
      ++byWord.sharing[slot];
    }
  }
  index.wordsHashed = true;
}

bool fieldMatches(const MemberIndex& index, uint32_t i, const FieldMask& m) {
  return (index.words[0][i] & m.mask[0]) == m.value[0] &&
         (index.words[1][i] & m.mask[1]) == m.value[1] &&
         (index.words[2][i] & m.mask[2]) == m.value[2];
}

// Tries the pattern `m` only on the members that have a word it fixes whole,
// when there are few of them (fewer than a tenth of the members, where walking
// them beats trying every member at once). False when there is no such word.
bool markAmongFew(const FieldMask& m, Selection& selection) {
  MemberIndex& index = selection.members;
  if (m.mask[0] != 0xFFFFFFFFu && m.mask[1] != 0xFFFFFFFFu && m.mask[2] != 0xFFFFFFFFu) {
    return false;
  }
  if (!index.wordsHashed) hashWords(index);
  const uint32_t few = index.entryCount / 10;
  int fewest = -1;
  uint32_t fewestSlot = 0;
  uint32_t fewestCount = few;
  for (int w = 0; w < 3; ++w) {
    if (m.mask[w] != 0xFFFFFFFFu) continue;
    const uint32_t slot = findWordSlot(index, w, m.value[w]);
    const uint32_t count = index.byWord[w].sharing[slot];  // 0 for an empty slot
    if (count <= fewestCount) {
      fewest = w;
      fewestSlot = slot;
      fewestCount = count;
    }
  }
  if (fewest < 0) return false;
  const WordIndex& byWord = index.byWord[fewest];
  for (uint32_t next = byWord.slots[fewestSlot]; next != 0; next = byWord.nextSame[next - 1]) {
    if (fieldMatches(index, next - 1, m)) mark(next - 1, selection.marks);
  }
  return true;
}

// Whether the mask has been applied recently; remembers it if not.
bool appliedBefore(const FieldMask& m, AppliedMasks& applied) {
  const uint32_t slot = hashWords(m.value) ^ hashWords(m.mask);
  const uint32_t at = slot & (AppliedMasks::kCount - 1);
  if (applied.used[at] && std::memcmp(&applied.masks[at], &m, sizeof m) == 0) return true;
  applied.masks[at] = m;
  applied.used[at] = true;
  return false;
}

}  // namespace

void startSelection(const GroupDirectory& directory, Selection& selection) {
  MemberIndex& index = selection.members;
  index.entryCount = directory.entryCount;
  for (uint32_t i = 0; i < directory.entryCount; ++i) {
    uint32_t words[3];
    fieldWords(foldNameField(layNameField(directory.name(i))), words);
    for (int w = 0; w < 3; ++w) index.words[w][i] = words[w];
  }
  index.hashed = false;
  index.wordsHashed = false;
  std::memset(selection.appliedMasks.used, 0, sizeof selection.appliedMasks.used);
  std::memset(selection.marks.marks, 0, sizeof selection.marks.marks);
  selection.marks.anySelected = 0;
}

void restoreMarks(const SelectionMarks& saved, Selection& selection) {
  selection.marks = saved;
  // What was remembered as applied may have marked members that are unmarked now.
  std::memset(selection.members.applied, 0, sizeof selection.members.applied);
  std::memset(selection.appliedMasks.used, 0, sizeof selection.appliedMasks.used);
}

void markFieldMatches(const NameField& pattern, Selection& selection) {
  MemberIndex& index = selection.members;
  const NameField folded = foldNameField(pattern);
  if (isWildcardFree(folded)) {
    if (!index.hashed) hashFields(index);
    uint32_t words[3];
    fieldWords(folded, words);
    const uint32_t slot = findSlot(index, words);
    if (index.applied[slot]) return;
    for (uint32_t next = index.slots[slot]; next != 0; next = index.nextSame[next - 1]) {
      mark(next - 1, selection.marks);
    }
    index.applied[slot] = true;
    return;
  }
  const FieldMask m = fieldMask(folded);
  if (appliedBefore(m, selection.appliedMasks)) return;
  if (markAmongFew(m, selection)) return;
  // Every member is tried, without a branch, so that the compiler can try several
  // at once; marks only ever go from 0 to 1. Locals throughout: a byte store could
  // otherwise change, as far as the compiler knows, the words and the count.
  const uint32_t count = index.entryCount;
  const uint32_t* const word0 = index.words[0];
  const uint32_t* const word1 = index.words[1];
  const uint32_t* const word2 = index.words[2];
  unsigned char* const marks = selection.marks.marks;
  unsigned char any = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char hit = static_cast<unsigned char>(((word0[i] & m.mask[0]) == m.value[0]) &
                                                         ((word1[i] & m.mask[1]) == m.value[1]) &
                                                         ((word2[i] & m.mask[2]) == m.value[2]));
    marks[i] |= hit;
    any |= hit;
  }
  if (any != 0) selection.marks.anySelected = 1;
}

bool matchesAnyMember(const NameField& pattern, const Selection& selection) {
  const MemberIndex& index = selection.members;
  const FieldMask m = fieldMask(foldNameField(pattern));
  for (uint32_t i = 0; i < index.entryCount; ++i) {
    if ((index.words[0][i] & m.mask[0]) == m.value[0] &&
        (index.words[1][i] & m.mask[1]) == m.value[1] &&
        (index.words[2][i] & m.mask[2]) == m.value[2]) {
      return true;
    }
  }
  return false;
}

void markMatches(std::string_view pattern, Selection& selection) {
  markFieldMatches(layNameField(pattern), selection);
}

}  // namespace tavornik
