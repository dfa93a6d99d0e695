// The library's .zip files: our own small reader of the central directory, which picks the text
// entry and refuses what Sendara cannot read, and a streaming inflater (zlib) that checks the
// entry's limits, sizes and CRC as the text comes out. Platform-free: the caller reads the file.
#pragma once
#include <cstddef>
#include <cstdint>

#include <zlib.h>

enum ZipStatus {
  ZIP_OK = 0,
  ZIP_DAMAGED,   // not a zip archive, or one whose records contradict each other or the file
  ZIP_ENCRYPTED, // the text entry is encrypted
  ZIP_METHOD,    // the text entry is compressed by a method other than stored or deflate
  ZIP_ZIP64,     // the archive or the text entry needs zip64
  ZIP_NO_TEXT,   // no entry whose name ends in .txt
  ZIP_TOO_LARGE, // the text inflates past kZipMaxSize, or past kZipMaxRatio times its size
  ZIP_NOT_FOUND, // no entry of the name asked for (FindZipEntryNamed)
};

constexpr uint32_t kZipMaxSize = 512u * 1024 * 1024;
constexpr uint32_t kZipMaxRatio = 1000;
// The end record with the longest comment: the bytes at the file's end that FindZipDirectory needs.
constexpr uint32_t kZipTailSize = 22 + 0xFFFF;
constexpr uint32_t kZipLocalHeaderSize = 30;
constexpr size_t kZipNameSize = 260; // a path buffer

struct ZipDirectory {
  uint32_t offset;  // of the central directory in the file
  uint32_t size;    // of the central directory in bytes
  uint32_t entries; // records in it
};

struct ZipEntry {
  uint16_t flags;
  uint16_t method; // 0 stored, 8 deflate
  uint32_t crc;
  uint32_t compressedSize;
  uint32_t size;
  uint32_t localOffset;    // of the entry's local header
  char name[kZipNameSize]; // in Shift_JIS (from code page 932 or, flag bit 11, UTF-8)
};

// The central directory's place, from the last kZipTailSize bytes (or the whole file when it is
// shorter) of a file of fileSize bytes; `tail` ends at the file's end.
ZipStatus FindZipDirectory(const unsigned char* tail, size_t tailSize, uint64_t fileSize,
                           ZipDirectory* directory) noexcept;
// Walks the directory's records and chooses the text: the entry whose name ends in .txt (any
// case), the largest when there are several, the first of equals. Refuses it when it is
// encrypted, zip64, of another method, or over the limits.
ZipStatus ChooseZipText(const unsigned char* records, size_t size, const ZipDirectory& directory,
                        ZipEntry* entry) noexcept;
// The entry whose name ends with `name` (Shift_JIS; ASCII letters in any case), for a file that
// the text names: one where `name` is the whole last component before any other, else the first
// whose name merely ends so. Refused as the text is, beyond those limits and beyond `maxSize`.
ZipStatus FindZipEntryNamed(const unsigned char* records, size_t size,
                            const ZipDirectory& directory, const char* name, uint32_t maxSize,
                            ZipEntry* entry) noexcept;
// Where the entry's data starts, from its local header (kZipLocalHeaderSize bytes at
// entry.localOffset); the data must end before the central directory.
ZipStatus ZipDataOffset(const unsigned char* header, const ZipEntry& entry,
                        const ZipDirectory& directory, uint32_t* dataOffset) noexcept;
// All three over an archive held whole in memory.
ZipStatus FindZipText(const unsigned char* archive, size_t size, ZipEntry* entry,
                      uint32_t* dataOffset) noexcept;

// The entry's text, inflated (or copied) as its compressed bytes are fed. It never puts out more
// than the entry's size, and at the end the size and the CRC must be the directory's.
struct ZipInflater {
  z_stream stream;
  bool started;  // inflateInit2 succeeded
  bool finished; // the whole text came out and was checked
  uint16_t method;
  uint32_t expectedSize;
  uint32_t expectedCrc;
  uint32_t compressedLeft; // bytes of the entry's data not yet fed
  uint32_t produced;
  uint32_t crc;
};

ZipStatus StartInflating(ZipInflater& inflater, const ZipEntry& entry) noexcept;
// Feeds [in, in + inSize) (never more than the entry's data left) and writes at most outSize
// bytes of text; *consumed and *written say how much. ZIP_OK while all is well; inflater.finished
// once the text is whole. ZIP_DAMAGED when the data is not what the directory promised.
ZipStatus Inflate(ZipInflater& inflater, const unsigned char* in, size_t inSize, size_t* consumed,
                  unsigned char* out, size_t outSize, size_t* written) noexcept;
void EndInflating(ZipInflater& inflater) noexcept;
// The whole entry from its compressed data (`in`, entry.compressedSize bytes) into `out`
// (entry.size bytes), its size and CRC checked.
ZipStatus InflateZipEntry(const ZipEntry& entry, const unsigned char* in, unsigned char* out) noexcept;
