// The property file of an export package: one CSV that names the recorder, the drive and the
// recording a package holds, and the export name that the package's folder, files and archive
// share (device ID, "_", the movie's start).
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <string>

class CPlayData;

// The export name of entry index of the list a type code names. Device-ID bytes that a file name
// cannot hold (separators, control characters, wildcards, and bytes that are no character of code
// page 932) become "_", so that the name stays inside the save folder.
CString ExportName(const CPlayData& data, BYTE type, WORD index);

// A code page 932 text as UTF-8, each byte that is no character there as U+FFFD.
std::string ToUtf8Replacing(const CString& text);

// The CSV's bytes (UTF-8 without a byte-order mark, CR LF): "property,value", then deviceid,
// drivestartdatetime, driveenddatetime, moviestartdatetime, movieenddatetime, resolution and
// sdcardid, each value in double quotes with a quote inside doubled.
std::string PropertyCsvText(const CPlayData& data, BYTE type, WORD index);

// Writes the CSV of entry index to saveFolder/name/name.csv (name: ExportName), replacing a file of
// that name. 1 when the whole file is on disk, 0 when it cannot be created, written or closed.
BYTE WritePropertyCsv(const CPlayData& data, BYTE type, WORD index, const CString& saveFolder);
