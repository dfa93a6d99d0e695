// Reading a .zip file's directory through a file handle, for the core's zip reader.
#include "loading/ZipFile.h"

#include "core/text/PathText.h"
#include "resources/resource.h"

namespace {

// Reads n bytes at offset; false when the file has fewer.
bool ReadAt(HANDLE file, uint32_t offset, void* buffer, DWORD n) {
  if (SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) ==
          INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR)
    return false;
  DWORD got = 0;
  return ReadFile(file, buffer, n, &got, nullptr) && got == n;
}

} // namespace

bool IsZipPath(const char* path) {
  const char* extension = path ? FindExtension(path) : nullptr;
  return extension && lstrcmpiA(extension, "zip") == 0;
}

ZipStatus FindZipFileText(HANDLE file, ZipEntry* entry, uint32_t* dataOffset) {
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return ZIP_DAMAGED;
  if (high != 0) return ZIP_ZIP64; // 4 GiB and more needs zip64
  const DWORD tailSize = size < kZipTailSize ? size : kZipTailSize;
  HANDLE heap = GetProcessHeap();
  unsigned char* tail = static_cast<unsigned char*>(HeapAlloc(heap, 0, tailSize ? tailSize : 1));
  if (!tail) return ZIP_DAMAGED;
  ZipDirectory directory;
  ZipStatus status = ReadAt(file, size - tailSize, tail, tailSize)
                         ? FindZipDirectory(tail, tailSize, size, &directory)
                         : ZIP_DAMAGED;
  if (status == ZIP_OK) {
    // The directory mostly lies within the tail already read; otherwise it is read on its own.
    const uint32_t tailStart = size - tailSize;
    unsigned char* records = nullptr;
    if (directory.offset >= tailStart) {
      status =
          ChooseZipText(tail + (directory.offset - tailStart), directory.size, directory, entry);
    } else if ((records = static_cast<unsigned char*>(
                    HeapAlloc(heap, 0, directory.size ? directory.size : 1))) != nullptr) {
      status = ReadAt(file, directory.offset, records, directory.size)
                   ? ChooseZipText(records, directory.size, directory, entry)
                   : ZIP_DAMAGED;
      HeapFree(heap, 0, records);
    } else {
      status = ZIP_DAMAGED;
    }
  }
  HeapFree(heap, 0, tail);
  if (status != ZIP_OK) return status;
  unsigned char header[kZipLocalHeaderSize];
  if (!ReadAt(file, entry->localOffset, header, sizeof header)) return ZIP_DAMAGED;
  return ZipDataOffset(header, *entry, directory, dataOffset);
}

ZipStatus CheckZipFile(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ZIP_OK;
  ZipEntry entry;
  uint32_t dataOffset = 0;
  const ZipStatus status = FindZipFileText(file, &entry, &dataOffset);
  CloseHandle(file);
  return status;
}

UINT ZipStatusMessage(ZipStatus status) {
  switch (status) {
  case ZIP_ENCRYPTED:
    return IDS_ZIP_ENCRYPTED;
  case ZIP_METHOD:
    return IDS_ZIP_METHOD;
  case ZIP_ZIP64:
    return IDS_ZIP_ZIP64;
  case ZIP_NO_TEXT:
    return IDS_ZIP_NO_TEXT;
  case ZIP_TOO_LARGE:
    return IDS_ZIP_TOO_LARGE;
  default:
    return IDS_ZIP_DAMAGED;
  }
}
