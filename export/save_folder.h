// The checks every conversion and export makes of the folder it saves into and of the names it
// gives: the folder exists, else the program's folder under Documents; no character a path cannot
// hold; not the card the data comes from. Paths are code page 932 texts with either separator.
#pragma once

#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"

#include <string>

// The folder exists as a folder.
bool IsExistingFolder(const CString& folder);

// folder when it exists; else Documents/Quenlor/Corvane/ (not created here), or folder as it was
// when Documents is not known.
CString SaveFolderOrDefault(const CString& folder);

// No control character and none of " * < > ? | (the separators and ':' may stand).
bool HasOnlyPathCharacters(const CString& path);

// A name of one file: path characters only, and no separator or ':' either.
bool IsValidFileName(const CString& name);

// The destination lies on the source card: on a partition of the disk that carries the card's
// drive path, or inside the card's folder. Native UTF-8 paths; a card image file is never a place
// to save into, so nothing lies on it.
bool IsOnSourceCard(const std::string& destination, const std::string& source, const SystemRoots& roots);
