// libFuzzer target: the LOGFONT text reader on arbitrary bytes. A value is used only whole (a
// non-empty face of at most 31 bytes, the byte fields within 0..255) and cleared otherwise; what
// was used writes back into a text that reads as the same record when its face holds no quote.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/storage/LogFontText.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly sized, as the settings reader's buffer ends at its terminator: a read past it is
  // caught. The reader gets at most 510 bytes from the file.
  if (size > 510) size = 510;
  char* text = static_cast<char*>(std::malloc(size + 1));
  if (!text) return 0;
  if (size) std::memcpy(text, data, size);
  text[size] = '\0';

  LogFontFields f;
  std::memset(&f, 0xA5, sizeof f);
  const bool used = ParseLogFontText(text, f);
  const size_t faceLength = strnlen(f.face, sizeof f.face);
  if (!used) {
    const LogFontFields zero{};
    Require(std::memcmp(&f, &zero, sizeof f) == 0);
  } else {
    Require(faceLength >= 1 && faceLength < sizeof f.face);
    for (size_t i = faceLength; i < sizeof f.face; ++i) Require(f.face[i] == '\0');
    for (int i = kLogFontFirstByte; i < kLogFontNumbers; ++i)
      Require(f.numbers[i] >= 0 && f.numbers[i] <= 255);
    // At least thirteen commas: the numbers end at unquoted commas.
    size_t commas = 0;
    for (const char* p = text; *p; ++p) commas += *p == ',';
    Require(commas >= static_cast<size_t>(kLogFontNumbers));

    char written[511];
    const int n = FormatLogFontText(f, written, sizeof written);
    Require(n > 0 && static_cast<size_t>(n) == std::strlen(written));
    if (!std::memchr(f.face, '"', faceLength)) {
      LogFontFields back;
      Require(ParseLogFontText(written, back));
      Require(std::memcmp(&back, &f, sizeof f) == 0);
    }
  }
  std::free(text);
  return 0;
}
