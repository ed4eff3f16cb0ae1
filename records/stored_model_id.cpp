/*
 * Looks a stored model id up by a linear scan of constant pairs; the ids are distinct, so their
 * order does not matter.
 */
#include "records/stored_model_id.h"

#include <array>
#include <utility>

int ModelNumberFromStoredId(DWORD storedId) {
    static constexpr std::array<std::pair<DWORD, int>, 8> kModels = {{
        {19, 34},
        {34, 51},
        {36, 52},
        {41, 53},
        {43, 58},
        {44, 59},
        {46, 62},
        {47, 63},
    }};
    for (const auto& [id, model] : kModels) {
        if (id == storedId) {
            return model;
        }
    }
    return 0;
}
