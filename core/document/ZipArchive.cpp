// The zip reader: the end record, the central directory's records and one local header, each
// checked against the file and against each other before an offset is trusted, then the chosen
// entry's data through zlib's raw inflate (or copied when stored).
#include "core/document/ZipArchive.h"

#include <cstring>

#include "core/text/Encoding.h"

namespace {

constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr size_t kEndSize = 22;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kCentralSize = 46;

constexpr uint16_t kFlagEncrypted = 1u << 0;
constexpr uint16_t kFlagStrongEncryption = 1u << 6;
constexpr uint16_t kFlagUtf8 = 1u << 11;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflate = 8;
// Fields that say "see the zip64 record".
constexpr uint32_t kZip64Marker32 = 0xFFFFFFFFu;
constexpr uint16_t kZip64Marker16 = 0xFFFFu;

inline uint16_t Read16(const unsigned char* p) noexcept {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Read32(const unsigned char* p) noexcept {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline bool IsCp932Lead(unsigned char b) noexcept {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

inline unsigned char Lower(unsigned char b) noexcept {
  return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b + 32) : b;
}

// True when the name's last four characters are ".txt" in any case. In code page 932 the walk
// goes by whole characters, so that a trail byte never counts as one of them; UTF-8 needs no
// walk, since none of its multi-byte sequences holds an ASCII byte.
bool EndsInTxt(const unsigned char* name, size_t n, bool utf8) noexcept {
  if (n < 4) return false;
  const size_t at = n - 4;
  if (!utf8) {
    size_t i = 0;
    while (i < at) i += IsCp932Lead(name[i]) && i + 1 < n ? 2 : 1;
    if (i != at) return false;
  }
  return name[at] == '.' && Lower(name[at + 1]) == 't' && Lower(name[at + 2]) == 'x' &&
         Lower(name[at + 3]) == 't';
}

// The name in Shift_JIS, cut to the buffer before a split character.
void StoreName(const unsigned char* name, size_t n, bool utf8, char* out) noexcept {
  const size_t limit = kZipNameSize - 2;
  if (utf8) {
    size_t m = n < limit ? n : limit;
    while (m > 0 && m < n && (name[m] & 0xC0) == 0x80) --m; // at a character's start
    const char* s = reinterpret_cast<const char*>(name);
    Utf8ToShiftJis(s, s + m, out); // never more than m + 1 bytes
    return;
  }
  size_t i = 0;
  while (i < n) {
    const size_t step = IsCp932Lead(name[i]) && i + 1 < n ? 2 : 1;
    if (i + step > limit) break;
    i += step;
  }
  std::memcpy(out, name, i);
  out[i] = '\0';
}

} // namespace

ZipStatus FindZipDirectory(const unsigned char* tail, size_t tailSize, uint64_t fileSize,
                           ZipDirectory* directory) noexcept {
  if (!tail || tailSize < kEndSize || tailSize > fileSize) return ZIP_DAMAGED;
  const uint64_t tailStart = fileSize - tailSize;
  // The last end record whose comment fits in what follows it.
  for (size_t at = tailSize - kEndSize + 1; at-- > 0;) {
    const unsigned char* end = tail + at;
    if (Read32(end) != kEndSignature) continue;
    if (at + kEndSize + Read16(end + 20) > tailSize) continue;
    const uint16_t disk = Read16(end + 4), directoryDisk = Read16(end + 6);
    const uint16_t onDisk = Read16(end + 8), entries = Read16(end + 10);
    const uint32_t size = Read32(end + 12), offset = Read32(end + 16);
    const bool locator =
        at >= kZip64LocatorSize && Read32(end - kZip64LocatorSize) == kZip64LocatorSignature;
    if (locator || entries == kZip64Marker16 || onDisk == kZip64Marker16 ||
        size == kZip64Marker32 || offset == kZip64Marker32)
      return ZIP_ZIP64;
    if (disk != 0 || directoryDisk != 0 || onDisk != entries) return ZIP_DAMAGED;
    const uint64_t endOffset = tailStart + at;
    if (static_cast<uint64_t>(offset) + size > endOffset) return ZIP_DAMAGED;
    // Every record takes at least its fixed part.
    if (static_cast<uint64_t>(entries) * kCentralSize > size) return ZIP_DAMAGED;
    directory->offset = offset;
    directory->size = size;
    directory->entries = entries;
    return ZIP_OK;
  }
  return ZIP_DAMAGED;
}

namespace {

// Steps through the directory's records: at each, `visit(record, nameLength, utf8)`; false when
// a record runs past the directory or lacks its signature.
template <typename Visit>
bool WalkRecords(const unsigned char* records, size_t size, const ZipDirectory& directory,
                 Visit visit) noexcept {
  if (!records || size != directory.size) return false;
  size_t at = 0;
  for (uint32_t k = 0; k < directory.entries; ++k) {
    if (size - at < kCentralSize) return false;
    const unsigned char* r = records + at;
    if (Read32(r) != kCentralSignature) return false;
    const size_t nameLength = Read16(r + 28);
    const size_t record = kCentralSize + nameLength + Read16(r + 30) + Read16(r + 32);
    if (size - at < record) return false;
    at += record;
    visit(r, nameLength, (Read16(r + 8) & kFlagUtf8) != 0);
  }
  return true;
}

// The chosen record as an entry, refused beyond the limits (and beyond maxSize).
ZipStatus TakeEntry(const unsigned char* chosen, const ZipDirectory& directory, uint32_t maxSize,
                    ZipEntry* entry) noexcept {
  ZipEntry e;
  e.flags = Read16(chosen + 8);
  e.method = Read16(chosen + 10);
  e.crc = Read32(chosen + 16);
  e.compressedSize = Read32(chosen + 20);
  e.size = Read32(chosen + 24);
  e.localOffset = Read32(chosen + 42);
  StoreName(chosen + kCentralSize, Read16(chosen + 28), (e.flags & kFlagUtf8) != 0, e.name);
  if (e.compressedSize == kZip64Marker32 || e.size == kZip64Marker32 ||
      e.localOffset == kZip64Marker32 || Read16(chosen + 34) == kZip64Marker16)
    return ZIP_ZIP64;
  if (e.flags & (kFlagEncrypted | kFlagStrongEncryption)) return ZIP_ENCRYPTED;
  if (e.method != kMethodStored && e.method != kMethodDeflate) return ZIP_METHOD;
  if (Read16(chosen + 34) != 0) return ZIP_DAMAGED; // on another disk
  if (e.size > kZipMaxSize || e.size > maxSize ||
      static_cast<uint64_t>(e.size) > static_cast<uint64_t>(e.compressedSize) * kZipMaxRatio)
    return ZIP_TOO_LARGE;
  if (e.method == kMethodStored && e.compressedSize != e.size) return ZIP_DAMAGED;
  if (static_cast<uint64_t>(e.localOffset) + kZipLocalHeaderSize + e.compressedSize >
      directory.offset)
    return ZIP_DAMAGED;
  *entry = e;
  return ZIP_OK;
}

// How an entry's name (its Shift_JIS form) ends with `name`: 2 when `name` is its whole last
// component, 1 when the name merely ends so at a character boundary, 0 otherwise.
int NameEnding(const char* entryName, const char* name) noexcept {
  const size_t n = std::strlen(entryName), m = std::strlen(name);
  if (m == 0 || m > n) return 0;
  // The entry's characters, stepped whole, must reach the place where `name` would begin.
  size_t i = 0;
  const auto* u = reinterpret_cast<const unsigned char*>(entryName);
  bool afterSeparator = true;
  while (i < n - m) {
    const bool lead = IsCp932Lead(u[i]) && i + 1 < n;
    afterSeparator = !lead && (u[i] == '/' || u[i] == '\\');
    i += lead ? 2 : 1;
  }
  if (i != n - m) return 0;
  for (size_t k = 0; k < m; ++k)
    if (Lower(u[i + k]) != Lower(static_cast<unsigned char>(name[k]))) return 0;
  return afterSeparator ? 2 : 1;
}

} // namespace

ZipStatus ChooseZipText(const unsigned char* records, size_t size, const ZipDirectory& directory,
                        ZipEntry* entry) noexcept {
  const unsigned char* chosen = nullptr;
  uint32_t chosenSize = 0;
  const bool whole =
      WalkRecords(records, size, directory, [&](const unsigned char* r, size_t nameLength, bool utf8) {
        if (!EndsInTxt(r + kCentralSize, nameLength, utf8)) return;
        const uint32_t entrySize = Read32(r + 24);
        if (!chosen || entrySize > chosenSize) {
          chosen = r;
          chosenSize = entrySize;
        }
      });
  if (!whole) return ZIP_DAMAGED;
  if (!chosen) return ZIP_NO_TEXT;
  return TakeEntry(chosen, directory, kZipMaxSize, entry);
}

ZipStatus FindZipEntryNamed(const unsigned char* records, size_t size,
                            const ZipDirectory& directory, const char* name, uint32_t maxSize,
                            ZipEntry* entry) noexcept {
  if (!name || !*name) return ZIP_NOT_FOUND;
  const unsigned char* chosen = nullptr;
  int chosenFit = 0;
  char stored[kZipNameSize];
  const bool whole =
      WalkRecords(records, size, directory, [&](const unsigned char* r, size_t nameLength, bool utf8) {
        if (chosenFit == 2) return;
        StoreName(r + kCentralSize, nameLength, utf8, stored);
        const int fit = NameEnding(stored, name);
        if (fit > chosenFit) {
          chosen = r;
          chosenFit = fit;
        }
      });
  if (!whole) return ZIP_DAMAGED;
  if (!chosen) return ZIP_NOT_FOUND;
  return TakeEntry(chosen, directory, maxSize, entry);
}

ZipStatus ZipDataOffset(const unsigned char* header, const ZipEntry& entry,
                        const ZipDirectory& directory, uint32_t* dataOffset) noexcept {
  if (!header || Read32(header) != kLocalSignature) return ZIP_DAMAGED;
  // The local header repeats the flags; an entry encrypted there is encrypted.
  if (Read16(header + 6) & (kFlagEncrypted | kFlagStrongEncryption)) return ZIP_ENCRYPTED;
  if (Read16(header + 8) != entry.method) return ZIP_DAMAGED;
  const uint64_t data = static_cast<uint64_t>(entry.localOffset) + kZipLocalHeaderSize +
                        Read16(header + 26) + Read16(header + 28);
  if (data + entry.compressedSize > directory.offset) return ZIP_DAMAGED;
  *dataOffset = static_cast<uint32_t>(data);
  return ZIP_OK;
}

ZipStatus FindZipText(const unsigned char* archive, size_t size, ZipEntry* entry,
                      uint32_t* dataOffset) noexcept {
  const size_t tail = size < kZipTailSize ? size : kZipTailSize;
  ZipDirectory directory;
  ZipStatus status = FindZipDirectory(archive + size - tail, tail, size, &directory);
  if (status != ZIP_OK) return status;
  status = ChooseZipText(archive + directory.offset, directory.size, directory, entry);
  if (status != ZIP_OK) return status;
  return ZipDataOffset(archive + entry->localOffset, *entry, directory, dataOffset);
}

ZipStatus StartInflating(ZipInflater& z, const ZipEntry& entry) noexcept {
  std::memset(&z, 0, sizeof z);
  z.method = entry.method;
  z.expectedSize = entry.size;
  z.expectedCrc = entry.crc;
  z.compressedLeft = entry.compressedSize;
  z.crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
  if (entry.method == kMethodStored) {
    z.finished = entry.size == 0 && entry.crc == z.crc;
    return entry.size == 0 && !z.finished ? ZIP_DAMAGED : ZIP_OK;
  }
  if (entry.method != kMethodDeflate) return ZIP_METHOD;
  if (inflateInit2(&z.stream, -MAX_WBITS) != Z_OK) return ZIP_DAMAGED;
  z.started = true;
  return ZIP_OK;
}

namespace {

// The text is whole: its size and CRC must be the directory's.
ZipStatus Finish(ZipInflater& z) noexcept {
  if (z.produced != z.expectedSize || z.crc != z.expectedCrc) return ZIP_DAMAGED;
  z.finished = true;
  return ZIP_OK;
}

} // namespace

ZipStatus Inflate(ZipInflater& z, const unsigned char* in, size_t inSize, size_t* consumed,
                  unsigned char* out, size_t outSize, size_t* written) noexcept {
  *consumed = 0;
  *written = 0;
  if (z.finished) return ZIP_OK;
  if (inSize > z.compressedLeft) inSize = z.compressedLeft;
  const uint32_t room = z.expectedSize - z.produced;
  if (outSize > room) outSize = room;
  if (z.method == kMethodStored) {
    const size_t n = inSize < outSize ? inSize : outSize;
    if (n) std::memcpy(out, in, n);
    *consumed = *written = n;
    z.compressedLeft -= static_cast<uint32_t>(n);
    z.produced += static_cast<uint32_t>(n);
    z.crc = static_cast<uint32_t>(crc32(z.crc, out, static_cast<uInt>(n)));
    if (z.produced == z.expectedSize) return Finish(z);
    return z.compressedLeft == 0 ? ZIP_DAMAGED : ZIP_OK;
  }
  // With the text's room used up, one byte more is asked for: a stream that still has output
  // is longer than the directory says.
  unsigned char probe;
  const bool probing = outSize == 0;
  z.stream.next_in = const_cast<unsigned char*>(in);
  z.stream.avail_in = static_cast<uInt>(inSize);
  z.stream.next_out = probing ? &probe : out;
  z.stream.avail_out = probing ? 1u : static_cast<uInt>(outSize);
  const int result = inflate(&z.stream, Z_NO_FLUSH);
  const size_t used = inSize - z.stream.avail_in;
  const size_t made = (probing ? 1u : outSize) - z.stream.avail_out;
  *consumed = used;
  z.compressedLeft -= static_cast<uint32_t>(used);
  if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return ZIP_DAMAGED;
  if (probing && made) return ZIP_DAMAGED;
  if (!probing) {
    *written = made;
    z.produced += static_cast<uint32_t>(made);
    z.crc = static_cast<uint32_t>(crc32(z.crc, out, static_cast<uInt>(made)));
  }
  if (result == Z_STREAM_END) return Finish(z);
  // No input is left and the stream has not ended: it was cut short.
  if (z.compressedLeft == 0 && used == 0 && made == 0) return ZIP_DAMAGED;
  return ZIP_OK;
}

void EndInflating(ZipInflater& z) noexcept {
  if (z.started) inflateEnd(&z.stream);
  z.started = false;
}

ZipStatus InflateZipEntry(const ZipEntry& entry, const unsigned char* in, unsigned char* out) noexcept {
  ZipInflater z;
  ZipStatus status = StartInflating(z, entry);
  size_t fed = 0, made = 0;
  while (status == ZIP_OK && !z.finished) {
    size_t consumed = 0, written = 0;
    status = Inflate(z, in + fed, entry.compressedSize - fed, &consumed, out + made,
                     entry.size - made, &written);
    fed += consumed;
    made += written;
    // Nothing taken and nothing made, yet not finished: the data ends short.
    if (status == ZIP_OK && !z.finished && consumed == 0 && written == 0) status = ZIP_DAMAGED;
  }
  EndInflating(z);
  return status;
}
