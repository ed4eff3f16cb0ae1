// The card password as the format block stores it: a four-digit number (1000..9999) kept as an
// encoded 16-bit word.
#pragma once

#include "platform/core/types.h"

// The recorders' own encoding of the password word is not known to us. These two functions are
// the program's own reversible mapping, the only place that encodes or decodes a card password,
// so a password set by a recorder cannot be read or checked by the program (README, limitations).
WORD EncodeCardPassword(WORD password);
WORD DecodeCardPassword(WORD encoded);
