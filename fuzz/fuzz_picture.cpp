// libFuzzer target: the structural check of picture files and the names taken from notes, on
// arbitrary bytes. A picture passed as whole has a known format and a size within the limit;
// a name taken is a bare file name inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/pictures/PictureFile.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<unsigned char> copy(data, data + size); // exactly sized
  PictureInfo info;
  const PictureCheck check = CheckPicture(copy.data(), copy.size(), &info);
  if (check == PictureCheck::Ok) {
    Require(info.format != PictureFormat::None);
    Require(info.width > 0 && info.height > 0 &&
            static_cast<uint64_t>(info.width) * info.height <= kMaxPicturePixels);
  }
  if (check == PictureCheck::Unknown) Require(info.format == PictureFormat::None);
  char name[kPictureNameSize];
  const char* text = reinterpret_cast<const char*>(copy.data());
  if (PictureFileName(text, text + copy.size(), name)) {
    const size_t n = std::strlen(name);
    Require(n > 0 && n < kPictureNameSize && n <= copy.size());
    Require(std::memcmp(name, text + copy.size() - n, n) == 0);
    Require(std::strcmp(name, "..") != 0 && std::strcmp(name, ".") != 0);
  }
  return 0;
}
