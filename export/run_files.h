// The files one conversion or export run has created, so that a run that fails or is cancelled
// leaves none of them behind.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

class CRunFiles {
public:
    // Records a file the run created (each path once).
    void Add(const std::string& path);
    const std::vector<std::string>& Paths() const { return paths_; }
    // Deletes every recorded path that is a file (never a folder or a device); the list is emptied.
    void DeleteAll();

private:
    std::vector<std::string> paths_;
    // The same paths, so that a run of many thousand stills checks each new one at once.
    std::unordered_set<std::string> known_;
};
