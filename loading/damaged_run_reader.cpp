#include "loading/damaged_run_reader.h"

#include "loading/card_bytes.h"
#include "platform/core/app_messages.h"

#include <algorithm>
#include <array>
#include <utility>

CDamagedRunReader::CDamagedRunReader(ReadFn read, PollFn poll, std::uint64_t stretchFailedReads)
    : m_read(std::move(read)), m_poll(std::move(poll)), m_stretchBudget(stretchFailedReads) {}

std::optional<std::uint64_t>
CDamagedRunReader::StretchEnd(std::uint64_t span,
                              const std::function<DamageProbe(std::uint64_t)>& probe) const {
    if (span > 1 && m_failedInRow >= m_stretchBudget) {
        const DamageProbe last = probe(span - 1);
        if (last == DamageProbe::kStop) {
            return std::nullopt;
        }
        if (last == DamageProbe::kUnreadable) {
            return span;
        }
    }
    return FindDamageEdge(span, probe);
}

bool CDamagedRunReader::Load(std::uint64_t first, DWORD count, std::span<BYTE> bytes,
                             std::vector<bool>& unreadable) {
    unreadable.assign(count, false);
    if (bytes.size() < std::size_t{count} * kSectorBytes) {
        return false;
    }
    m_first = first;
    m_bytes = bytes;
    m_unreadable = &unreadable;
    if (count > 1 && m_failedInRow >= m_stretchBudget) {
        // Deep in a stretch that has cost its budget, the run's last sector tells whether the
        // stretch goes on past it: a card dying to its end then costs one failed read a run.
        switch (ReadPiece({count - 1, 1})) {
        case Read::kEnded:
            return false;
        case Read::kFailed:
            MarkUnreadable(0, count);
            return true;
        case Read::kDone:
            break;
        }
    }
    // The piece still to read. A failed read leaves at most one: what lies between the ends that
    // its trim read, or what follows a stretch passed.
    std::optional<Piece> next = Piece{0, count};
    while (next) {
        const Piece piece = *next;
        next.reset();
        if (piece.count == 0) {
            continue;
        }
        const Read read = ReadPiece(piece);
        if (read == Read::kEnded) {
            return false;
        }
        if (read == Read::kDone) {
            continue;
        }
        if (piece.count == 1) {
            MarkUnreadable(piece.offset, piece.count);
            continue;
        }
        const bool going =
            m_failedInRow < kFailedReadRun ? TrimPiece(piece, next) : PassStretch(piece, count, next);
        if (!going) {
            return false;
        }
    }
    return true;
}

bool CDamagedRunReader::TrimPiece(Piece piece, std::optional<Piece>& next) {
    // The piece holds a sector the drive cannot read, somewhere. Any read that holds it fails, and
    // a failed read may cost seconds where a good one costs a millisecond: the piece is read a
    // sector at a time from both its ends, one and then the other, so that the first bad sector
    // met costs its own failed read only, and once a good sector follows a bad one on that side,
    // what lies between the ends is read whole again. An isolated bad sector so costs two failed
    // reads (the piece's and its own), however large the piece.
    DWORD low = piece.offset;
    DWORD high = piece.offset + piece.count;
    bool front = true;
    bool pastBad = false;
    while (low < high) {
        const DWORD at = front ? low : high - 1;
        const Read read = ReadPiece({at, 1});
        if (read == Read::kEnded) {
            return false;
        }
        if (front) {
            ++low;
        } else {
            --high;
        }
        if (read == Read::kDone) {
            if (pastBad) {
                if (low < high) {
                    next = Piece{low, high - low};
                }
                return true;
            }
            front = !front;
            continue;
        }
        // A bad sector: its side is read on, sector by sector, until a sector reads again.
        MarkUnreadable(at, 1);
        pastBad = true;
        if (m_failedInRow < kFailedReadRun || low >= high) {
            continue;
        }
        // Many failed reads in a row: a stretch the drive cannot read, whose end is searched for.
        if (front) {
            return PassStretch({low, high - low}, piece.offset + piece.count, next);
        }
        const std::optional<std::uint64_t> edge = StretchEnd(high - low, [&](std::uint64_t distance) {
            return Probe(static_cast<DWORD>(high - 1 - distance));
        });
        if (!edge) {
            return false;
        }
        const auto dead = static_cast<DWORD>(*edge);
        MarkUnreadable(high - dead, dead);
        high -= dead;
        if (low < high) {
            next = Piece{low, high - low};
        }
        return true;
    }
    return true;
}

bool CDamagedRunReader::PassStretch(Piece piece, DWORD runEnd, std::optional<Piece>& next) {
    // Everything before the stretch's end is taken as unreadable, what follows it in the piece is
    // read as before. The piece is all that is left to read of the run: sectors past it up to
    // runEnd were read already, from the back.
    const std::optional<std::uint64_t> edge = StretchEnd(runEnd - piece.offset, [&](std::uint64_t distance) {
        return Probe(static_cast<DWORD>(piece.offset + distance));
    });
    if (!edge) {
        return false;
    }
    const auto end = static_cast<DWORD>(piece.offset + *edge);
    const DWORD pieceEnd = piece.offset + piece.count;
    MarkUnreadable(piece.offset, std::min(end, pieceEnd) - piece.offset);
    if (end < pieceEnd) {
        next = Piece{end, pieceEnd - end};
    }
    return true;
}

DamageProbe CDamagedRunReader::ProbeOf(Read read) {
    switch (read) {
    case Read::kDone:
        return DamageProbe::kReadable;
    case Read::kFailed:
        return DamageProbe::kUnreadable;
    case Read::kEnded:
        break;
    }
    return DamageProbe::kStop;
}

DamageProbe CDamagedRunReader::Probe(DWORD offset) {
    return ProbeOf(ReadPiece({offset, 1}));
}

std::optional<std::uint64_t> CDamagedRunReader::DamageAhead(std::uint64_t first, std::uint64_t span) {
    if (m_failedInRow < kFailedReadRun || span == 0) {
        return std::uint64_t{0};
    }
    std::array<BYTE, kSectorBytes> sector{};
    const std::optional<std::uint64_t> edge = StretchEnd(
        span, [&](std::uint64_t distance) { return ProbeOf(ReadAt(first + distance, 1, sector)); });
    if (edge) {
        m_unreadableSectors += *edge;
    }
    return edge;
}

CDamagedRunReader::Read CDamagedRunReader::ReadPiece(Piece piece) {
    return ReadAt(
        m_first + piece.offset, piece.count,
        m_bytes.subspan(std::size_t{piece.offset} * kSectorBytes, std::size_t{piece.count} * kSectorBytes));
}

CDamagedRunReader::Read CDamagedRunReader::ReadAt(std::uint64_t sector, DWORD count, std::span<BYTE> bytes) {
    if (const int poll = m_poll ? m_poll() : kPollContinue; poll != kPollContinue) {
        m_ended = poll;
        return Read::kEnded;
    }
    const Read read = m_read(sector, count, bytes);
    switch (read) {
    case Read::kDone:
        m_failedInRow = 0;
        break;
    case Read::kFailed:
        // A failed read leaves no older bytes behind: a piece marked unreadable reads as zeros.
        std::fill(bytes.begin(), bytes.end(), BYTE{0});
        ++m_failedInRow;
        ++m_failedReads;
        break;
    case Read::kEnded:
        m_ended = kSourceGone;
        break;
    }
    return read;
}

void CDamagedRunReader::MarkUnreadable(DWORD offset, DWORD count) {
    std::fill_n(m_unreadable->begin() + offset, count, true);
    m_unreadableSectors += count;
}
