// The program's HTML pages, kept as resources of type TEXT under their numbers (UTF-8, usually with
// a byte-order mark).
#pragma once

#include <QByteArray>

// The page's bytes as stored; empty when there is no such page.
QByteArray LoadTextResource(int id);
