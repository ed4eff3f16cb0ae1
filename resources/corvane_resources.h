// The program's embedded resources: dialog templates and menus under :/corvane/.
#pragma once

// Registers the embedded resources with Qt; the program and the tests call it once at start
// (a static library's resources are not registered by themselves in every link).
void InitCorvaneResources();
