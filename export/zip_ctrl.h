// CZipCtrl: packs the files of an export's work folder into one ZIP archive beside it. The
// archive is written under a temporary name and takes its own name only once it is whole, so that
// a failed or stopped export never leaves a half archive, and it never replaces a file.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"

class CZipCtrl {
public:
    static constexpr BYTE kZipFailed = 0;
    static constexpr BYTE kZipDone = 1;
    static constexpr BYTE kZipEmpty = 2;
    static constexpr BYTE kZipExists = 11;

    // Adds every file directly inside sourceFolder at the archive's root (sub-folders are left
    // out), in name order: movies (".avi") stored as they are, everything else deflated.
    // kZipDone with at least one file in the archive at zipPath; kZipEmpty when the folder holds no
    // file (nothing is written); kZipExists when something exists at zipPath already (nothing is
    // written); kZipFailed when the folder cannot be read or the archive cannot be written (no
    // archive is left). Paths in code page 932, either separator.
    BYTE ZipFolder(const CString& sourceFolder, const CString& zipPath);
};
