// Reading a .zip file's directory through a file handle, for the core's zip reader.
#include "loading/ZipFile.h"

#include "resources/resource.h"

// Stops at the first step that fails and returns that step's status, so the entry and offset are
// to be used only after ZIP_OK.
ZipStatus FindZipFileText(HANDLE file, ZipEntry* entry, uint32_t* dataOffset) {
  ZipDirectory directory;
  unsigned char* records = nullptr;
  ZipStatus status = ReadZipDirectory(file, &directory, &records);
  if (status != ZIP_OK) return status;
  status = ChooseZipText(records, directory.size, directory, entry);
  // Freed before the status is tested, so that a refused archive releases the block too; the
  // offset is read through the file handle.
  HeapFree(GetProcessHeap(), 0, records);
  if (status != ZIP_OK) return status;
  return ReadZipDataOffset(file, *entry, directory, dataOffset);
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
  // Any status without its own case is reported as damage, even ZIP_OK, so call this only after a
  // refusal.
  default:
    return IDS_ZIP_DAMAGED;
  }
}
