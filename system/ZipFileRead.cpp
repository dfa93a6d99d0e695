// Reading a .zip file's directory and headers through a file handle.
#include "system/ZipFileRead.h"

#include "core/text/PathText.h"

// The extension is compared without its dot; a null path or one without an extension gives false.
bool IsZipPath(const char* path) {
  const char* extension = path ? FindExtension(path) : nullptr;
  return extension && lstrcmpiA(extension, "zip") == 0;
}

bool ReadFileAt(HANDLE file, uint32_t offset, void* buffer, DWORD n) {
  if (SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) ==
          INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR)
    return false;
  DWORD got = 0;
  // ReadFile succeeds with fewer bytes at the end of the file, so the count is compared too.
  return ReadFile(file, buffer, n, &got, nullptr) && got == n;
}

ZipStatus ReadZipDirectory(HANDLE file, ZipDirectory* directory, unsigned char** records) {
  *records = nullptr;
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  // INVALID_FILE_SIZE is also the low half of a possible size, so the error code decides.
  if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return ZIP_DAMAGED;
  if (high != 0) return ZIP_ZIP64; // 4 GiB and more needs zip64
  // The directory's end record lies at the end of the file, so only the tail is searched; a
  // shorter file is read whole.
  const DWORD tailSize = size < kZipTailSize ? size : kZipTailSize;
  HANDLE heap = GetProcessHeap();
  unsigned char* tail = static_cast<unsigned char*>(HeapAlloc(heap, 0, tailSize ? tailSize : 1));
  if (!tail) return ZIP_DAMAGED;
  ZipStatus status = ReadFileAt(file, size - tailSize, tail, tailSize)
                         ? FindZipDirectory(tail, tailSize, size, directory)
                         : ZIP_DAMAGED;
  unsigned char* block = nullptr;
  if (status == ZIP_OK) {
    block = static_cast<unsigned char*>(HeapAlloc(heap, 0, directory->size ? directory->size : 1));
    // The directory mostly lies within the tail already read; otherwise it is read on its own.
    const uint32_t tailStart = size - tailSize;
    if (!block) {
      status = ZIP_DAMAGED;
    } else if (directory->offset >= tailStart) {
      // File offsets become tail positions by subtracting tailStart: with the tail starting at
      // 5000, a directory at 5200 is copied from tail + 200. This relies on FindZipDirectory
      // accepting only a directory that lies within the file.
      CopyMemory(block, tail + (directory->offset - tailStart), directory->size);
    } else if (!ReadFileAt(file, directory->offset, block, directory->size)) {
      status = ZIP_DAMAGED;
    }
  }
  HeapFree(heap, 0, tail);
  if (status != ZIP_OK) {
    // On failure `records` stays null and the caller has nothing to free.
    if (block) HeapFree(heap, 0, block);
    return status;
  }
  *records = block;
  return ZIP_OK;
}

// The local header has to be read because its name and extra field lengths, which place the data,
// may differ from those in the central directory.
ZipStatus ReadZipDataOffset(HANDLE file, const ZipEntry& entry, const ZipDirectory& directory,
                            uint32_t* dataOffset) {
  unsigned char header[kZipLocalHeaderSize];
  if (!ReadFileAt(file, entry.localOffset, header, sizeof header)) return ZIP_DAMAGED;
  return ZipDataOffset(header, entry, directory, dataOffset);
}
