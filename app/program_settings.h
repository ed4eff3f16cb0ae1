// The program's own settings file pcsw.ini: window position, output folder, volume and view
// choices. The main window reads it at start and rewrites it completely when it closes.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/status.h"
#include "platform/core/types.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CProgramSettings {
public:
    // A window placement in screen pixels.
    struct Placement {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
    };

    struct Point {
        int x = 0;
        int y = 0;
    };

    // The values before any file is read are the main window's start values.
    Placement windowPlacement;      // [WPos]; 0, 0 leaves the window where the system put it
    BYTE cameraArrangement = 0;     // [SPos] 0 to 3
    CString outputFolder;           // [IDir] code page 932
    int volume = 33;                // [SVol] volume-slider position
    bool muted = false;             // [Mute]
    BYTE preferredSpeedSource = 0;  // [SPVM] 1 vehicle speed pulse, 0 GPS
    BYTE graphScale = 2;            // [GVSz] scale step of the acceleration graphs, 1 to 4
    BYTE savedViewModes = 0;        // [RSTS] the view geometry's saved mode byte
    int savedAngle = 0;             // [RAng] main camera, degrees 0 to 360
    int savedCameraAngle = 0;       // [RAng] second camera
    BYTE mouseMode = 0x81;          // [MMod] the gesture is the low five bits
    BYTE mapFlags = 1;              // [GMPV] bit 0 the user's map choice
    BYTE surroundTypes = 0;         // [AVCV] main camera low four bits, second camera high
    DWORD triggerMask = 0xFFFFFFFF; // [EVTF] trigger filter mask
    // [AWVP] where the separate camera windows were last closed: the main camera's window, then
    // the second camera's (x, y of each top-left corner); 0, 0 lets the window choose its place.
    std::array<Point, 2> separateWindows{};
    CString uploadText;             // [UPLD] kept and written back unchanged
    short camH = 200;               // [CamH]

    // The gesture of the mouse-mode byte (1 zoom to rectangle, 2 move, 3 turn, 4 look around).
    BYTE MouseGesture() const { return static_cast<BYTE>(mouseMode & 0x1F); }

    // Reads the file and applies its lines in order; false (values unchanged) when it is missing
    // or cannot be opened. A read error keeps the lines read before it.
    bool Read(const std::string& path);
    // Applies one line by the rule of its tag; a line with no known tag changes nothing.
    void ApplyLine(std::string_view line);

    // The file's lines, in the order in which the program writes them.
    std::vector<std::string> Lines() const;
    // Replaces the file as a whole (through a temporary file, so a crash keeps the old one);
    // creates the settings folder when it is missing. False when nothing could be written.
    bool Write(const std::string& path, SysError* error = nullptr) const;

    // Where to move the window: only when the saved left and top lie strictly inside the virtual
    // screen; the saved size is never applied. nullopt leaves the window where the system put it.
    std::optional<Point> WindowPositionToApply(int screenWidth, int screenHeight) const;

    // When the output folder is empty or no existing folder, and the Documents folder is known:
    // the output folder becomes Documents/Quenlor/Corvane/, created when missing (failures are
    // ignored). documents is a UTF-8 path.
    void ApplyDefaultOutputFolder(const std::string& documents);
};

// The tile host of the map named by the "[MAPH]" line of pcvc.ini in folder (the last such line
// wins): "host:port", a base address "https://host/path/", or "off" for no map. Empty when the file
// or the line is missing. The window reads it before its start-up check asks the tile host.
std::string ReadMapTileHost(const std::string& folder);
