// Test helper: zip archives built entry by entry (stored, or deflated with zlib), where a case
// may make the central record lie about an entry's size or CRC. Shared by the unit tests of the
// zip reader and the in-process tests of the loader.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zipwriter {

using Bytes = std::vector<unsigned char>;

inline void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void Set32(Bytes& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<unsigned char>(v >> (8 * k));
}

inline Bytes Deflate(const std::string& text) {
  z_stream z = {};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, text.size()) + 16);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct Entry {
  std::string name;
  std::string text;
  uint16_t method = 8;
  uint16_t flags = 0;
  // Overrides of what the central record says, where a case lies.
  int64_t size = -1;
  int64_t crc = -1;
};

struct Archive {
  Bytes bytes;
  std::vector<size_t> centralAt; // offset of each central record
  size_t endAt = 0;              // offset of the end record
};

inline Archive Build(const std::vector<Entry>& entries, const std::string& comment = "") {
  Archive a;
  std::vector<Bytes> central;
  for (const Entry& e : entries) {
    const Bytes data = e.method == 8 ? Deflate(e.text) : Bytes(e.text.begin(), e.text.end());
    const uint32_t crc =
        e.crc >= 0 ? static_cast<uint32_t>(e.crc)
                   : static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.text.data()),
                                                 static_cast<uInt>(e.text.size())));
    const uint32_t size =
        e.size >= 0 ? static_cast<uint32_t>(e.size) : static_cast<uint32_t>(e.text.size());
    const uint32_t local = static_cast<uint32_t>(a.bytes.size());
    // The fields both headers share, from the version needed to the extra field's length.
    auto common = [&](Bytes& h) {
      Put16(h, 20);
      Put16(h, e.flags);
      Put16(h, e.method);
      Put32(h, 0); // time and date
      Put32(h, crc);
      Put32(h, static_cast<uint32_t>(data.size()));
      Put32(h, size);
      Put16(h, static_cast<unsigned>(e.name.size()));
      Put16(h, 0);
    };
    Bytes& b = a.bytes;
    Put32(b, 0x04034B50);
    common(b);
    b.insert(b.end(), e.name.begin(), e.name.end());
    b.insert(b.end(), data.begin(), data.end());
    Bytes c;
    Put32(c, 0x02014B50);
    Put16(c, 20); // made by
    common(c);
    Put16(c, 0); // comment length
    Put16(c, 0); // disk
    Put16(c, 0); // internal attributes
    Put32(c, 0); // external attributes
    Put32(c, local);
    c.insert(c.end(), e.name.begin(), e.name.end());
    central.push_back(c);
  }
  const uint32_t directory = static_cast<uint32_t>(a.bytes.size());
  for (const Bytes& c : central) {
    a.centralAt.push_back(a.bytes.size());
    a.bytes.insert(a.bytes.end(), c.begin(), c.end());
  }
  const uint32_t directorySize = static_cast<uint32_t>(a.bytes.size()) - directory;
  a.endAt = a.bytes.size();
  Put32(a.bytes, 0x06054B50);
  Put16(a.bytes, 0);
  Put16(a.bytes, 0);
  Put16(a.bytes, static_cast<unsigned>(entries.size()));
  Put16(a.bytes, static_cast<unsigned>(entries.size()));
  Put32(a.bytes, directorySize);
  Put32(a.bytes, directory);
  Put16(a.bytes, static_cast<unsigned>(comment.size()));
  a.bytes.insert(a.bytes.end(), comment.begin(), comment.end());
  return a;
}

} // namespace zipwriter
