// The sources that the tests of opening them in the main window read, built once per test program
// (kept apart from the window's Qt headers, whose keywords clash with the fixtures' field names).
#pragma once

#include <string>

namespace test_open {

struct Sources {
    // A VT-17 card image: three continuous recordings (No. 1 four seconds long, No. 2 under a
    // second, No. 3 two seconds; their device and card IDs sort differently from their times), an
    // impact event (trigger bit 0x1), a sudden-start-or-brake event (0x2) and two logs.
    std::string card;
    std::string backups;
    std::string copies;
    // A file-layout folder of a VT-13: two continuous recordings, an impact event (trigger bit 0x1)
    // and a one-touch event (0x2), a log.
    std::string files;
    // The same folder with the password 1234 in its set.ini.
    std::string protectedFiles;
    // A file-layout folder without a single recording.
    std::string emptyFiles;
    // A folder that holds no source.
    std::string plainFolder;
};

// Built on first use, kept until the test program ends.
const Sources& BuiltSources();

} // namespace test_open
