// Marking the members that a pattern selects.
//
// Each member's name is laid and folded once per run (MemberIndex); a pattern
// without wildcards is then looked up among those fields by hash (the tables are
// built when the first pattern comes). A pattern with wildcards that fixes one of
// the field's three words whole (README.* fixes "READ") is tried only on the
// members with that word, when they are few; otherwise it is compared with every
// field. Marks are only ever set, so the marks after any series of patterns are
// the union of their matches.
#pragma once

#include <cstdint>
#include <string_view>

#include "group/group_directory.h"
#include "select/name_field.h"

namespace tavornik {

struct SelectionMarks {
  unsigned char marks[kMaxEntries];  // nonzero: the entry is selected
  int32_t anySelected;               // 1 once any pattern has marked an entry
};

// The members that have one word of the field (a row of MemberIndex::words), by
// hash: a chain of entries per word, in directory order, and its length.
struct WordIndex {
  static constexpr uint32_t kSlotCount = 2 * kMaxEntries;  // a power of two

  // slots[s]: 1 + the first entry whose word hashes near s, or 0 for an empty slot.
  uint16_t slots[kSlotCount];
  // sharing[s]: how many entries have that word.
  uint16_t sharing[kSlotCount];
  // nextSame[i]: 1 + the next entry after i with the same word, or 0.
  uint16_t nextSame[kMaxEntries];
};

// The members' folded name fields, with a hash table over them for exact lookups.
struct MemberIndex {
  static constexpr uint32_t kSlotCount = 2 * kMaxEntries;  // a power of two

  uint32_t entryCount;
  // The fields as words (fieldWords), word w of every member side by side, so that
  // a pattern with wildcards is tried on many members at once (see FieldMask).
  uint32_t words[3][kMaxEntries];
  bool hashed;  // slots and nextSame are filled
  // slots[s]: 1 + the first entry whose field hashes near s, or 0 for an empty slot.
  uint16_t slots[kSlotCount];
  // nextSame[i]: 1 + the next entry after i with the same field, or 0.
  uint16_t nextSame[kMaxEntries];
  // applied[s]: the entries of slot s have all been marked once; the same pattern
  // again marks nothing new, so it is not walked again.
  bool applied[kSlotCount];
  bool wordsHashed;     // byWord is filled
  WordIndex byWord[3];  // the members by each word of the field alone
};

// The last few patterns with wildcards that were applied, so that one that comes
// again (a list file that repeats itself) is not tried on every member again.
struct AppliedMasks {
  static constexpr uint32_t kCount = 256;  // a power of two
  FieldMask masks[kCount];
  bool used[kCount];
};

// Everything a run's selection walk works on.
struct Selection {
  MemberIndex members;
  AppliedMasks appliedMasks;
  SelectionMarks marks;
};

// Lays and folds the loaded directory's names and clears the marks.
void startSelection(const GroupDirectory& directory, Selection& selection);

// Puts back marks saved before some patterns were applied, as though those
// patterns had never come (a list file refused after some of its words).
void restoreMarks(const SelectionMarks& saved, Selection& selection);

// Whether the pattern matches any member, marking nothing.
bool matchesAnyMember(const NameField& pattern, const Selection& selection);

// Marks every member whose name the pattern matches.
void markMatches(std::string_view pattern, Selection& selection);
void markFieldMatches(const NameField& pattern, Selection& selection);

}  // namespace tavornik
