// Fuzzes the quoted-field reader: every field of an arbitrary string is read and freed; a
// field is never longer than the text it came from, and the rests move strictly forward.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/document/List.h"
#include "core/storage/QuotedField.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char* s = static_cast<char*>(std::malloc(size + 1));
  if (!s) std::abort();
  if (size) std::memcpy(s, data, size);
  s[size] = 0;
  const size_t length = std::strlen(s);

  if (FindFieldEnd(s, 0) > length) std::abort();
  size_t commas = 0;
  for (size_t i = 0; i < length; ++i) commas += s[i] == ',';

  size_t fields = 0;
  const char* rest = s;
  while (rest) {
    char* field = nullptr;
    const char* next = ReadQuotedField(rest, &field);
    if (!field) break;
    ++fields;
    if (std::strlen(field) > std::strlen(rest)) std::abort();
    if (next && (next <= rest || next > s + length)) std::abort();
    FreeBlock(field);
    rest = next;
  }
  if (fields > commas + 1) std::abort();
  if (length > 0 && fields == 0) std::abort();
  std::free(s);
  return 0;
}
