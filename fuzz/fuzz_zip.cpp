// Fuzzes the zip reader on arbitrary archives held in an exactly sized heap block, so that ASan
// reports any read outside it: finding the directory, choosing the text, its local header, and
// inflating the chosen entry to its end in small steps. An entry read whole must have exactly
// the directory's size, within the limits; the entry's name is always terminated in its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/document/ZipArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  unsigned char* archive = static_cast<unsigned char*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(archive, data, size);
  ZipEntry entry;
  uint32_t offset = 0;
  if (FindZipText(archive, size, &entry, &offset) == ZIP_OK) {
    if (!std::memchr(entry.name, 0, sizeof entry.name)) std::abort();
    if (entry.size > kZipMaxSize || offset > size || entry.compressedSize > size - offset)
      std::abort();
    ZipInflater z;
    ZipStatus status = StartInflating(z, entry);
    uint64_t total = 0;
    size_t at = offset;
    unsigned char out[1024];
    // Step by step, and never past what the archive can make: the limits bound the work.
    while (status == ZIP_OK && !z.finished) {
      size_t consumed = 0, written = 0;
      const size_t left = size - at;
      status =
          Inflate(z, archive + at, left < 97 ? left : 97, &consumed, out, sizeof out, &written);
      at += consumed;
      total += written;
      if (total > entry.size) std::abort();
    }
    if (status == ZIP_OK && total != entry.size) std::abort();
    EndInflating(z);
  }
  std::free(archive);
  return 0;
}
