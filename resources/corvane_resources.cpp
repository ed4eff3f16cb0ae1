/*
 * Names the collection's initialiser so that the linker keeps corvane_templates.
 */
#include "resources/corvane_resources.h"

#include <QtCore/QtGlobal>

void InitCorvaneResources() {
    Q_INIT_RESOURCE(corvane_templates);
}
