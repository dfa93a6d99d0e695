// A .zip file opened for its text: the reads that the core's zip reader needs (the end of the
// file, the central directory, the local header), made with the file's handle. Used before a
// zip is opened, so that a refusal changes nothing, and again by the loader.
#pragma once
#include <windows.h>

#include "core/document/ZipArchive.h"
#include "system/ZipFileRead.h"

// Finds the text entry of the open archive and where its data begins.
ZipStatus FindZipFileText(HANDLE file, ZipEntry* entry, uint32_t* dataOffset);
// The same for a path; ZIP_OK also when the file cannot be opened, which the loader reports as
// it reports any missing file.
ZipStatus CheckZipFile(const char* path);
// The string-table entry that tells the user why the archive is refused.
UINT ZipStatusMessage(ZipStatus status);
