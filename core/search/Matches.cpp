// Search matching and the match list. The list keeps the shape every list of the reader has (a
// head node, then one node per SearchMatch in document order), but its nodes and records live
// in fixed chunks of a store whose first member is the head, so that a step is an index into the
// chunks instead of a walk over a million nodes, and a build allocates once per chunk.
#include "core/search/Matches.h"

#include "core/search/CandidateScan.h"

#include <cstdint>
#include <cstring>

#include <functional>

#include "core/layout/Notes.h"
#include "core/document/LineIndex.h"
#include "core/layout/Ruby.h"
#include "core/text/SjisChar.h"
#include "core/text/TextLength.h"

namespace {

constexpr int32_t kChunkShift = 10;
constexpr int32_t kChunkMatches = 1 << kChunkShift;
constexpr int32_t kChunkMask = kChunkMatches - 1;
constexpr int32_t kMaxMatches = INT32_MAX - 1; // current may still move one past the last

struct MatchChunk {
  ListNode nodes[kChunkMatches];
  SearchMatch records[kChunkMatches];
};

} // namespace

struct MatchStore {
  ListNode head; // first member: SearchState::matches points at it
  ListNode* last;
  MatchChunk** chunks;
  int32_t chunkCount;
  int32_t chunkCapacity;
  int32_t count;
};

namespace {

MatchStore* StoreOf(ListNode* matches) { return reinterpret_cast<MatchStore*>(matches); }

SearchMatch* RecordAt(const MatchStore* store, int32_t ordinal) {
  return &store->chunks[ordinal >> kChunkShift]->records[ordinal & kChunkMask];
}

MatchStore* NewStore(BlockAllocator allocate) {
  auto store = static_cast<MatchStore*>(allocate(sizeof(MatchStore)));
  if (store) store->last = &store->head;
  return store;
}

void FreeStore(MatchStore* store) {
  for (int32_t i = 0; i < store->chunkCount; ++i) FreeBlock(store->chunks[i]);
  FreeBlock(store->chunks);
  FreeBlock(store);
}

bool AddChunk(MatchStore* store, BlockAllocator allocate) {
  if (store->chunkCount == store->chunkCapacity) {
    int32_t capacity = store->chunkCapacity ? store->chunkCapacity * 2 : 16;
    auto chunks = static_cast<MatchChunk**>(allocate(sizeof(MatchChunk*) * capacity));
    if (!chunks) return false;
    if (store->chunkCount)
      std::memcpy(chunks, store->chunks, sizeof(MatchChunk*) * store->chunkCount);
    FreeBlock(store->chunks);
    store->chunks = chunks;
    store->chunkCapacity = capacity;
  }
  auto chunk = static_cast<MatchChunk*>(allocate(sizeof(MatchChunk)));
  if (!chunk) return false;
  store->chunks[store->chunkCount++] = chunk;
  return true;
}

bool AppendMatch(MatchStore* store, ListNode* line, const char* start, int length,
                 BlockAllocator allocate) {
  if (store->count >= kMaxMatches) return false;
  const int32_t ordinal = store->count;
  if ((ordinal & kChunkMask) == 0 && !AddChunk(store, allocate)) return false;
  MatchChunk* chunk = store->chunks[ordinal >> kChunkShift];
  SearchMatch* record = &chunk->records[ordinal & kChunkMask];
  record->line = line;
  record->start = start;
  record->length = length;
  ListNode* node = &chunk->nodes[ordinal & kChunkMask];
  node->payload = record;
  node->next = nullptr;
  store->last->next = node;
  store->last = node;
  store->count = ordinal + 1;
  return true;
}

using Byte = unsigned char;

bool IsOpenAt(const Byte* p) { return p[0] == 0x81 && p[1] == 0x73; }   // 《
bool IsMarkerAt(const Byte* p) { return p[0] == 0x81 && p[1] == 0x62; } // ｜

const Byte* Next(const Byte* p) {
  return reinterpret_cast<const Byte*>(NextChar(reinterpret_cast<const char*>(p)));
}

// From 《 to the character after its closing 》 (or to the terminator).
const Byte* PastAnnotation(const Byte* p) {
  return Next(
      reinterpret_cast<const Byte*>(SkipRubyAnnotation(reinterpret_cast<const char*>(p), nullptr)));
}

Byte OtherCase(Byte b) {
  if (b >= 'a' && b <= 'z') return static_cast<Byte>(b - 'a' + 'A');
  if (b >= 'A' && b <= 'Z') return static_cast<Byte>(b - 'A' + 'a');
  return b;
}

// A pattern prepared once for the whole document: its first byte (and that byte's other case
// when folding) lets the scan skip characters that cannot start a hit without a call.
struct Matcher {
  const Byte* pattern = nullptr;
  Byte first = 0;
  Byte firstOther = 0;
  Byte second = 0; // second byte of a two-byte first character, else 0
  Byte next = 0;   // first byte of the second character (0: there is none)
  Byte nextOther = 0;
  bool fold = false;
  bool never = true; // empty, or holding markup the text always consumes
};

Matcher Prepare(const char* pattern, int caseFlag) {
  Matcher m;
  if (!pattern || !*pattern) return m;
  m.pattern = reinterpret_cast<const Byte*>(pattern);
  for (const Byte* q = m.pattern; *q; q = Next(q))
    if (IsOpenAt(q) || IsMarkerAt(q)) return m;
  m.fold = caseFlag == 0;
  m.first = m.pattern[0];
  m.firstOther = m.fold ? OtherCase(m.first) : m.first;
  if (Next(m.pattern) - m.pattern == 2) m.second = m.pattern[1];
  m.next = *Next(m.pattern);
  m.nextOther = m.fold ? OtherCase(m.next) : m.next;
  m.never = false;
  return m;
}

// The note of `notes` that begins at byte `offset`, or null (notes are in text order).
const Note* NoteStarting(const LineNotes& notes, int32_t offset) {
  int32_t lo = 0, hi = notes.count;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (notes.items[mid].begin < offset)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < notes.count && notes.items[lo].begin == offset ? &notes.items[lo] : nullptr;
}

// The bytes where a note may begin in a line that holds notes: every note begins with ［ (0x81
// 0x6D), a gaiji with ※ (0x81 0xA6), an accent run's brackets with 〔 or 〕 (0x81 0x6B, 0x6C); its
// letters are searched as they are spelled.
bool MayBeginNoteAt(const Byte* p) {
  return p[0] == 0x81 && (p[1] == 0x6D || p[1] == 0xA6 || p[1] == 0x6B || p[1] == 0x6C);
}

// Compares the pattern with the text from s; markup in the text consumes no pattern character.
// With the notes of the line that starts at `line`, a note is markup too and a gaiji is 〓.
// Without them and with `noteAhead`, the comparison stops at the first place a note could begin,
// setting *noteAhead: up to there the notes change nothing, so a miss before it is a miss with
// the notes too.
const Byte* MatchAt(const Matcher& m, const Byte* s, const Byte* line = nullptr,
                    const LineNotes* notes = nullptr, bool* noteAhead = nullptr) {
  const Byte* p = s;
  const Byte* q = m.pattern;
  for (;;) {
    if (*q == 0) return p;
    if (*p == 0) return nullptr;
    if (*p == 0x81) {
      if (noteAhead && MayBeginNoteAt(p)) {
        *noteAhead = true;
        return nullptr;
      }
      const Note* n = notes && MayBeginNoteAt(p)
                          ? NoteStarting(*notes, static_cast<int32_t>(p - line))
                          : nullptr;
      if (n) {
        if (n->kind == NoteKind::Gaiji) {
          if (q[0] != 0x81 || q[1] != 0xAC) return nullptr; // 〓
          q += 2;
        }
        p = line + n->end;
        continue;
      }
      if (p[1] == 0x73) {
        p = PastAnnotation(p);
        continue;
      }
      if (p[1] == 0x62) {
        p += 2;
        continue;
      }
    }
    const Byte* pn = Next(p);
    const Byte* qn = Next(q);
    if (pn - p != qn - q) return nullptr;
    if (pn - p == 2) {
      if (p[0] != q[0] || p[1] != q[1]) return nullptr;
    } else if (p[0] != q[0] && (!m.fold || OtherCase(p[0]) != q[0])) {
      return nullptr;
    }
    p = pn;
    q = qn;
  }
}

bool Report(const Matcher& m, const Byte* s, TextHit* hit) {
  const Byte* end = MatchAt(m, s);
  if (!end) return false;
  if (hit) {
    hit->start = reinterpret_cast<const char*>(s);
    hit->end = reinterpret_cast<const char*>(end);
  }
  return true;
}

// Step widths of the walk without a branch: 1 + kWide[first byte] & kTrail[second byte].
struct ByteTables {
  Byte wide[256];
  Byte trail[256];
};
constexpr ByteTables MakeByteTables() {
  ByteTables t{};
  for (int b = 0; b < 256; ++b) {
    t.wide[b] = IsLeadByte(static_cast<Byte>(b)) ? 1 : 0;
    t.trail[b] = IsTrailByte(static_cast<Byte>(b)) ? 1 : 0;
  }
  return t;
}
constexpr ByteTables kBytes = MakeByteTables();

// Whether a character begins at p in the walk from `known`, a character's start: a byte that
// cannot trail stands alone wherever it is; otherwise the lead-range bytes before it pair up.
bool StartsCharacter(const Byte* known, const Byte* p) {
  if (!kBytes.trail[*p]) return true;
  return AtCharBoundary(reinterpret_cast<const char*>(known), reinterpret_cast<const char*>(p));
}

CandidateKey KeyOf(const Matcher& m) {
  return CandidateKey{m.first, m.firstOther, m.second, m.next, m.nextOther};
}

// Whether the character at e, a character's start, lies inside an annotation: the last 《 or 》
// before it decides (an annotation ends at the first 》 after its 《, whatever 《 it holds).
// `at` is the last place decided, with `inside` its answer; the bytes between are looked at
// backwards, from e, until a bracket that begins a character.
bool InsideAnnotation(const Byte* line, const Byte*& at, bool& inside, const Byte* e) {
  for (const Byte* q = e - 2; q >= at && q >= line; --q) {
    if (q[0] == 0x81 && (q[1] == 0x73 || q[1] == 0x74) && StartsCharacter(line, q)) {
      inside = q[1] == 0x73;
      break;
    }
  }
  at = e;
  return inside;
}

// The candidate walk. The byte scan stops only where the pattern's first character could stand;
// there alone is it told whether a character begins (from the last place known to begin one) and
// whether an annotation holds it, since neither an annotation nor anything inside it is a
// candidate. A marker ｜ is no candidate: a two-byte first character is never ｜.
template <bool TwoByteFirst> bool Find(const Matcher& m, const Byte* s, TextHit* hit) {
  const unsigned firstCode = unsigned{m.first} << 8 | m.second;
  const CandidateKey key = KeyOf(m);
  const Byte* known = s; // a character's start
  const Byte* decided = s;
  bool inside = false;
  for (const Byte* from = s;;) {
    const Byte* e = reinterpret_cast<const Byte*>(
        NextCandidate(key, reinterpret_cast<const char*>(from)));
    const Byte b = e[0];
    if (b == 0) return false;
    from = e + 1;
    if (!StartsCharacter(known, e)) continue;
    known = e;
    const unsigned code = unsigned{b} << 8 | e[1]; // e[1] exists: b is not the terminator
    // A one-byte first character equal to 0x81 (a lone lead byte) must not start at markup.
    const bool candidate = TwoByteFirst ? code == firstCode
                                        : (b == m.first || b == m.firstOther) && code != 0x8162 &&
                                              code != 0x8173;
    if (!candidate || InsideAnnotation(s, decided, inside, e)) continue;
    if (Report(m, e, hit)) return true;
  }
}

// Whether the line holds the pattern's first character anywhere, at a character's start: a line
// without it holds no hit, whatever its notes, unless that character is 〓, which a gaiji note
// matches.
bool MayHoldHit(const Matcher& m, const char* text) {
  if (m.first == 0x81 && m.second == 0xAC) return true;
  const CandidateKey key = KeyOf(m);
  const Byte* known = reinterpret_cast<const Byte*>(text);
  for (const Byte* from = known;;) {
    const Byte* e = reinterpret_cast<const Byte*>(
        NextCandidate(key, reinterpret_cast<const char*>(from)));
    if (*e == 0) return false;
    if (StartsCharacter(known, e)) return true;
    from = e + 1;
  }
}

bool Find(const Matcher& m, const char* text, TextHit* hit) {
  if (m.never || !text) return false;
  const Byte* s = reinterpret_cast<const Byte*>(text);
  return m.second ? Find<true>(m, s, hit) : Find<false>(m, s, hit);
}

// The walk of a line with notes, character by character from its start: a note other than a
// gaiji is passed whole and starts no hit, nor does anything inside it; a gaiji starts one at its
// first byte alone; an annotation 《…》 is passed whole and starts none; a marker ｜ starts none;
// every other character may start one. The walk is taken only up to the places the byte scan
// stops at, by jumps: between two of them only the notes and the 《 the walk meets are looked at.
struct NotedWalk {
  const Byte* line;
  const LineNotes* notes; // read at the first place that needs them
  const Byte* at;         // a character's start the walk reaches
  int32_t next;           // the first note that begins at or after `at`
};

// The first 《 that begins a character in [from, last], from a character's start; null if none.
const Byte* FirstOpen(const Byte* from, const Byte* last) {
  for (const Byte* q = from; q <= last && *q; ++q)
    if (q[0] == 0x81 && q[1] == 0x73 && StartsCharacter(from, q)) return q;
  return nullptr;
}

// Whether the walk reaches e (at or after where it stands) as a place a hit may start; the walk
// then stands at e, or at the first place after the markup that holds e.
bool WalkReaches(NotedWalk& w, const Byte* e) {
  const LineNotes& notes = *w.notes;
  for (;;) {
    while (w.next < notes.count && w.line + notes.items[w.next].begin < w.at) ++w.next;
    const Note* n = w.next < notes.count ? &notes.items[w.next] : nullptr;
    const Byte* noteAt = n ? w.line + n->begin : nullptr;
    const Byte* open = FirstOpen(w.at, noteAt && noteAt < e ? noteAt : e);
    if (open) {
      w.at = PastAnnotation(open);
      if (e < w.at) return false;
      continue;
    }
    if (noteAt && noteAt <= e) { // notes begin at characters (ReadNotes finds them so)
      if (noteAt == e && n->kind == NoteKind::Gaiji) {
        w.at = e;
        return true;
      }
      w.at = w.line + n->end;
      ++w.next;
      if (e < w.at) return false;
      continue;
    }
    if (!StartsCharacter(w.at, e)) return false;
    w.at = e;
    return !IsMarkerAt(e);
  }
}

// Every hit of a line read without notes, as BuildMatchList appends them; false when memory ran
// out.
bool FindPlain(const Matcher& m, MatchStore* store, ListNode* node, const char* text,
               BlockAllocator allocate) {
  TextHit hit;
  while (Find(m, text, &hit)) {
    if (!AppendMatch(store, node, hit.start, static_cast<int>(hit.end - hit.start), allocate))
      return false;
    text = NextChar(hit.start);
  }
  return true;
}

// Every hit of a line with the notes on, as BuildMatchList appends them; false when memory ran
// out. The byte scan finds where the pattern's first character stands; the comparison from there
// runs without the notes until the first place a note could begin, and only a place that compares
// so far has the line's notes read and is told whether the walk reaches it. Whether the line holds
// notes at all is asked there first: a line without any is searched as plain text. A pattern that
// begins with 〓 also starts at every gaiji.
bool FindNoted(const Matcher& m, MatchStore* store, ListNode* node, const char* text,
               BlockAllocator allocate) {
  const Byte* line = reinterpret_cast<const Byte*>(text);
  const bool gaijiFirst = m.first == 0x81 && m.second == 0xAC;
  LineNotes notes;
  bool read = false;
  auto readNotes = [&] {
    if (!read && (MayHoldNotes(text) || MayHoldAccents(text))) ReadNotes(text, notes), read = true;
    return read;
  };
  if (gaijiFirst && !readNotes()) return FindPlain(m, store, node, text, allocate);
  NotedWalk walk{line, &notes, line, 0};
  int32_t gaiji = 0; // with gaijiFirst: the first note not yet tried as a start
  const CandidateKey key = KeyOf(m);
  for (const Byte* from = line;;) {
    const Byte* e = reinterpret_cast<const Byte*>(
        NextCandidate(key, reinterpret_cast<const char*>(from)));
    if (gaijiFirst) {
      while (gaiji < notes.count &&
             (notes.items[gaiji].kind != NoteKind::Gaiji || line + notes.items[gaiji].begin < from))
        ++gaiji;
      if (gaiji < notes.count && line + notes.items[gaiji].begin <= e)
        e = line + notes.items[gaiji].begin;
    }
    if (*e == 0) return true;
    from = e + 1;
    // A gaiji begins with ※, where a note may begin: the comparison without notes stops there.
    bool noteAhead = false;
    const Byte* end = MatchAt(m, e, nullptr, nullptr, &noteAhead);
    if (!end && !noteAhead) continue;
    // No hit was appended yet where the line turns out to hold no notes.
    if (!readNotes()) return FindPlain(m, store, node, text, allocate);
    if (walk.at > e || !WalkReaches(walk, e)) continue;
    if (!end) end = MatchAt(m, e, line, &notes);
    if (end && !AppendMatch(store, node, reinterpret_cast<const char*>(e),
                            static_cast<int>(end - e), allocate))
      return false;
  }
}

} // namespace

bool FindInLine(const char* text, const char* pattern, int caseFlag, TextHit* hit) noexcept {
  return Find(Prepare(pattern, caseFlag), text, hit);
}

bool BuildMatchList(ListNode* firstLine, SearchState& search, const char* pattern,
                    BlockAllocator allocate, bool notes) noexcept {
  if (!pattern || CountChars(pattern) <= 0) return true;
  ClearMatches(search);
  search.current = 0;
  MatchStore* store = NewStore(allocate);
  if (!store) return false;
  search.matches = &store->head;
  const Matcher m = Prepare(pattern, search.FindLower);
  if (m.never) return true;
  for (ListNode* node = firstLine; node; node = node->next) {
    const auto* record = static_cast<const LineRecord*>(node->payload);
    if (!record || !record->text) continue;
    const char* from = record->text;
    if (!MayHoldHit(m, from)) continue;
    // The legend's lines stand as written: no note is read in them.
    const bool noted = notes && !(UnpackBlockState(record->block).flags & kBlockLegend);
    if (!(noted ? FindNoted : FindPlain)(m, store, node, from, allocate)) return false;
  }
  return true;
}

int32_t MatchCount(const SearchState& search) noexcept {
  return search.matches ? StoreOf(search.matches)->count : 0;
}

const SearchMatch* SelectMatch(SearchState& search, int k) noexcept {
  if (!search.matches) return nullptr;
  const MatchStore* store = StoreOf(search.matches);
  const int32_t n = store->count;
  if (search.FindReturn) {
    if (k <= 0)
      k = n;
    else if (k > n)
      k = 1;
  }
  if (k > 0) {
    if (k > n) return nullptr;
    search.current = k;
    return RecordAt(store, k - 1);
  }
  search.current = 1;
  return nullptr;
}

void AimMatchesAt(SearchState& search, const LineList* lines, const ListNode* line, const char* p,
                  int direction) noexcept {
  if (!search.matches || !line) return;
  const MatchStore* store = StoreOf(search.matches);
  // Lines are ordered by their number in the list.
  const int32_t placeLine = LineIndexOrdinal(lines, line);
  auto before = [&](const SearchMatch* m) {
    if (m->line == line) return std::less<const char*>()(m->start, p);
    return LineIndexOrdinal(lines, m->line) < placeLine;
  };
  int32_t low = 0, high = store->count; // the first match not before the place, by bisection
  while (low < high) {
    const int32_t mid = low + (high - low) / 2;
    if (before(RecordAt(store, mid)))
      low = mid + 1;
    else
      high = mid;
  }
  // A step moves current by one: forwards lands on match low + 1 (1-based), backwards on low.
  search.current = direction == 1 ? low + 1 : low;
}

const SearchMatch* CurrentMatch(const SearchState& search) noexcept {
  if (!search.matches) return nullptr;
  const MatchStore* store = StoreOf(search.matches);
  if (search.current < 1 || search.current > store->count) return nullptr;
  return RecordAt(store, search.current - 1);
}

const SearchMatch* StepMatch(SearchState& search, int direction) noexcept {
  // current stays below INT32_MAX (kMaxMatches), so current + 1 cannot overflow.
  return SelectMatch(search, direction == 1 ? search.current - 1 : search.current + 1);
}

void ClearMatches(SearchState& search) noexcept {
  search.current = -1;
  if (search.matches) FreeStore(StoreOf(search.matches));
  search.matches = nullptr;
}

bool MatchListCheck(const SearchState& search) noexcept {
  if (!search.matches) return true;
  const MatchStore* store = StoreOf(search.matches);
  if (store->head.payload) return false;
  if (store->count > static_cast<int64_t>(store->chunkCount) * kChunkMatches) return false;
  const ListNode* node = store->head.next;
  const ListNode* last = &store->head;
  for (int32_t i = 0; i < store->count; ++i, node = node->next) {
    if (!node) return false;
    const SearchMatch* m = RecordAt(store, i);
    if (node->payload != m) return false;
    if (!m->line || m->length < 1) return false;
    const auto* line = static_cast<const LineRecord*>(m->line->payload);
    if (!line || !line->text || m->start < line->text) return false;
    const size_t size = TextLength(line->text);
    const size_t offset = static_cast<size_t>(m->start - line->text);
    if (offset >= size || size - offset < static_cast<size_t>(m->length)) return false;
    last = node;
  }
  return node == nullptr && last == store->last;
}
