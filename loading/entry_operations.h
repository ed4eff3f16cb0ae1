// Operations of the loaders' list entries that live beside the record classes: the making of a
// recorded area's missing start or end chunk header from one of its frame blocks, and the marks
// that every header made up by the program carries.
#pragma once

#include "platform/core/types.h"
#include "records/chunk_header.h"
#include "records/sensor_block.h"

// Turns frame block B into the start header (endFlag 0) or the end header (endFlag not 0) of an
// area whose real header is missing: the fields a block and a header share, the block's date and
// time as the start or end time, the area's first and last sector from the block's sector fields,
// the area word and time correction, and the marks of a header made up by the program (the
// synthesised flag, word 22 = 80, byte 24 = 1, byte 25 = 8). Returns true.
bool FillChunkHeaderFromSensorBlock(const CSensorBlock& block, BYTE endFlag, CChunkHeader& header);

// Puts the marks of a header made up by the program into header's recorder fields: word 22 = 80,
// byte 24 = 1, byte 25 = 8 (the synthesised flag is the caller's).
void MarkSynthesised(CChunkHeader& header);
