// Reads a drawn history table back from the texts its page placed: the headings stand in the row
// of "回数", each trip's cells in the row of its date cell. Names what a reader of the page would
// find wrong: a list column without a heading, a cell that does not stand under its column's
// heading, a row whose event cells do not add up to its count.
#pragma once

#include "reports/report_page.h"

#include <string>
#include <vector>

namespace report_test {

std::vector<std::string> HistoryTableFaults(const std::vector<report::PlacedText>& texts,
                                            const std::vector<report::TripColumn>& columns,
                                            const std::vector<std::vector<CString>>& rows);

} // namespace report_test
