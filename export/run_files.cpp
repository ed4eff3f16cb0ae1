#include "export/run_files.h"

#include <filesystem>

void CRunFiles::Add(const std::string& path) {
    if (known_.insert(path).second) {
        paths_.push_back(path);
    }
}

void CRunFiles::DeleteAll() {
    for (const std::string& path : paths_) {
        std::error_code error;
        // Only files: never a folder, nor a device that a name led to.
        if (std::filesystem::is_regular_file(path, error)) {
            std::filesystem::remove(path, error);
        }
    }
    paths_.clear();
    known_.clear();
}
