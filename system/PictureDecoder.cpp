// WIC decoding of PNG, JPEG and GIF files, and reading them from the archive or folder of the
// text.
#include "system/PictureDecoder.h"

#include <wincodec.h>

#include "core/document/ZipArchive.h"
#include "core/text/PathText.h"
#include "system/LateBinding.h"
#include "system/ZipFileRead.h"

namespace {

// The factory is made on first use and kept for the run, as the library stays loaded.
struct Wic {
  // Null until made, and for good if the one attempt fails.
  IWICImagingFactory* factory;
  bool tried;
};
Wic s_wic = {nullptr, false};

IWICImagingFactory* Factory() {
  if (!s_wic.tried) {
    // Set before the attempt, so after a failure each later picture is answered Unavailable
    // without going through COM again.
    s_wic.tried = true;
    // S_FALSE when this thread has COM already; either way it stays initialised for the run.
    if (SUCCEEDED(LateCoInitialize(nullptr))) {
      void* object = nullptr;
      if (SUCCEEDED(LateCoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IWICImagingFactory, &object)))
        s_wic.factory = static_cast<IWICImagingFactory*>(object);
    }
  }
  return s_wic.factory;
}

// Accepts null and clears the caller's pointer, so DecodePicture can release all four objects in
// one place however far it got.
template <typename T> void Release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

HANDLE Heap() { return GetProcessHeap(); }

// The caller must test the returned pointer, not `size`: the size is also stored when the
// allocation or the read fails.
unsigned char* ReadWholeFile(const char* path, size_t* size) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  DWORD high = 0;
  const DWORD n = GetFileSize(file, &high);
  unsigned char* bytes = nullptr;
  // The high half must be 0, or a file of 4 GiB plus 10 bytes would pass as one of 10 bytes.
  if (n != INVALID_FILE_SIZE && high == 0 && n <= kMaxPictureFileSize) {
    // At least one byte is requested, so an empty file gives a block with size 0 and null is left
    // to mean failure.
    bytes = static_cast<unsigned char*>(HeapAlloc(Heap(), 0, n ? n : 1));
    DWORD got = 0;
    if (bytes && !(ReadFile(file, bytes, n, &got, nullptr) && got == n)) {
      HeapFree(Heap(), 0, bytes);
      bytes = nullptr;
    }
    *size = n;
  }
  CloseHandle(file);
  return bytes;
}

// Goes from the directory to the named entry, then its data offset, then the inflated bytes.
// `status` carries the first failure past the remaining steps, so the handle is closed at a single
// place.
unsigned char* ReadArchiveEntry(const char* archive, const char* name, size_t* size) {
  HANDLE file = CreateFileA(archive, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  ZipDirectory directory;
  unsigned char* records = nullptr;
  ZipEntry entry;
  uint32_t data = 0;
  ZipStatus status = ReadZipDirectory(file, &directory, &records);
  if (status == ZIP_OK) {
    status = FindZipEntryNamed(records, directory.size, directory, name, kMaxPictureFileSize,
                               &entry);
    // Only the search needs the records. ReadZipDirectory hands over a block only with ZIP_OK, so
    // it is freed inside this branch, whether or not the entry was found.
    HeapFree(Heap(), 0, records);
  }
  if (status == ZIP_OK) status = ReadZipDataOffset(file, entry, directory, &data);
  unsigned char* packed = nullptr;
  unsigned char* bytes = nullptr;
  if (status == ZIP_OK) {
    // Both sizes are within kMaxPictureFileSize: the entry's limits bound the compressed one.
    packed = static_cast<unsigned char*>(
        HeapAlloc(Heap(), 0, entry.compressedSize ? entry.compressedSize : 1));
    bytes = static_cast<unsigned char*>(HeapAlloc(Heap(), 0, entry.size ? entry.size : 1));
    // The order matters: both blocks must exist before the read fills one and inflating fills the
    // other. Any failure drops the output, while the packed block is freed either way.
    if (!packed || !bytes || !ReadFileAt(file, data, packed, entry.compressedSize) ||
        InflateZipEntry(entry, packed, bytes) != ZIP_OK) {
      if (bytes) HeapFree(Heap(), 0, bytes);
      bytes = nullptr;
    }
    if (packed) HeapFree(Heap(), 0, packed);
    *size = entry.size;
  }
  CloseHandle(file);
  return bytes;
}

} // namespace

unsigned char* ReadPictureFile(const char* document, const char* name, size_t* size) {
  *size = 0;
  // `size` is already 0 here, so these early refusals leave it defined.
  if (!document || !*document || !name || !*name) return nullptr;
  if (IsZipPath(document)) return ReadArchiveEntry(document, name, size);
  // The text's folder: its path up to the last separator, and the bare name.
  char path[kPathBufferSize];
  CopyPath(path, document);
  if (!StripFileName(path)) return nullptr;
  const int folder = lstrlenA(path), length = lstrlenA(name);
  // Neither length counts the closing NUL. "C:\books" and "fig1.png" need 8 + 1 + 8 = 17
  // characters.
  if (folder + 1 + length > kPathCopyLimit) return nullptr;
  // The separator takes the place of the folder's NUL; the copy below brings the name's own NUL
  // along.
  path[folder] = '\\';
  CopyMemory(path + folder + 1, name, static_cast<size_t>(length) + 1);
  return ReadWholeFile(path, size);
}

// The picture is emptied first, so every result but Ok leaves it without pixels. The size test
// also keeps the later cast to DWORD from cutting the length.
DecodeStatus DecodePicture(const unsigned char* bytes, size_t size, DecodedPicture* picture) {
  *picture = DecodedPicture{nullptr, 0, 0};
  PictureInfo info;
  if (size > kMaxPictureFileSize || CheckPicture(bytes, size, &info) != PictureCheck::Ok)
    return DecodeStatus::Refused;
  IWICImagingFactory* factory = Factory();
  if (!factory) return DecodeStatus::Unavailable;
  IWICStream* stream = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  // Refused stands unless a later step changes it, so any failing call in the chain below needs no
  // handling of its own.
  DecodeStatus status = DecodeStatus::Refused;
  UINT w = 0, h = 0;
  // Each call uses what the one before it made, and && stops at the first failure. The stream
  // reads the caller's bytes in place, so they must stay valid until it is released. Only frame 0
  // is decoded, so an animated GIF shows its first picture. The pixel count is multiplied in 64
  // bits: 65536 x 65536 would wrap to 0 in 32 and pass the limit.
  if (SUCCEEDED(factory->CreateStream(&stream)) &&
      SUCCEEDED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(size))) &&
      SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand,
                                                 &decoder)) &&
      SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&w, &h)) && w > 0 &&
      h > 0 && static_cast<uint64_t>(w) * h <= kMaxPicturePixels &&
      SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
      SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA,
                                      WICBitmapDitherTypeNone, nullptr, 0.0,
                                      WICBitmapPaletteTypeCustom))) {
    // Four bytes a pixel without padding: 100 x 50 gives a stride of 400 and a buffer of 20000
    // bytes. Bytes in the order B, G, R, A read as 0xAARRGGBB in a little-endian uint32_t.
    const UINT stride = w * 4;
    const UINT bufferSize = stride * h; // at most 4 * kMaxPicturePixels
    auto pixels = static_cast<uint32_t*>(HeapAlloc(Heap(), 0, bufferSize));
    if (!pixels) {
      status = DecodeStatus::NoMemory;
    } else if (SUCCEEDED(converter->CopyPixels(nullptr, stride, bufferSize,
                                               reinterpret_cast<BYTE*>(pixels)))) {
      *picture = DecodedPicture{pixels, w, h};
      status = DecodeStatus::Ok;
    } else {
      // `picture` is still empty and the status still Refused, so the block has no other owner.
      HeapFree(Heap(), 0, pixels);
    }
  }
  // Released in reverse order of creation. The pixels were copied into their own block and do not
  // depend on these objects.
  Release(converter);
  Release(frame);
  Release(decoder);
  Release(stream);
  return status;
}

// Does nothing for an empty picture, so it may follow a failed decode or be called twice.
void FreeDecodedPicture(DecodedPicture& picture) {
  if (picture.pixels) HeapFree(Heap(), 0, picture.pixels);
  picture = DecodedPicture{nullptr, 0, 0};
}
