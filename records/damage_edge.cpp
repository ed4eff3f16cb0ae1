#include "records/damage_edge.h"

#include <algorithm>

std::optional<std::uint64_t> FindDamageEdge(std::uint64_t span,
                                            const std::function<DamageProbe(std::uint64_t)>& probe) {
    std::uint64_t failed = 0;
    bool anyFailed = false;
    std::uint64_t readable = span;
    // The doublings end with the span's last sector: a stretch that ends past the last doubling
    // inside the span is not taken for one that fills it.
    const auto next = [span](std::uint64_t distance) {
        return distance + 1 >= span ? span : std::min(distance * 2 + 1, span - 1);
    };
    for (std::uint64_t distance = 0; distance < span; distance = next(distance)) {
        const DamageProbe look = probe(distance);
        if (look == DamageProbe::kStop) {
            return std::nullopt;
        }
        if (look == DamageProbe::kReadable) {
            readable = distance;
            break;
        }
        failed = distance;
        anyFailed = true;
    }
    if (readable == span) {
        return span;
    }
    std::uint64_t low = anyFailed ? failed + 1 : 0;
    while (low < readable) {
        const std::uint64_t middle = low + (readable - low) / 2;
        const DamageProbe look = probe(middle);
        if (look == DamageProbe::kStop) {
            return std::nullopt;
        }
        if (look == DamageProbe::kReadable) {
            readable = middle;
        } else {
            low = middle + 1;
        }
    }
    return readable;
}
