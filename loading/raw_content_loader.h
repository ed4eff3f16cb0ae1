// CRawContentLoader: the load of a raw-layout source (the card itself, a folder of backup images or
// a folder of PC copies) into its content. It lets the region builder of the source kind fill the
// card volume reader's region table, switches the reader to the source's layout, runs the normal,
// event and log passes and checks every list entry, dropping those that cannot be used; the checked
// lists end in time order, oldest first. The entry checks read again what the passes' area walks
// read: the reader keeps those sectors in its memo for the length of the load. Runs as
// the list job on its worker: cancel gives 2 and abort 4 at any stage, with the lists holding what
// the stages had entered.
//
// Entry for the list job: LoadContent below (one call per load, on content that Close emptied).
#pragma once

#include "loading/card_region_table.h"
#include "platform/core/types.h"

#include <array>
#include <functional>

class CRawCardData;

class CRawContentLoader {
public:
    // The stages of a load, in their order.
    enum class Stage { kRegions, kNormalPass, kEventPass, kLogPass, kEntryChecks };

    // content: the source's content with its source path, file count, source kind and reader set.
    explicit CRawContentLoader(CRawCardData& content);

    // 1 loaded (a card without any region loads empty), 0 nothing loaded (no reader, no source
    // file, another source kind, a folder without regions, or a card whose structures are
    // unusable: GetCardFault says which), 2 cancelled, 4 aborted. The content's lists (and so its
    // counts) hold what the stages entered, less the entries the checks dropped. A sector that
    // cannot be read leaves out only what it holds; the content's GetFailedLoadReads then tells
    // how many reads failed, so a load that lists what it could is not taken for a whole one.
    BYTE LoadContent(HWND progressWindow);

    // Why a card did not load; kNone when it did or the source is no card.
    CardStructureFault GetCardFault() const { return m_fault; }

    // Runs when a stage begins (tests post a cancel from it).
    void SetStageHook(std::function<void(Stage)> hook) { m_stageHook = std::move(hook); }
    // Runs before every cancel check of the region builders, the passes and their walkers.
    void SetCancelHook(std::function<void()> hook) { m_cancelHook = std::move(hook); }

private:
    void Begin(Stage stage) const;
    BYTE BuildRegions(HWND progressWindow);
    // The part of the load after the region table: switches the reader to the source's layout
    // mode, runs the passes of that layout and checks the entries.
    BYTE LoadLists(BYTE layoutMode);
    BYTE CheckEntries();

    CRawCardData& m_content;
    std::array<BYTE, 512> m_sector{};
    CardStructureFault m_fault = CardStructureFault::kNone;
    std::function<void(Stage)> m_stageHook;
    std::function<void()> m_cancelHook;
};

// The list job's load of a raw-layout source, as CRawContentLoader::LoadContent.
BYTE LoadContent(CRawCardData& content, HWND progressWindow);
