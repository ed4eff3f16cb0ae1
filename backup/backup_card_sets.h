// Which backup set of an image-file backup each chosen recording and log goes into. A card backs up
// into one set. A folder of backup images may hold the images of several cards (or of one card
// formatted anew between its backups): a set carries one card's system sectors, against which a
// reader checks every run of the set, and one image file maps each card sector to one run. So the
// recordings and logs of a folder go into one set per card, and where two of them lie at the same
// card sectors, into further sets of that card. Images are of one card when they carry the same
// system sectors and hold no run of one pass at the same card sectors: two cards formatted alike,
// whose recorders ran together, carry the same system sectors but write the same places in the
// same passes, and each keeps sets of its own.
#pragma once

#include "backup/backup_job.h"
#include "loading/backup_header.h"
#include "platform/core/cstring.h"

#include <cstddef>
#include <optional>
#include <vector>

class CPlayData;

struct BackupCardSet {
    // The set's recordings and logs, in list order.
    BackupSelection items;
    // The system sectors of the source image the set's items come from; empty for a card, whose
    // loaded system sectors the set takes.
    std::optional<BackupSystemSectors> system;
    // The card the set is of, counted from 0 in the order the cards come (sets of one card that
    // overlap share it).
    std::size_t card = 0;
};

// The sets of the chosen recordings and logs of the loaded source: for a card, one set of all of
// them; for a folder of backup images, one set per card and per overlap, the card first whose
// recording or log comes first in list order (normal, event, log). Empty, with the reason in
// failure, when an image's system sectors cannot be read, or when one recording lies in the images
// of two cards (no set could hold it).
std::vector<BackupCardSet> SplitBackupByCard(const CPlayData& data, const BackupSelection& chosen,
                                             CString& failure);
