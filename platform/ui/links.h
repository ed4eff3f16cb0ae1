// Opening links: a web page in the user's browser, or a file with the application the desktop
// associates with its type (the KML track in a globe application). Everything goes through one
// opener, which tests replace with a recorder so that nothing is launched.
#pragma once

#include "platform/core/cstring.h"

#include <string>

class ILinkOpener {
public:
    virtual ~ILinkOpener() = default;
    // url: an http(s) or file URL (UTF-8). True when the desktop took it.
    virtual bool Open(const std::string& url) = 0;
};

class CLinks {
public:
    // A web address (UTF-8). True when the desktop took it.
    static bool OpenWebPage(const char* url);
    // A file by its path (code page 932, either separator). True when the desktop took it.
    static bool OpenFile(const CString& path);
    // Puts an opener in place of the desktop's (null: back to it); answers the one before.
    static ILinkOpener* SetOpener(ILinkOpener* opener);
};
