// Reading a .zip file through its handle for the core's zip reader: the end of the file, the
// central directory, a local header and an entry's data. The loader reads the text entry with
// it, the painter the pictures beside the text.
#pragma once
#include <windows.h>

#include "core/document/ZipArchive.h"

// True when the path's extension is "zip" in any case.
bool IsZipPath(const char* path);
// Reads n bytes at offset; false when the file has fewer.
bool ReadFileAt(HANDLE file, uint32_t offset, void* buffer, DWORD n);
// The archive's central directory: its place and its records, in a block of the process heap
// that the caller frees (HeapFree) when ZIP_OK.
ZipStatus ReadZipDirectory(HANDLE file, ZipDirectory* directory, unsigned char** records);
// Where the entry's data begins, from its local header.
ZipStatus ReadZipDataOffset(HANDLE file, const ZipEntry& entry, const ZipDirectory& directory,
                            uint32_t* dataOffset);
